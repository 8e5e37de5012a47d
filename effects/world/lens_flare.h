// `qzLensFlare`: the sun's lens flare of a level, five additive sprites strung along the line
// from the sun's place on the screen through the screen's centre.
//
// The sun lies 10,000 units from the camera along the current sky's flare direction, turned by
// the sky's rotation (world/environment/sky.h). For each player (up to 32, found by the view's
// camera in the level's player list) the flare keeps a fade that rises by 10 a second while the
// sun is in view and not hidden, and falls by 5 a second otherwise. Whether it is hidden is an
// occlusion query: in pass 9 the test model "Models\LensflareTest.qzm" is drawn at the sun in
// its "Occlusion_Test" style, and no pixel passing means hidden (the answer arrives a frame or
// more later). In pass 28 the sprites ("vlare0.QZT" to "vlare4.QZT", drawn centred with
// "qzSprite_Add_Alpha.QZS" at alpha sqrt(0.2 fade)) are placed on a virtual screen of 832 x 456
// divided by "LensflareScale" (read once, 1 when not set); only the first is drawn while the
// sun's point lies outside the viewport.
//
// The sky-loading mission object makes it (through the maker `RegisterLensFlare` installs) when
// its sky set has a flare file, and adds it to the level with the sky:
//
//     qzEntity* flare = LensFlareMaker()->MakeLensFlare(level);
//     level->entityManager->AddEntity(flare);     // deleted again at the game reset
//
// Decisions:
// - One query serves the flare, and results arrive without the player they were asked for: the
//   flag goes to the player whose query is pending (the last one that asked), which is exact
//   for one player.
// - A view whose camera belongs to no player draws nothing and asks nothing; without query
//   support the sun is never hidden.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/occlusion_query.h"

#include <cstdint>
#include <memory>

class qzCamera;
class qzLevelMLP;
class qzStaticMesh;
class qzTexture;

// The sun's point for a camera at `eye`: the sky's direction turned by its rotation, 10,000 away.
qzVector3 LensFlareSunPoint(const qzVector3& eye, const qzVector3& direction, float rotation);

class qzLensFlare : public qzEntity {
    QZ_CLASS(qzLensFlare, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, Update), QZ_ON(qzMessages::qzRender, Render))
public:
    static constexpr int32_t kPlayers = 32;
    static constexpr int32_t kSprites = 5;
    static constexpr int32_t kOcclusionPass = 9;
    static constexpr int32_t kSpritePass = 28;

    explicit qzLensFlare(qzLevelMLP* level);
    ~qzLensFlare() override;

    void OnGameReset(int32_t* unused);
    void Update(float* frameTime);
    void Render(qzRender* message);
    void OnQueryVisibility(bool hidden, int32_t index);

    float Fade(int32_t index) const { return fade_[index]; }
    bool InFrustum(int32_t index) const { return inFrustum_[index] != 0; }
    bool Occluded(int32_t index) const { return occluded_[index] != 0; }
    float Scale() const { return scale_; }
    // How many sprites the last pass 28 drew, and how many queries were begun.
    int32_t SpritesDrawn() const { return spritesDrawn_; }
    int32_t QueriesBegun() const { return queriesBegun_; }

private:
    class Query : public qzOcclusionQuery {
    public:
        explicit Query(qzLensFlare* owner) : owner_(owner) {}
        void OnVisibility(bool hidden, uint32_t) override {
            owner_->OnQueryVisibility(hidden, player);
        }
        int32_t player = 0;

    private:
        qzLensFlare* owner_;
    };

    int32_t PlayerIndex(const qzCamera* camera) const;

    qzLevelMLP* level_ = nullptr;
    std::unique_ptr<qzTexture> textures_[kSprites];
    std::unique_ptr<qzStaticMesh> testModel_;
    uint32_t occlusionPassId_ = 0;
    float fade_[kPlayers] = {};
    uint8_t inFrustum_[kPlayers] = {};
    uint8_t occluded_[kPlayers] = {};
    float scale_ = 1.0f;
    Query query_;
    int32_t spritesDrawn_ = 0;
    int32_t queriesBegun_ = 0;
};

// Installs the maker the sky-loading mission object makes its flares with.
void RegisterLensFlare();
