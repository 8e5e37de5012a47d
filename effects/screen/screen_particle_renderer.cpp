/*
 * Keeps screen particles in a ring ordered by birth and rebuilds all their quads each time it
 * draws. Init sizes the ring and the buffers together, AddParticle stamps and stores at the tail,
 * and Update moves the clock and retires from the head. A particle's look is never stored: Render
 * derives colour, angle and size from its age, so the clock is the only thing that advances.
 * Texture and matrix reach the shader through this object's variable set, which SetShader makes
 * the shader's parent.
 */
#include "effects/screen/screen_particle_renderer.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

// The offsets 0, 12 and 16 have to match the fields of qzScreenParticleVertex, and the entry count
// is repeated in Init's call.
const qzVertexElement kScreenParticleElements[3] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
    {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
    {0, 16, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
};

uint32_t ColourByte(float value) {
    // The cast truncates, so 0.5 becomes 127 and only a full 1 gives 255.
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

}  // namespace

uint32_t ScreenParticleColour(const qzScreenParticle& particle, float age) {
    const float fadeLength = particle.fadeSpeed * particle.lifetime;
    // With a lifetime of 2, a fade start of 0.4 and a fade speed of 0.5, the fade begins at 0.8
    // seconds and lasts 1 second, so age 1.3 gives f = 0.5.
    const float fadeAge = age - particle.fadeStart * particle.lifetime;
    float f = 0.0f;
    if (fadeLength != 0.0f) {
        f = std::clamp(fadeAge / fadeLength, 0.0f, 1.0f);
    } else {
        f = fadeAge >= 0.0f ? 1.0f : 0.0f;
    }
    float c[4];
    for (int32_t i = 0; i < 4; ++i) {
        c[i] = particle.colour0[i] + (particle.colour1[i] - particle.colour0[i]) * f;
    }
    // Alpha lands in the top byte and blue in the lowest: opaque red packs to 0xFFFF0000.
    return ColourByte(c[2]) | ColourByte(c[1]) << 8 | ColourByte(c[0]) << 16 |
           ColourByte(c[3]) << 24;
}

qzScreenParticleRenderer::qzScreenParticleRenderer() {
    // The ids are kept because every later write to the set goes through them. The other
    // constructor delegates here, so they are declared on both ways in.
    tex0Id_ = Declare(u"Tex0", kShaderVarObject, false, false);
    worldId_ = Declare(u"World", kShaderVarMatrix, false, true);
}

qzScreenParticleRenderer::qzScreenParticleRenderer(int32_t capacity) : qzScreenParticleRenderer() {
    Init(capacity);
}

qzScreenParticleRenderer::~qzScreenParticleRenderer() {
    // The set holds a bare pointer to the texture, so it is cleared before the texture is freed.
    SetPointer(tex0Id_, nullptr);
    texture_.reset();
    ring_.clear();
    // The shader refers to this set as its parent: it goes before the set.
    shader_.reset();
    format_.reset();
    vertices_.reset();
    indices_.reset();
}

void qzScreenParticleRenderer::Init(int32_t capacity) {
    // Restarting the clock is harmless only because the ring is emptied with it; old spawn times
    // would mean nothing on the new clock.
    clock_ = 0.0f;
    head_ = tail_ = 0;
    if (capacity > kMaxCapacity) {
        ConsolePrintf(&g_Console, "A screen particle container of %d is cut to %d particles",
                      capacity, kMaxCapacity);
        // At this size the four corners of each slot number 65,536, exactly what 16-bit indices
        // can tell apart.
        capacity = kMaxCapacity;
    }
    // A negative count would turn into a huge size when converted for the ring.
    capacity = std::max(capacity, 0);
    ring_.assign(static_cast<size_t>(capacity), qzScreenParticle{});
    qzVideo* video = CurrentVideoDevice();
    // Without a device the ring still exists, so particles are stored and age as usual, and Render
    // stops at the missing buffers.
    if (video == nullptr || capacity == 0) {
        format_.reset();
        vertices_.reset();
        indices_.reset();
        return;
    }
    format_.reset(video->CreateVertexFormat(kScreenParticleElements, 3));
    // Room for every slot at once: a capacity of 64 makes 256 vertices and 384 indices, so even
    // the fullest frame fits in one lock.
    vertices_ = std::make_unique<qzDynamicBuffer>(
        video->CreateVertexBuffer(static_cast<int32_t>(sizeof(qzScreenParticleVertex)),
                                  4 * capacity, true, true),
        4 * capacity);
    indices_ = std::make_unique<qzDynamicBuffer>(
        video->CreateIndexBuffer(6 * capacity, 4 * capacity, true, true), 6 * capacity);
}

void qzScreenParticleRenderer::SetTexture(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    qzTexture* texture = video->LoadTexture(name);
    // Resetting a unique_ptr to the pointer it already holds would delete the texture and keep its
    // address. For a new texture the set lets go of the old one before it is freed; Render puts
    // the current one back.
    if (texture != texture_.get()) {
        SetPointer(tex0Id_, nullptr);
        texture_.reset(texture);
    }
}

void qzScreenParticleRenderer::SetShader(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    qzShaderInstance* shader = video->LoadShader(name, qzPropertyList());
    if (shader != shader_.get()) {
        shader_.reset(shader);
    }
    if (shader_) {
        // Lets the shader find "Tex0" and "World" in this set. A failed load leaves no shader, and
        // PassDraws then refuses every pass.
        shader_->SetParent(this);
    }
}

int32_t qzScreenParticleRenderer::LiveCount() const {
    // A tail below the head means the live range wraps: with capacity 8, head 6 and tail 2 there
    // are 4, in slots 6, 7, 0 and 1.
    return tail_ < head_ ? tail_ - head_ + Capacity() : tail_ - head_;
}

void qzScreenParticleRenderer::AddParticle(const qzScreenParticle& particle) {
    const int32_t capacity = Capacity();
    if (capacity == 0) {
        if (!saidDropped_) {
            saidDropped_ = true;
            ConsolePrintf(&g_Console,
                          "A screen particle container without MaxParticles drops its particles");
        }
        return;
    }
    qzScreenParticle& slot = ring_[static_cast<size_t>(tail_)];
    slot = particle;
    // Overwrites whatever spawn time the caller's particle carried, since ages are measured on
    // this renderer's clock.
    slot.spawnTime = clock_;
    tail_ = (tail_ + 1) % capacity;
    // Equal positions mean empty, so a ring that fills up has to give up its oldest. With capacity
    // 4, head 0 and tail 3, the write goes to slot 3, the tail wraps to 0 and the head moves to 1,
    // leaving three live.
    if (tail_ == head_) {
        head_ = (head_ + 1) % capacity;
    }
}

void qzScreenParticleRenderer::Reset() {
    // The clock runs on, as later particles are stamped with its current value. Old slots keep
    // their data but are no longer reached.
    head_ = tail_ = 0;
}

void qzScreenParticleRenderer::Update(float dt) {
    clock_ += dt;
    const int32_t capacity = Capacity();
    // Stops at the first particle still alive, so one with a shorter life waits behind an older,
    // longer-lived one. If lives of 1.2 and 0.8 are added together in that order, both go at 1.2.
    // Without a ring both positions are 0, so the modulo is never reached.
    while (head_ != tail_) {
        const qzScreenParticle& oldest = ring_[static_cast<size_t>(head_)];
        if (!(clock_ >= oldest.spawnTime + oldest.lifetime)) {
            break;
        }
        head_ = (head_ + 1) % capacity;
    }
}

bool qzScreenParticleRenderer::PassDraws(const qzRender& message) {
    if (!shader_) {
        return false;
    }
    const uint32_t technique = message.techniqueOverride != 0
                                   ? static_cast<uint32_t>(message.techniqueOverride)
                                   : shader_->GetStyleId();
    // A technique the cache does not hold is no refusal; the shader is then asked directly.
    if (const auto* cache = shader_->passMaskCache) {
        if (const auto found = cache->find(technique); found != cache->end()) {
            return (found->second & message.passMask) != 0;
        }
    }
    return (shader_->GetPassMask(technique) & message.passMask) != 0;
}

void qzScreenParticleRenderer::Render(qzRender* message) {
    // 1, 2. Anything to draw, in this pass.
    const int32_t live = LiveCount();
    // Settled before any lock, so a pass that does not draw uses up no buffer space.
    if (live == 0 || !PassDraws(*message)) {
        return;
    }
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr || !vertices_ || !indices_ || vertices_->vertices == nullptr ||
        indices_->indices == nullptr) {
        return;
    }
    // 3. Room behind the last frame's data, or from the start.
    auto* corners = static_cast<qzScreenParticleVertex*>(vertices_->LockNext(4 * live));
    if (corners == nullptr) {
        return;
    }
    auto* indices = static_cast<uint16_t*>(indices_->LockNext(6 * live));
    if (indices == nullptr) {
        // The vertex lock is already held and has to be released. The offsets have not moved, so
        // the next attempt starts from the same place.
        vertices_->Unlock();
        return;
    }
    // 4. Every live particle's quad, oldest first.
    const int32_t capacity = Capacity();
    int32_t slot = head_;
    // e counts quads without gaps in the output, while slot walks the ring and may wrap.
    for (int32_t e = 0; e < live; ++e, slot = (slot + 1) % capacity) {
        const qzScreenParticle& p = ring_[static_cast<size_t>(slot)];
        const float age = clock_ - p.spawnTime;
        const uint32_t colour = ScreenParticleColour(p, age);
        const float angle = p.rotationSpeed * age + p.rotation;
        const float cosine = std::cos(angle);
        const float sine = std::sin(angle);
        // With a grow start of 1 and a grow speed of 0.5 the particle is born at half size,
        // reaches its given size at age 1 and is half as large again at age 2.
        const float grow = 1.0f + p.growSpeed * (age - p.growStart);
        const float w = p.width * grow;
        const float h = p.height * grow;
        // Bit 1 of k picks right over left and bit 0 picks top over bottom, so the corners run
        // bottom left, top left, bottom right, top right.
        for (int32_t k = 0; k < 4; ++k) {
            const float a = w * (k >= 2 ? 0.5f : -0.5f);
            const float b = h * ((k & 1) != 0 ? 0.5f : -0.5f);
            qzScreenParticleVertex& corner = corners[4 * e + k];
            // The corner is turned about the particle's centre before the centre is added,
            // counterclockwise for a positive angle because y runs upwards.
            corner.x = p.x + a * cosine - b * sine;
            corner.y = p.y + a * sine + b * cosine;
            corner.z = -0.5f;
            corner.colour = colour;
            corner.u = k >= 2 ? 1.0f : 0.0f;
            corner.v = (k & 1) != 0 ? 1.0f : 0.0f;
        }
        // Counted from this frame's first vertex, not from the start of the buffer, so the value
        // fits 16 bits wherever the data lies.
        const auto first = static_cast<uint16_t>(4 * e);
        uint16_t* quad = indices + 6 * e;
        // Two triangles, 0 1 3 and 0 3 2, share the diagonal and wind the same way.
        quad[0] = first;
        quad[1] = static_cast<uint16_t>(first + 1);
        quad[2] = static_cast<uint16_t>(first + 3);
        quad[3] = first;
        quad[4] = static_cast<uint16_t>(first + 3);
        quad[5] = static_cast<uint16_t>(first + 2);
    }
    // 5. This frame's data starts where the locks began.
    vertices_->Unlock();
    indices_->Unlock();
    // Start and base take the offset before it moves on, since it still marks where this frame's
    // data begins. Advancing first would point the draw past its own data.
    vertices_->start = vertices_->offset;
    indices_->start = indices_->offset;
    vertices_->SetBase(vertices_->offset);
    indices_->SetBase(indices_->offset);
    vertices_->offset += 4 * live;
    indices_->offset += 6 * live;
    // 6. Screen units to -1..1.
    const float aspect = video->aspect != 0.0f ? video->aspect : 1.0f;
    // At an aspect of 1.6, x = 0.8 maps to 1, as does y = 0.5. The fallback of 1 avoids a division
    // by zero.
    const float world[16] = {2.0f / aspect, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, 1.0f};
    SetMatrix(worldId_, world);
    // 7, 8. One draw.
    video->SetStreamSource(0, vertices_->vertices);
    video->SetIndexBuffer(indices_->indices);
    video->SetVertexFormat(format_.get());
    // Set on every draw because SetTexture clears the variable when the texture changes.
    SetPointer(tex0Id_, texture_.get());
    video->SetShader(shader_.get(), message->pass,
                     static_cast<uint32_t>(message->techniqueOverride));
    // Both ranges start at 0 because the bases set above already carry the position in the
    // buffers.
    video->DrawIndexed({0, 6 * live}, {0, 4 * live}, kPrimitiveTriangles);
}
