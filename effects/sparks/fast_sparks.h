// `qzFastSparks`: the sparks of one spark pool, each drawn as a short glowing ribbon that
// follows the spark's parabolic path, the whole flight done by the vertex program.
//
// A spark is written to the vertex buffer once, when it is born (`AddSpark`): a ribbon of ten
// points along its trail, two vertices a point (one each side), all carrying the spark's birth
// position, velocity and acceleration. The points' ages differ by up to the trail's 0.08 s
// (point 0 is the oldest, point 9 the youngest), so the vertex program, which places each point
// at birth + v·age + ½a·age² ("SparkTime" of the pool minus the point's start), spreads the
// ribbon along the path the spark flies; it turns each side across the direction of flight as
// the camera sees it, lerps the colour from the first to the second over the spark's life and
// fades it from parameter A (fade start) at the speed of parameter B.
//
//     qzFastSparks sparks(512);            // loads "qzFastSpark.QZS" for itself
//     sparks.SetTexture(u"Textures\\Particles\\Spark.QZT");
//     qzFastSparkDesc spark;
//     spark.position = {0, 10, 0};
//     spark.velocity = {30, 60, 0};
//     spark.acceleration = {0, -200, 0};
//     spark.lifetime = 0.6f;
//     spark.halfWidth = 0.4f;
//     sparks.AddSpark(spark);
//     manager->AddEntity(&sparks);         // qzUpdate ages it, qzRender draws it
//
// The ring's order, retirement, clock and pass test are the batched renderers' own
// (effects/particles/birth_ring.h): at most capacity − 1 sparks live, a birth over a full ring
// drops the oldest, a spark retires on the first update that takes the clock strictly past its
// birth plus lifetime. Slot s owns vertices 20s to 20s+19 and indices 54s to 54s+53 (for each
// of the nine gaps i, with Y = 20s + 2i: Y, Y+1, Y+2, Y+1, Y+3, Y+2), written once at `Init`.
// Culling tests the box a spark's trail sweeps now, at the two ends of the ring only; the live
// range is one draw, two where it wraps the ring's end. There is no game-reset handler: sparks
// run out by their lifetime.
//
// Decisions:
// - Sparks need a device that runs vertex programs (`kCapsVertexShaders`): without one they are
//   not added, and the pool says so once. Without a device at all (the headless server)
//   nothing is said.
// - A pool without a ring (no `Init`, or a capacity below 1) drops every spark and says so once;
//   a capacity above `kMaxCapacity` is cut to it and said so.
// - The texture belongs to the pool and is bound as "Tex0" into every shader instance the pool
//   gets: a "Shader" that replaces the instance after "Texture" keeps the texture, and a texture
//   set before `Init` reaches the shader `Init` makes.
// - A device reset loses the buffers' contents: the indices are written again and the live
//   sparks are dropped, the clock runs on.
// - A render message without a camera draws every live spark.
// - The clock reaches the vertex program as "SparkTime" in the pool's own variable set.
// Main thread only.
#pragma once

#include "effects/particles/birth_ring.h"
#include "foundation/engine_class.h"
#include "foundation/math/box.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"
#include "video/video.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qzIndexBuffer;
class qzShaderInstance;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;

inline constexpr int32_t kSparkPoints = 10;
inline constexpr int32_t kSparkVertices = 2 * kSparkPoints;
inline constexpr int32_t kSparkIndices = 6 * (kSparkPoints - 1);
inline constexpr float kSparkTrail = 0.08f;  // seconds between a ribbon's first and last point

// One spark as an emitter describes it to `AddSpark`.
struct qzFastSparkDesc {
    qzVector3 position;      // at birth
    qzVector3 velocity;      // at birth
    qzVector3 acceleration;  //
    float spawnTime = 0.0f;  // set by AddSpark to the clock
    float trail = 0.0f;      // AddSpark keeps kSparkTrail whatever this holds
    float lifetime = 0.0f;   // seconds
    float halfWidth = 0.0f;  // of the ribbon
    float fadeSpeed = 0.0f;  // shader parameter B
    float fadeStart = 0.0f;  // shader parameter A
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// What the ring keeps of a spark: the first thirteen floats of its description.
struct qzFastSpark {
    qzVector3 position;
    qzVector3 velocity;
    qzVector3 acceleration;
    float spawnTime = 0.0f;
    float trail = 0.0f;
    float lifetime = 0.0f;
    float halfWidth = 0.0f;

    // Where the spark is `age` seconds after its birth.
    qzVector3 PositionAt(float age) const;
};

// One vertex of a ribbon: 104 bytes, the elements of the spark vertex format in order.
struct qzFastSparkVertex {
    qzVector3 position;                           // POSITION0: birth position
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // COLOR0
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // COLOR1
    float side = 0.0f;                            // TEXCOORD0.x: 0 or 1
    float along = 0.0f;                           // TEXCOORD0.y: 0.5 − 0.5·cos(π·t)
    qzVector3 acceleration;                       // TEXCOORD1
    qzVector3 velocity;                           // TEXCOORD2: birth velocity
    float start = 0.0f;                           // TEXCOORD3.x: birth − (1 − t)·trail
    float fadeStart = 0.0f;                       // TEXCOORD3.y: parameter A
    float fadeSpeed = 0.0f;                       // TEXCOORD3.z: parameter B
    float lifetime = 0.0f;                        // TEXCOORD3.w: lifetime − (1 − t)·trail
    float offset[3] = {0.0f, 0.0f, 0.0f};         // TEXCOORD4: x = −half width or +half width
};
static_assert(sizeof(qzFastSparkVertex) == 104);
static_assert(offsetof(qzFastSparkVertex, colour1) == 28);
static_assert(offsetof(qzFastSparkVertex, side) == 44);
static_assert(offsetof(qzFastSparkVertex, acceleration) == 52);
static_assert(offsetof(qzFastSparkVertex, velocity) == 64);
static_assert(offsetof(qzFastSparkVertex, start) == 76);
static_assert(offsetof(qzFastSparkVertex, offset) == 92);

class qzFastSparks : public qzEntity, public qzShaderVarSet, public qzVideoListener {
    QZ_CLASS(qzFastSparks, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kMaxCapacity = 16384;

    // Without a capacity: no ring and no shader until Init (the spark container's way).
    qzFastSparks();
    explicit qzFastSparks(int32_t capacity);
    ~qzFastSparks() override;

    // Empties the ring and sizes it, writes the indices and loads "qzFastSpark.QZS"; each
    // resource made replaces the previous one.
    void Init(int32_t capacity);
    void SetTexture(const qzSharedString& name);
    // Replaces the shader instance by the named one.
    void SetShader(const qzSharedString& name);
    void AddSpark(const qzFastSparkDesc& description);

    virtual void Update(float dt);
    virtual void Render(qzRender* message);

    void OnUpdate(float* dt) { Update(*dt); }
    void OnRender(qzRender* message) { Render(message); }
    void OnDeviceLost(qzVideo* video) override;
    void OnDeviceReset(qzVideo* video) override;

    // The box the trail of the spark in `slot` sweeps at the clock's time: centre and (as the
    // box test takes it, generously) the full extent plus the half width on each axis.
    qzBox GetBounds(int32_t slot) const;

    int32_t Capacity() const { return order_.Capacity(); }
    int32_t Head() const { return order_.Head(); }
    int32_t Tail() const { return order_.Tail(); }
    int32_t LiveCount() const { return order_.LiveCount(); }
    float Clock() const { return order_.Clock(); }
    const qzFastSpark& Slot(int32_t index) const { return ring_[static_cast<size_t>(index)]; }
    qzTexture* Texture() const { return texture_.get(); }
    qzShaderInstance* Shader() const { return shader_.get(); }
    qzVertexBuffer* Vertices() const { return vertexBuffer_.get(); }

private:
    // Locks the vertices of the next n slots from the tail: the first part up to the ring's end,
    // the second from slot 0. Fills the lock state.
    void LockSparks(int32_t n);
    void FillIndices();
    void UseShader(qzShaderInstance* shader);
    bool Visible(int32_t slot, const qzRender& message) const;
    void DrawSlots(qzVideo* video, int32_t first, int32_t count);

    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> vertexBuffer_;
    std::unique_ptr<qzIndexBuffer> indexBuffer_;
    std::unique_ptr<qzShaderInstance> shader_;
    int32_t tex0Id_ = 0;
    int32_t timeId_ = 0;
    std::vector<qzFastSpark> ring_;
    qzBirthRing order_;  // which slots of ring_ are live, and the clock
    void* firstPart_ = nullptr;
    void* secondPart_ = nullptr;
    int32_t firstCount_ = 0;
    int32_t secondCount_ = 0;
    std::unique_ptr<qzTexture> texture_;
    bool saidDropped_ = false;
    bool saidNoPrograms_ = false;
};
