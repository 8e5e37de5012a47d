// `qzScreenParticleRenderer`: particles that live on one player's screen rather than in the
// world (drops and dirt on the lens, glints, flashes over the whole view), each a rotating,
// growing, colour-fading quad given in screen units.
//
// Unlike the world particles (effects/particles/fast_particle_renderer.h), whose motion the
// vertex program computes, this renderer builds the four corners of every live particle on the
// processor each time it draws, into a vertex and an index buffer used as rings
// (`qzDynamicBuffer`): a frame's data goes behind the previous frame's with a no-overwrite lock,
// and only a frame that would reach a buffer's end starts it again with a discard. The screen
// particle container (effects/screen/screen_particle_container.h) holds two of them, one per
// local player's view, and its emitters add the particles:
//
//     qzScreenParticleRenderer glints(64);
//     glints.SetTexture(u"Textures\\Particles\\Glint.QZT");
//     glints.SetShader(u"qzScreenParticle.QZS");
//     qzScreenParticle glint;                 // white, no size, no lifetime
//     glint.width = glint.height = 0.1f;      // a tenth of the screen's height
//     glint.lifetime = 1.0f;
//     glints.AddParticle(glint);              // then qzUpdate ages it, qzRender draws it
//
// Screen units: the screen's height is 1 and its width the aspect ratio, the centre is 0, 0 and
// y runs upwards; "World" (diagonal 2 / aspect, 2, 2) maps them to -1..1. Corners are written
// at z = -0.5; the shader file decides what it does with "World", the depth and the colour.
// Each particle at age a (the renderer's clock minus its spawn time): colour = first colour
// lerped to the second by f = (a - fade start * lifetime) / (fade speed * lifetime) clamped to
// 0..1; angle = rotation + rotation speed * a; size = birth size * (1 + grow speed * (a - grow
// start)), unclamped, so a particle is smaller before its grow start. The ring keeps the
// particles in birth order (head = oldest, tail = next free, empty when equal, at most
// capacity - 1 live; a birth over a full ring drops the oldest) and retires them from the head
// on the update whose clock reaches spawn time + lifetime (>=).
//
// Decisions:
// - Indices are 16-bit, so a capacity above `kMaxCapacity` (16,384) is cut to it and said so;
//   a renderer without a ring (no `Init`, or a capacity below 1) drops every particle and says
//   so once, where the ring arithmetic would divide by zero.
// - A fade whose length is 0 (fade speed or lifetime 0) is a step: the first colour before the
//   fade start, the second from it on.
// - Colour components are clamped to 0..1 before they become bytes: a description may give any
//   number, and a float outside a byte's range has no defined conversion.
// - A device reset needs nothing: the buffers are written afresh every frame.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qzDynamicBuffer;
class qzShaderInstance;
class qzTexture;
class qzVertexFormat;

// One screen particle: twenty floats.
struct qzScreenParticle {
    float x = 0.0f, y = 0.0f;           // centre, screen units
    float width = 0.0f, height = 0.0f;  // size at the grow start
    float colour0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colour1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;       // radians at birth
    float rotationSpeed = 0.0f;  // radians a second
    float fadeStart = 0.0f;      // share of the lifetime
    float fadeSpeed = 0.0f;      // length of the fade, share of the lifetime
    float growStart = 0.0f;      // seconds of age
    float growSpeed = 0.0f;      // relative size change a second
    float spawnTime = 0.0f;      // the clock at AddParticle
    float lifetime = 0.0f;       // seconds
};
static_assert(sizeof(qzScreenParticle) == 80);

// One corner as the vertex format reads it: 24 bytes.
struct qzScreenParticleVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // POSITION0
    uint32_t colour = 0;                 // COLOR0: bytes blue, green, red, alpha
    float u = 0.0f, v = 0.0f;            // TEXCOORD0
};
static_assert(sizeof(qzScreenParticleVertex) == 24);
static_assert(offsetof(qzScreenParticleVertex, colour) == 12);
static_assert(offsetof(qzScreenParticleVertex, u) == 16);

// The packed colour of a particle at `age`.
uint32_t ScreenParticleColour(const qzScreenParticle& particle, float age);

class qzScreenParticleRenderer : public qzEntity, public qzShaderVarSet {
    QZ_CLASS(qzScreenParticleRenderer, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kMaxCapacity = 16384;

    // Without a capacity: no ring until Init (the container's way).
    qzScreenParticleRenderer();
    explicit qzScreenParticleRenderer(int32_t capacity);
    ~qzScreenParticleRenderer() override;

    // Empties the ring, sizes it and makes the buffers (each replacing the previous one).
    void Init(int32_t capacity);
    void SetTexture(const qzSharedString& name);
    void SetShader(const qzSharedString& name);
    void AddParticle(const qzScreenParticle& particle);

    virtual void Reset();
    virtual void Update(float dt);
    virtual void Render(qzRender* message);

    void OnGameReset(int32_t*) { Reset(); }
    void OnUpdate(float* dt) { Update(*dt); }
    void OnRender(qzRender* message) { Render(message); }

    int32_t Capacity() const { return static_cast<int32_t>(ring_.size()); }
    int32_t Head() const { return head_; }
    int32_t Tail() const { return tail_; }
    int32_t LiveCount() const;
    float Clock() const { return clock_; }
    const qzScreenParticle& Slot(int32_t index) const { return ring_[static_cast<size_t>(index)]; }
    qzTexture* Texture() const { return texture_.get(); }
    qzShaderInstance* Shader() const { return shader_.get(); }
    qzDynamicBuffer* Vertices() const { return vertices_.get(); }
    qzDynamicBuffer* Indices() const { return indices_.get(); }

private:
    bool PassDraws(const qzRender& message);

    std::unique_ptr<qzDynamicBuffer> vertices_;
    std::unique_ptr<qzDynamicBuffer> indices_;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzShaderInstance> shader_;
    int32_t tex0Id_ = 0;
    int32_t worldId_ = 0;
    std::vector<qzScreenParticle> ring_;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    float clock_ = 0.0f;
    std::unique_ptr<qzTexture> texture_;
    bool saidDropped_ = false;
};
