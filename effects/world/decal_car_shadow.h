// The cars' ground shadows of a level whose lighting quality is 0 (the forward renderer):
// `qzDecalCarShadow` lays each car's shadow texture on the upward-facing triangles of the static
// world under the car's footprint, as a decal lifted 0.1 off the ground.
//
// A car spawner makes one per level entity manager (through the maker `RegisterCarShadow`
// installs, scene/car_shadow.h); each car that passes its visibility test for a player's camera
// feeds it, and the next render pass whose mask meets the decal shader's draws and empties what
// was fed:
//
//     manager->AddEntity(CarShadowMaker()->MakeDecalCarShadow(level));   // kept at a reset
//     shadow->UpdateCarShadow(position, orientation, width, length, style, texture, colour, id);
//     qzRender pass 5 -> one Draw per car
//
// A feed casts the ground ray (500 units straight down from the car's shadow position) at the
// level's static world; the nearest hit is the footprint's centre. A thin box there, turned with
// the car (width across, length along, 10 high), collects the triangles it meets whose normal
// has a Y above 0.2. Their corners go into a 768-vertex ring with the car's colour and texture
// coordinates from the footprint (0..1 across and along it); each car's vertices are one draw
// record, drawn with "qzWiiDecal_Mod.QZS" and the car's texture as "DecalTexture" (declared in
// the level's shader variables).
//
// When a car's triangles do not fit in the rest of the ring, the ring starts again at 0: later
// cars of a frame may overwrite the vertices of earlier ones.
//
// Decisions:
// - One car gets at most 256 triangles (the ring's 768 vertices): the rest of a larger
//   footprint is left out rather than written past the ring's end.
// - The ground ray takes part in the level's physics world while the entity is in the scene,
//   added there directly (the game object that would take it belongs to the race session); it
//   is disabled, so only the feeds test it.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/car_shadow.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzShaderInstance;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;

// One car's vertices in the ring, drawn with its texture.
struct qzDecalShadowRecord {
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    qzTexture* texture = nullptr;  // the car's; not owned
};

// One vertex of the ring (24 bytes).
struct qzDecalShadowVertex {
    float position[3];
    uint32_t colour;  // bytes blue, green, red, alpha
    float uv[2];
};
static_assert(sizeof(qzDecalShadowVertex) == 24);

class qzDecalCarShadow : public qzEntity, public qzDecalCarShadowFeed {
    QZ_CLASS(qzDecalCarShadow, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzRender, Render),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact),
             QZ_ON(qzMessages::qzContact, OnContact))
public:
    static constexpr int32_t kRingVertices = 768;
    static constexpr int32_t kMaxTriangles = kRingVertices / 3;
    static constexpr float kRayLength = 500.0f;
    static constexpr float kLift = 0.1f;
    static constexpr float kHalfHeight = 5.0f;
    static constexpr float kMinimumUp = 0.2f;
    static constexpr uint32_t kCategoryBits = 16;
    static constexpr uint32_t kCollideBits = 1;

    using Triangle = std::array<qzVector3, 3>;

    explicit qzDecalCarShadow(qzLevelMLP* level);
    ~qzDecalCarShadow() override;

    // The number of triangles written for the car, 0 when it gets no shadow this frame.
    int32_t UpdateCarShadow(const qzVector3& position, const qzQuaternion& orientation, float width,
                            float length, int32_t style, qzTexture* texture, const float colour[4],
                            int32_t carId) override;

    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* unused);
    void OnGameReset(int32_t* unused);
    void Render(qzRender* message);
    void OnTriangleContact(qzTriangleContactInfo* contact);
    void OnContact(qzContactInfo* contact);

    const std::vector<qzDecalShadowRecord>& Records() const { return records_; }
    const std::vector<Triangle>& Triangles() const { return triangles_; }
    int32_t RingPosition() const { return ringPosition_; }
    qzVertexBuffer* Ring() const { return ring_.get(); }
    qzShaderInstance* Shader() const { return shader_.get(); }
    qzBoxGeometry& Footprint() { return footprint_; }
    qzRayGeometry& GroundRay() { return groundRay_; }
    int32_t DecalTextureId() const { return decalTextureId_; }

private:
    // The set "DecalTexture" lives in: the level's, or this entity's without one.
    qzShaderVarSet* TextureVariables();
    qzGeometry* StaticWorld() const;

    qzBoxGeometry footprint_{{1.0f, 1.0f, 1.0f}};
    qzShaderVarSet variables_;
    qzLevelMLP* level_ = nullptr;
    int32_t decalTextureId_ = 0;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> ring_;
    int32_t ringPosition_ = 0;
    std::unique_ptr<qzShaderInstance> shader_;
    std::vector<qzDecalShadowRecord> records_;
    std::vector<Triangle> triangles_;
    qzRayGeometry groundRay_{kRayLength};
    qzVector3 nearestPoint_;
    float nearestDepth_ = kRayLength;
    bool groundHit_ = false;
    qzPhysicsWorld* rayWorld_ = nullptr;  // the world the ray was added to
};
