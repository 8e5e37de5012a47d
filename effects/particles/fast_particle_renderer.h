// `qzFastParticleRenderer`: every live particle of one particle pool drawn as a camera-facing
// quad through one shader, the whole motion of each particle done by the vertex program.
//
// A particle is written to the vertex buffer once, when it is born (`AddParticle`): its record's
// first 116 bytes are the vertex template copied into the four corners of its quad, with each
// corner's offset and texture coordinate filled in. From then on the vertex program moves it by
// its age (the renderer's clock, "ParticleTime", minus the spawn time): position = birth + v·age
// + ½a·age², the size grown, the colour lerped, the corner rolled. The renderer keeps the
// particles in a ring in birth order (head = oldest, tail = next free, empty when equal, at most
// capacity − 1 live; a birth over a full ring drops the oldest), retires them from the head when
// the clock passes spawn time + lifetime (strictly), tests visibility only at the two ends of
// the ring and draws one call per run of particles that share a texture (two where a run wraps
// the ring's end). The ring's order, clock and pass test are the batched renderers' own
// (effects/particles/birth_ring.h).
//
//     qzFastParticleRenderer smoke(2000);
//     smoke.SetTexture(u"Textures\\Particles\\Smoke.QZT");
//     smoke.SetShader(u"qzParticle.QZS");
//     qzFastParticle puff;                 // the defaults: white, one second, no size
//     puff.vertex.position = {0, 10, 0};
//     puff.vertex.halfWidth = puff.vertex.halfHeight = 4;
//     smoke.AddParticle(puff);
//     manager->AddEntity(&smoke);          // qzUpdate ages it, qzRender draws it
//
// Slot k of the ring owns vertices 4k to 4k+3 and indices 6k to 6k+5 (4k, 4k+1, 4k+2, 4k+1,
// 4k+3, 4k+2), written once at `Init`.
//
// Decisions:
// - The record's texture word is a 32-bit handle (`RegisterParticleTexture`), so the record keeps
//   its 124 bytes; 0 means the renderer's default texture. A particle may bring a texture the
//   renderer owns (a flip-book copy of its own): the slot keeps it until the slot is written
//   again or the renderer goes.
// - A renderer without a ring (no `Init`, or a capacity below 1) drops every particle and says so
//   once; a capacity above `kMaxCapacity` is cut to it and said so, rather than asking the
//   device for buffers it cannot give.
// - A device reset loses the vertex and index buffers' contents: the indices are written again
//   and the live particles are dropped (their vertices are gone), the clock runs on.
// - A render message without a camera draws every live particle (nothing to cull against).
// - The clock reaches the vertex program as "ParticleTime" in the renderer's own variable set,
//   beside "Tex0".
// Main thread only.
#pragma once

#include "effects/particles/birth_ring.h"
#include "foundation/engine_class.h"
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

// One corner of a particle's quad: 116 bytes, the elements of the particle vertex format in
// order. In a record the texture extent and the corner offset hold the extent (u, v) and the
// half size; in a written vertex they hold the corner's texture coordinate and signed offset.
struct qzFastParticleVertex {
    qzVector3 position;                           // POSITION0: birth position
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // COLOR0
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // COLOR1
    float texU = 1.0f, texV = 1.0f;               // TEXCOORD0
    qzVector3 acceleration;                       // TEXCOORD1.xyz
    float rollStart = 0.0f;                       // TEXCOORD1.w
    qzVector3 velocity;                           // TEXCOORD2.xyz: birth velocity
    float rollSpeed = 0.0f;                       // TEXCOORD2.w
    float spawnTime = 0.0f;                       // TEXCOORD3.x: set by AddParticle
    float fadeStart = 0.0f;                       // TEXCOORD3.y
    float fadeSpeed = 1.0f;                       // TEXCOORD3.z
    float lifetime = 1.0f;                        // TEXCOORD3.w, seconds
    float halfWidth = 0.0f, halfHeight = 0.0f;    // TEXCOORD4.xy
    float growStart = 0.0f;                       // TEXCOORD4.z
    float growSpeed = 0.0f;                       // TEXCOORD4.w
};
static_assert(sizeof(qzFastParticleVertex) == 116);
static_assert(offsetof(qzFastParticleVertex, colour0) == 12);
static_assert(offsetof(qzFastParticleVertex, colour1) == 28);
static_assert(offsetof(qzFastParticleVertex, texU) == 44);
static_assert(offsetof(qzFastParticleVertex, acceleration) == 52);
static_assert(offsetof(qzFastParticleVertex, velocity) == 68);
static_assert(offsetof(qzFastParticleVertex, spawnTime) == 84);
static_assert(offsetof(qzFastParticleVertex, halfWidth) == 100);

// What an emitter hands to the renderer: the vertex template, the cull radius (computed by
// AddParticle) and the texture handle (0: the renderer's default texture).
struct qzFastParticle {
    qzFastParticleVertex vertex;
    float radius = 0.0f;
    uint32_t texture = 0;

    // Where the particle is `age` seconds after its birth.
    qzVector3 PositionAt(float age) const;
};
static_assert(sizeof(qzFastParticle) == 124);
static_assert(offsetof(qzFastParticle, radius) == 116);
static_assert(offsetof(qzFastParticle, texture) == 120);

// Texture handles for particle records: a process-wide table of texture pointers (not owned).
// 0 is no texture; a released handle may be handed out again.
uint32_t RegisterParticleTexture(qzTexture* texture);
void ReleaseParticleTexture(uint32_t handle);
qzTexture* ParticleTexture(uint32_t handle);

// One draw: `count` slots from `first` (wrapping the ring's end) with one texture.
struct qzParticleBatch {
    int32_t first = 0;
    int32_t count = 0;
    qzTexture* texture = nullptr;
};

class qzFastParticleRenderer : public qzEntity, public qzShaderVarSet, public qzVideoListener {
    QZ_CLASS(qzFastParticleRenderer, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kMaxCapacity = 65536;

    // Without a capacity: no ring until Init (the particle container's way).
    qzFastParticleRenderer();
    explicit qzFastParticleRenderer(int32_t capacity);
    ~qzFastParticleRenderer() override;

    // Empties the ring and sizes it; each resource made replaces the previous one.
    void Init(int32_t capacity);
    void SetTexture(const qzSharedString& name);
    void SetShader(const qzSharedString& name);
    void AddParticle(const qzFastParticle& record);
    // The same with a texture the renderer owns from now on (a flip-book copy).
    void AddParticle(const qzFastParticle& record, std::unique_ptr<qzTexture> ownTexture);

    virtual void Reset();
    virtual void Update(float dt);
    virtual void Render(qzRender* message);

    void OnGameReset(int32_t*) { Reset(); }
    void OnUpdate(float* dt) { Update(*dt); }
    void OnRender(qzRender* message) { Render(message); }
    void OnDeviceLost(qzVideo* video) override;
    void OnDeviceReset(qzVideo* video) override;

    int32_t Capacity() const { return order_.Capacity(); }
    int32_t Head() const { return order_.Head(); }
    int32_t Tail() const { return order_.Tail(); }
    int32_t LiveCount() const { return order_.LiveCount(); }
    float Clock() const { return order_.Clock(); }
    int32_t Peak() const { return peak_; }
    const qzFastParticle& Slot(int32_t index) const { return ring_[static_cast<size_t>(index)]; }
    const std::vector<qzParticleBatch>& Batches() const { return batches_; }
    qzTexture* DefaultTexture() const { return defaultTexture_.get(); }
    qzShaderInstance* Shader() const { return shader_.get(); }
    qzVertexBuffer* Vertices() const { return vertexBuffer_.get(); }

private:
    // Locks the vertices of the next n slots from the tail: the first part up to the ring's end,
    // the second from slot 0. Fills the lock state.
    void LockQuads(int32_t n);
    void FillIndices();
    bool Visible(const qzFastParticle& particle, const qzRender& message) const;
    qzTexture* TextureOf(const qzFastParticle& particle) const;
    void DrawSlots(qzVideo* video, int32_t first, int32_t count);

    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> vertexBuffer_;
    std::unique_ptr<qzIndexBuffer> indexBuffer_;
    std::unique_ptr<qzShaderInstance> shader_;
    int32_t tex0Id_ = 0;
    int32_t timeId_ = 0;
    std::vector<qzFastParticle> ring_;
    // Per slot: the texture the slot owns, and its handle (released with it).
    std::vector<std::unique_ptr<qzTexture>> ownedTextures_;
    qzBirthRing order_;  // which slots of ring_ are live, and the clock
    void* firstPart_ = nullptr;
    void* secondPart_ = nullptr;
    int32_t firstCount_ = 0;
    int32_t secondCount_ = 0;
    std::vector<qzParticleBatch> batches_;
    int32_t peak_ = 0;
    std::unique_ptr<qzTexture> defaultTexture_;
    bool saidDropped_ = false;
};
