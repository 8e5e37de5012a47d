// `qzWiiDecalRenderer`: marks laid onto the level's static world (scuffs, scorches, splats),
// each drawn until its life runs out. The world's own meshes are never touched: a new decal
// copies the world triangles it covers into the renderer's vertex buffer, with texture
// coordinates projected from the decal's plane, lifted 0.1 along the decal's normal.
//
// The decal container (effects/decals/decal_container.h) is one of these configured from an
// effect description; the decal emitters and weapons call `AddDecal`:
//
//     qzWiiDecalRenderer marks;
//     marks.SetLevel(level);                       // reaches the static world through it
//     marks.Init(64);                              // 64 decals, 8 x 64 vertices
//     marks.SetTexture(u"Textures\\Particles\\Scuff.QZT");
//     marks.SetShader(u"qzWiiDecal_Mod.QZS");
//     marks.BindTexture();                         // "DecalTexture" of the shader instance
//     marks.AddDecal(hit, normal, {6, 3, 0.5f}, roll, white, white, 4.0f);
//     manager->AddEntity(&marks);                  // qzUpdate ages, qzRender draws
//
// A decal is a box around the hit point: its third axis along the normal, its second from the
// world up, turned by the roll about the normal; half extents width / 2, height / 2 and
// 10 x depth. The box is collided with the static world on demand (never added to the physics
// world); of the triangles it meets, only those facing the decal (dot with the normal above 0)
// and less than about 78 degrees from horizontal (normal Y above 0.2) are kept, their colour
// bytes the dot product times 255, so a mark pales where the surface turns away. Texture
// coordinates run 0..1 across the box's width and height; the shader leaves what lies outside
// that square untouched.
//
// Decals live in a ring of `capacity` records (decal n in record n mod capacity; the live ones
// are head to tail - 1) and their vertices in a second ring of 8 x capacity vertices, written
// from the write position, which goes back to 0 when a decal's vertices would reach the end.
// They age by the time accumulated since the last draw, subtracted at the next draw; a game
// reset drops them all.
//
// Decisions:
// - A decal with more triangles than the whole vertex buffer holds keeps the triangles that fit
//   (in the order the world reported them) rather than writing past the buffer's end.
// - Vertices written over a live decal's range end that decal: otherwise it would draw the
//   newer decal's triangles a second time until its own life ran out.
// - Visibility is tested with the world box around the decal's turned box, so a mark half in
//   view is drawn whatever its roll and slope.
// - A renderer without records (no `Init`, or a count below 1) drops its decals and says so
//   once; a count above `kMaxCapacity` is cut to it and said so.
// - A render message without a camera draws every live decal.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzShaderInstance;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;

// One decal of the ring.
struct qzDecalRecord {
    qzVector3 position;
    qzVector3 halfExtents;  // width / 2, height / 2, 10 x depth
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    uint8_t active = 0;
    float life = 0.0f;  // seconds left
    qzBox bounds;       // the world box around the decal's turned box: what is culled
};

// A world triangle the decal covers.
struct qzDecalTriangle {
    qzVector3 vertices[3];
    uint8_t colour[4] = {0, 0, 0, 0};  // all four the same value
};

// One vertex of the buffer (24 bytes): POSITION0, COLOR0, TEXCOORD0.
struct qzDecalVertex {
    float position[3];
    uint32_t colour;
    float uv[2];
};
static_assert(sizeof(qzDecalVertex) == 24);
static_assert(offsetof(qzDecalVertex, colour) == 12);
static_assert(offsetof(qzDecalVertex, uv) == 16);

class qzWiiDecalRenderer : public qzEntity {
    QZ_CLASS(qzWiiDecalRenderer, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    static constexpr int32_t kMaxCapacity = 16384;
    static constexpr int32_t kVerticesPerDecal = 8;
    static constexpr float kLift = 0.1f;
    static constexpr float kMinimumUp = 0.2f;
    static constexpr uint32_t kBoxFlags = qzGeometry::Active;
    static constexpr uint32_t kCategoryBits = 0x10;
    static constexpr uint32_t kCollideBits = 0x1;

    qzWiiDecalRenderer();
    ~qzWiiDecalRenderer() override;

    // `count` empty records and a fresh vertex buffer of 8 x count vertices; the ring starts
    // again.
    void Init(int32_t count);
    // The level whose static world decals are laid on (not owned).
    void SetLevel(qzLevelMLP* level) { level_ = level; }
    // Loads the texture (clamped in U and V), replacing the previous one.
    void SetTexture(const qzSharedString& name);
    // Loads the shader with no defines; its parent set is the renderer's.
    void SetShader(const qzSharedString& name);
    // Declares "DecalTexture" in the shader instance's own variables and sets it to the
    // texture; false without a shader instance.
    bool BindTexture();

    // Lays a decal at `position` facing `normal`; size is width, height, depth; `roll` turns
    // it about the normal (radians). The colours are carried for callers and not used. The
    // record's index, or -1 when no world triangle takes the decal.
    int32_t AddDecal(const qzVector3& position, const qzVector3& normal, const qzVector3& size,
                     float roll, const float colour0[4], const float colour1[4], float life);

    virtual void Reset();
    virtual void Update(float dt);
    virtual void Render(qzRender* message);
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);

    void OnGameReset(int32_t*) { Reset(); }
    void OnUpdate(float* dt) { Update(*dt); }
    void OnRender(qzRender* message) { Render(message); }

    int32_t Capacity() const { return static_cast<int32_t>(records_.size()); }
    int32_t Head() const { return head_; }
    int32_t Tail() const { return tail_; }
    int32_t WritePosition() const { return writePosition_; }
    float AccumulatedTime() const { return accumulatedTime_; }
    int32_t VertexCapacity() const { return kVerticesPerDecal * Capacity(); }
    const qzDecalRecord& Record(int32_t index) const {
        return records_[static_cast<size_t>(index)];
    }
    const std::vector<qzDecalTriangle>& TouchedTriangles() const { return touched_; }
    qzShaderVarSet& Variables() { return variables_; }
    qzShaderInstance* Shader() const { return shader_.get(); }
    qzTexture* Texture() const { return texture_.get(); }
    qzVertexBuffer* Vertices() const { return vertexBuffer_.get(); }
    qzBoxGeometry& CollisionBox() { return box_; }

protected:
    qzLevelMLP* level_ = nullptr;

private:
    qzGeometry* StaticWorld() const;
    // Ends the live decals whose vertices lie in [first, first + count).
    void EndOverwritten(int32_t first, int32_t count);

    qzBoxGeometry box_{{1.0f, 1.0f, 1.0f}};
    qzShaderVarSet variables_;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> vertexBuffer_;
    int32_t writePosition_ = 0;
    std::unique_ptr<qzShaderInstance> shader_;
    std::unique_ptr<qzTexture> texture_;
    int32_t decalTextureId_ = 0;
    std::vector<qzDecalRecord> records_;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    float accumulatedTime_ = 0.0f;
    std::vector<qzDecalTriangle> touched_;
    qzVector3 decalNormal_;
    bool saidDropped_ = false;
};
