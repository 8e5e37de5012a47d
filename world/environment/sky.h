// The sky: a dome mesh drawn round the camera, and the sky set's reflection textures and
// rotation published to the scene's shader variables.
//
// A sky set is a folder "Skies\<name>" holding "Reflection.QZT" (the environment texture,
// published as "ReflectionTex"), "WaterReflection.QZT" ("WaterReflectionTex"), "Flare.ZRW" (the
// sun's direction for the lens flare) and, optionally, "CarLights.ZRW" (only its presence
// counts). The dome is always "Models\Sky.QZM"; the set's folder is searched for the mesh's
// textures while it loads. The sky-loading mission object (mission/objects/load_sky.h) makes
// the sky when the mission is pre-cached and adds it to the level's entity manager when it
// fires:
//
//     auto* sky = new qzSky(level, rotation, u"Skies\\Demo");
//     level->entityManager->AddEntity(sky);       // drawn in every pass its effect names
//
// One dome exists at a time: a new sky strips the previous one of its mesh (that sky stays in
// the scene and draws nothing) and becomes the current sky, which the reflections read. The
// dome is scaled to 0.8 of the camera's far distance and centred on the camera, turned about
// the vertical by the rotation (scale, then turn, then move to the camera: the dome stays
// centred on the camera whatever the rotation). Every sky deletes itself on `qzGameReset`.
//
// Flare file, little-endian: "QZ2", a 32-bit word the reader skips, the direction as three
// floats, anything after ignored. A file shorter than 10 bytes or without the magic is not a
// flare file: the direction is then (0, 0, -1) and the sky has no flare; a valid file shorter
// than 19 bytes gives zeros for the missing direction bytes.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzStaticMesh;
class qzTexture;

// Reads a flare file's bytes: true and the direction when they are a flare file, else false
// and (0, 0, -1).
bool ReadFlareFile(const uint8_t* bytes, size_t count, qzVector3& direction);
// The 19 bytes a flare file holds for a direction.
std::vector<uint8_t> EncodeFlareFile(const qzVector3& direction);

// Erases the first entry equal to `name` without regard to case; true when one was erased.
bool RemoveNameFromList(std::vector<qzSharedString>& list, const qzSharedString& name);

class qzSky : public qzEntity {
    QZ_CLASS(qzSky, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    // The scene variables are the level's; without them only the mesh is made.
    qzSky(qzLevelMLP* owner, float rotation, const qzSharedString& folder);
    ~qzSky() override;

    void OnGameReset(int32_t* unused);
    void OnRender(qzRender* message);

    // The dome's placement for a camera at `position` with the far distance `farDistance`.
    qzMatrix DomeMatrix(const qzVector3& position, float farDistance) const;

    qzStaticMesh* Mesh() const { return mesh_.get(); }
    const qzSharedString& Folder() const { return folder_; }
    float Rotation() const { return rotation_; }
    bool HasFlare() const { return hasFlare_ != 0; }
    void SetHasFlare(bool on) { hasFlare_ = on ? 1 : 0; }
    const qzVector3& FlareDirection() const { return flareDirection_; }
    void SetFlareDirection(const qzVector3& direction) { flareDirection_ = direction; }
    bool HasCarLights() const { return carLights_ != 0; }
    qzTexture* ReflectionTexture() const { return reflection_.get(); }
    qzTexture* WaterReflectionTexture() const { return waterReflection_.get(); }

    // The dome's radius in the mesh: the dome is scaled so that it lies at 0.8 of the far
    // distance.
    static constexpr float kMeshRadius = 25406.859375f;

private:
    qzLevelMLP* owner_ = nullptr;
    std::unique_ptr<qzStaticMesh> mesh_;
    int32_t reflectionTexId_ = 0;
    int32_t skySizeId_ = 0;
    float rotation_ = 0.0f;
    qzSharedString folder_;
    uint8_t hasFlare_ = 0;
    uint8_t ready_ = 0;
    qzVector3 flareDirection_{0.0f, 0.0f, 0.0f};
    uint8_t carLights_ = 0;
    std::unique_ptr<qzTexture> reflection_;
    std::unique_ptr<qzTexture> waterReflection_;
    qzMatrix inverseRotation_;
};

// The most recently made sky still alive, or null.
qzSky* CurrentSky();

// Makes the sun's lens flare of a level (an entity the caller adds to the level's entity
// manager). The effects make flares; they sit above the mission objects that ask for one, so
// they install their maker here (`SetLensFlareMaker`); without one a sky draws no flare.
class qzLensFlareMaker {
public:
    virtual ~qzLensFlareMaker() = default;
    virtual qzEntity* MakeLensFlare(qzLevelMLP* level) = 0;
};
void SetLensFlareMaker(qzLensFlareMaker* maker);
qzLensFlareMaker* LensFlareMaker();
