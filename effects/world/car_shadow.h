// The cars' ground shadows of a level whose lighting quality is not 0: `qzCarShadow` draws every
// car's shadow texture as a box (a decal volume) that reaches from under the car 1000 units
// down, all cars of a frame in one lock of its vertex ring and one draw per (effect, texture).
//
// A car spawner makes one per level entity manager (through the maker `RegisterCarShadow`
// installs, scene/car_shadow.h); each car that passes its visibility test for a player's camera
// feeds it, and the next pass 9 of a player's camera draws and empties what was fed:
//
//     manager->AddEntity(CarShadowMaker()->MakeCarShadow(level));   // gone at the game reset
//     shadow->UpdateCarShadow(centre, orientation, width, length, shader, texture, colour);
//     qzRender pass 9 with a player's camera -> one DrawIndexed per entry
//
// Every box carries its shadow's colour and texture matrix (world point to shadow-texture
// coordinates, from an orthographic camera looking down on the shadow) in each vertex, so one
// draw serves any number of cars: the shadow shader finds the ground point under each pixel from
// the scene's depth and looks it up through that matrix. The shader gets the entry's texture as
// "Shadow", declared in this entity's variable set, which each fed shader instance takes as its
// parent.
//
// With lighting quality 0 the spawner makes a `qzProjectedCarShadow` instead, an entity that
// draws nothing and goes at the game reset, and beside it the footprint shadow
// (`qzDecalCarShadow`, effects/world/decal_car_shadow.h) that the cars feed then.
//
// Decisions:
// - Boxes beyond 768 in one pass (the ring's and the index buffer's size) are left out of that
//   pass rather than written past the buffers' ends; the entries are emptied all the same.
// - A shadow camera whose height would be 0 (a car standing on its nose) keeps a height of
//   0.001, so its matrix stays finite.
// - Every car loads its shadow texture through a handle of its own, so an entry's texture is
//   the same texture when the handles share one device object, not only when they are equal.
// - The demo's "qzCarShadow.QZS" shades only ground-like surfaces (the slope of the scene's
//   surface under the pixel), so the body of a car, which reaches into its own box, keeps its
//   colour.
// - Entries keep the first fed shader instance of their effect, which belongs to a car: feeds
//   come from a view's visibility test and that view's pass 9 draws them, so the car still
//   exists when they are drawn.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "scene/car_shadow.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzDynamicBuffer;
class qzIndexBuffer;
class qzLevelMLP;
class qzShaderInstance;
class qzTexture;
class qzVertexFormat;

// One car's shadow in one frame (29 floats).
struct qzCarShadowInstance {
    float position[3] = {};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    float width = 0.0f;                               // across the car
    float length = 0.0f;                              // along the car
    float colour[4] = {};
    float textureMatrix[16] = {};  // row by row; points are column vectors
};
static_assert(sizeof(qzCarShadowInstance) == 29 * sizeof(float));

// The shadows of one (effect, texture) pair; drawn with one call.
struct qzCarShadowEntry {
    qzShaderInstance* shader = nullptr;  // a car's; not owned
    qzTexture* texture = nullptr;        // a car's; not owned
    std::vector<qzCarShadowInstance> instances;
    int32_t firstBox = 0;
    int32_t boxCount = 0;
};

class qzCarShadow : public qzEntity, public qzCarShadowFeed {
    QZ_CLASS(qzCarShadow, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, Render))
public:
    static constexpr int32_t kMaxBoxes = 768;
    static constexpr int32_t kBoxVertices = 8;
    static constexpr int32_t kBoxIndices = 30;
    static constexpr int32_t kVertexSize = 92;
    static constexpr int32_t kDrawPass = 9;
    static constexpr float kDepth = 1000.0f;

    explicit qzCarShadow(qzLevelMLP* level);
    ~qzCarShadow() override;

    void UpdateCarShadow(const qzVector3& position, const qzQuaternion& orientation, float width,
                         float length, qzShaderInstance* shader, qzTexture* texture,
                         const float colour[4]) override;
    void OnGameReset(int32_t* unused);
    void OnUpdate(float*) {}
    void Render(qzRender* message);

    const std::vector<qzCarShadowEntry>& Entries() const { return entries_; }
    qzShaderVarSet& Variables() { return variables_; }
    int32_t ShadowVariableId() const { return shadowId_; }

private:
    bool IsPlayerCamera(const qzCamera* camera) const;

    qzShaderVarSet variables_;
    qzLevelMLP* level_ = nullptr;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzDynamicBuffer> ring_;
    std::unique_ptr<qzIndexBuffer> indices_;
    int32_t shadowId_ = 0;
    std::vector<qzCarShadowEntry> entries_;
};

// The texture matrix of a shadow: world points to the coordinates of a shadow texture of the
// used size textureWidth x textureHeight, seen by an orthographic camera at the shadow's centre
// that looks down 1000 units, `width` across and the car's tilted length along.
qzMatrix CarShadowTextureMatrix(const qzVector3& position, const qzQuaternion& orientation,
                                float width, float length, float textureWidth, float textureHeight);

// The lighting-quality-0 companion of the footprint shadow: draws nothing, goes at the reset.
class qzProjectedCarShadow : public qzEntity {
    QZ_CLASS(qzProjectedCarShadow, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    void OnGameReset(int32_t*) { DestroyViaEntity(); }
    void OnUpdate(float*) {}
    void OnRender(qzRender*) {}
};

// Installs the maker the car spawners make shadow entities with.
void RegisterCarShadow();
