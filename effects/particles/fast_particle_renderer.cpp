/*
 * Draws a pool of particles whose quads are written at birth and afterwards only aged, culled and
 * batched on the CPU. AddParticle fills the tail slot and its four vertices, Update moves the
 * clock and retires from the head, and Render trims the live range, groups neighbouring slots by
 * texture and issues the draws. The ring, the owned textures and both buffers share one slot
 * numbering, so Init sizes them together. Init must come before AddParticle, and SetShader before
 * Render can draw.
 */
#include "effects/particles/fast_particle_renderer.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The table never shrinks, so a handle's index stays valid; a null entry marks a released handle.
std::vector<qzTexture*> g_ParticleTextures;  // handle h is entry h - 1
std::vector<uint32_t> g_FreeParticleTextures;

// The second number of each entry is a byte offset that must match qzFastParticleVertex. The last
// element starts at 100 and its four floats end at 116, the size of the struct.
const qzVertexElement kParticleElements[8] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},  {0, 12, kDeclFloat4, 0, kDeclUsageColour, 0},
    {0, 28, kDeclFloat4, 0, kDeclUsageColour, 1},   {0, 44, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    {0, 52, kDeclFloat4, 0, kDeclUsageTexCoord, 1}, {0, 68, kDeclFloat4, 0, kDeclUsageTexCoord, 2},
    {0, 84, kDeclFloat4, 0, kDeclUsageTexCoord, 3}, {0, 100, kDeclFloat4, 0, kDeclUsageTexCoord, 4},
};

}  // namespace

uint32_t RegisterParticleTexture(qzTexture* texture) {
    if (texture == nullptr) {
        return 0;
    }
    // Released handles are reused before the table grows. With three entries and none free, the
    // next texture becomes entry 3 and gets handle 4.
    if (!g_FreeParticleTextures.empty()) {
        const uint32_t handle = g_FreeParticleTextures.back();
        g_FreeParticleTextures.pop_back();
        g_ParticleTextures[handle - 1] = texture;
        return handle;
    }
    g_ParticleTextures.push_back(texture);
    return static_cast<uint32_t>(g_ParticleTextures.size());
}

void ReleaseParticleTexture(uint32_t handle) {
    // The null test stops a second release from putting the handle on the free list twice, after
    // which two textures would share it.
    if (handle == 0 || handle > g_ParticleTextures.size() ||
        g_ParticleTextures[handle - 1] == nullptr) {
        return;
    }
    g_ParticleTextures[handle - 1] = nullptr;
    g_FreeParticleTextures.push_back(handle);
}

qzTexture* ParticleTexture(uint32_t handle) {
    return handle == 0 || handle > g_ParticleTextures.size() ? nullptr
                                                             : g_ParticleTextures[handle - 1];
}

// This gives the culling test the position without reading anything back from the vertex program.
// Per axis, velocity 10 and acceleration -4 at age 2 give 20 - 8, so 12 from the birth position.
qzVector3 qzFastParticle::PositionAt(float age) const {
    return vertex.position + vertex.velocity * age + vertex.acceleration * (0.5f * age * age);
}

qzFastParticleRenderer::qzFastParticleRenderer() {
    tex0Id_ = Declare(u"Tex0", kShaderVarObject, false, false);
    timeId_ = Declare(u"ParticleTime", kShaderVarFloat, false, false);
    if (qzVideo* video = CurrentVideoDevice()) {
        video->AddListener(this);
    }
}

qzFastParticleRenderer::qzFastParticleRenderer(int32_t capacity) : qzFastParticleRenderer() {
    Init(capacity);
}

qzFastParticleRenderer::~qzFastParticleRenderer() {
    // The listener goes first, so that no device callback arrives while the members are being
    // taken down.
    if (qzVideoListener::owner != nullptr) {
        qzVideoListener::owner->RemoveListener(this);
    }
    batches_.clear();
    // The handles of owned textures are stored in ring_, so they are released before ring_ is
    // cleared. Handles without an owned texture belong to whoever registered them and are left
    // alone.
    for (size_t slot = 0; slot < ownedTextures_.size(); ++slot) {
        if (ownedTextures_[slot]) {
            ReleaseParticleTexture(ring_[slot].texture);
        }
    }
    ring_.clear();
    // The shader refers to this set as its parent: it goes first.
    shader_.reset();
    indexBuffer_.reset();
    vertexBuffer_.reset();
    format_.reset();
    // Tex0 is cleared before the textures it may point to are destroyed.
    SetPointer(tex0Id_, nullptr);
    ownedTextures_.clear();
    defaultTexture_.reset();
}

void qzFastParticleRenderer::Init(int32_t capacity) {
    firstPart_ = secondPart_ = nullptr;
    firstCount_ = secondCount_ = 0;
    peak_ = 0;
    if (capacity > kMaxCapacity) {
        ConsolePrintf(&g_Console, "A particle pool of %d is cut to %d particles", capacity,
                      kMaxCapacity);
        capacity = kMaxCapacity;
    }
    capacity = std::max(capacity, 0);
    // This has to run before ring_ is overwritten below, because the handles are read from the old
    // records.
    for (size_t slot = 0; slot < ownedTextures_.size(); ++slot) {
        if (ownedTextures_[slot]) {
            ReleaseParticleTexture(ring_[slot].texture);
        }
    }
    ownedTextures_.clear();
    // This also sets the clock back to 0, unlike Reset, which lets it run on.
    order_.Init(capacity);
    ring_.assign(static_cast<size_t>(capacity), qzFastParticle{});
    ownedTextures_.resize(static_cast<size_t>(capacity));
    if (qzVideo* video = CurrentVideoDevice(); video != nullptr && capacity > 0) {
        format_.reset(video->CreateVertexFormat(kParticleElements, 8));
        // A capacity of 256 asks for 1024 vertices and 1536 indices.
        vertexBuffer_.reset(video->CreateVertexBuffer(
            static_cast<int32_t>(sizeof(qzFastParticleVertex)), 4 * capacity, true, true));
        indexBuffer_.reset(video->CreateIndexBuffer(6 * capacity, 4 * capacity, false, true));
        FillIndices();
    } else {
        format_.reset();
        vertexBuffer_.reset();
        indexBuffer_.reset();
    }
}

void qzFastParticleRenderer::FillIndices() {
    const int32_t capacity = Capacity();
    if (!indexBuffer_ || capacity == 0 || indexBuffer_->Lock({0, 6 * capacity}, 0) == nullptr) {
        return;
    }
    for (int32_t slot = 0; slot < capacity; ++slot) {
        const uint32_t v = static_cast<uint32_t>(4 * slot);
        // The two triangles share the edge from v + 1 to v + 2. Slot 2 starts at vertex 8 and gets
        // 8, 9, 10, 9, 11, 10 in indices 12 to 17.
        const uint32_t quad[6] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
        for (int32_t i = 0; i < 6; ++i) {
            if (uint32_t* index = indexBuffer_->IndexPointer(6 * slot + i)) {
                *index = quad[i];
            }
        }
    }
    indexBuffer_->Unlock();
}

void qzFastParticleRenderer::SetTexture(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    // Tex0 lets go of the old texture before reset destroys it, so the variable never holds a
    // deleted pointer.
    SetPointer(tex0Id_, nullptr);
    defaultTexture_.reset(video->LoadTexture(name));
    SetPointer(tex0Id_, defaultTexture_.get());
}

void qzFastParticleRenderer::SetShader(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    shader_.reset(video->LoadShader(name, qzPropertyList()));
    if (shader_) {
        shader_->SetParent(this);
    }
}

void qzFastParticleRenderer::LockQuads(int32_t n) {
    const int32_t capacity = Capacity();
    const int32_t tail = order_.Tail();
    // With capacity 256, tail 254 and n = 4, the first part is 2 quads from vertex 1016 and the
    // second is 2 quads from vertex 0. The sum of both counts is n.
    firstCount_ = std::min(n, capacity - tail);
    secondCount_ = n - firstCount_;
    firstPart_ = secondPart_ = nullptr;
    if (!vertexBuffer_) {
        return;
    }
    if (firstCount_ > 0) {
        // The tail slot is never live, so AddParticle's single quad overwrites no live particle's
        // vertices under kLockNoOverwrite.
        firstPart_ = vertexBuffer_->Lock({4 * tail, 4 * firstCount_}, kLockNoOverwrite);
    }
    if (secondCount_ > 0) {
        secondPart_ = vertexBuffer_->Lock({0, 4 * secondCount_}, kLockNoOverwrite);
    }
}

void qzFastParticleRenderer::AddParticle(const qzFastParticle& record) {
    AddParticle(record, nullptr);
}

void qzFastParticleRenderer::AddParticle(const qzFastParticle& record,
                                         std::unique_ptr<qzTexture> ownTexture) {
    const int32_t capacity = Capacity();
    // Returning here also destroys ownTexture, since the renderer has no slot to keep it in.
    if (capacity == 0) {
        if (!saidDropped_) {
            saidDropped_ = true;
            ConsolePrintf(&g_Console, "A particle pool without MaxParticles drops its particles");
        }
        return;
    }
    // 1. The slot takes the record (and lets go of the texture it owned).
    const size_t slot = static_cast<size_t>(order_.Tail());
    // A retired particle's texture stays with its slot until this point. Its handle must be
    // released before the new record overwrites ring_[slot].texture.
    if (ownedTextures_[slot]) {
        ReleaseParticleTexture(ring_[slot].texture);
        ownedTextures_[slot].reset();
    }
    qzFastParticle& particle = ring_[slot];
    particle = record;
    if (ownTexture) {
        // The texture is registered before the move, which leaves ownTexture null. The new handle
        // replaces the one in the record.
        particle.texture = RegisterParticleTexture(ownTexture.get());
        ownedTextures_[slot] = std::move(ownTexture);
    }
    // A spawn time set by the caller is overwritten, because ages are measured on this ring's
    // clock.
    particle.vertex.spawnTime = order_.Clock();
    // 2. The cull radius.
    const float hx = particle.vertex.halfWidth;
    const float hy = particle.vertex.halfHeight;
    // Half the diagonal bounds the birth-size quad whatever its roll: half sizes 3 and 4 give 5.
    particle.radius = std::sqrt(hx * hx + hy * hy);
    // 3. The four corners.
    LockQuads(1);
    // Without a vertex buffer out is null, and the record still enters the ring, ages and retires.
    auto* out = static_cast<qzFastParticleVertex*>(firstCount_ != 0 ? firstPart_ : secondPart_);
    if (out != nullptr) {
        const float u = particle.vertex.texU;
        const float v = particle.vertex.texV;
        // The order must match FillIndices, where corners 1 and 2 form the shared edge. The v
        // coordinate runs downwards: the lower corners take texV and the upper ones 0. A half size
        // of 4 with extent 1 makes corner 0 offset (-4, -4) with coordinate (0, 1).
        const struct {
            float x, y, u, v;
        } corners[4] = {
            {-hx, -hy, 0.0f, v}, {-hx, hy, 0.0f, 0.0f}, {hx, -hy, u, v}, {hx, hy, u, 0.0f}};
        for (int32_t i = 0; i < 4; ++i) {
            out[i] = particle.vertex;
            out[i].halfWidth = corners[i].x;
            out[i].halfHeight = corners[i].y;
            out[i].texU = corners[i].u;
            out[i].texV = corners[i].v;
        }
        vertexBuffer_->Unlock();
    }
    // 4. On round the ring; a full ring drops its oldest.
    order_.Advance();
}

void qzFastParticleRenderer::Update(float dt) {
    // Only the head is tested, so a short-lived particle waits for the older ones. If the head was
    // born at 0 with lifetime 10, one born at 1 with lifetime 2 stays in the ring until the clock
    // passes 10.
    order_.Age(dt, [this](int32_t slot) {
        const qzFastParticleVertex& oldest = ring_[static_cast<size_t>(slot)].vertex;
        return oldest.spawnTime + oldest.lifetime;
    });
}

void qzFastParticleRenderer::Reset() {
    // Only the live range is emptied; the slots keep their records and owned textures until they
    // are written again.
    order_.Clear();
}

void qzFastParticleRenderer::OnDeviceLost(qzVideo*) {}

void qzFastParticleRenderer::OnDeviceReset(qzVideo*) {
    FillIndices();
    Reset();
}

bool qzFastParticleRenderer::Visible(const qzFastParticle& particle,
                                     const qzRender& message) const {
    if (message.camera == nullptr) {
        return true;
    }
    const qzVector3 p = particle.PositionAt(order_.Clock() - particle.vertex.spawnTime);
    for (const qzFrustumPlane& plane : message.camera->frustum.planes) {
        // A particle is culled once its centre lies a full radius or more behind a plane. With
        // radius 5, a distance of -3 passes and -5 fails. The negated comparison also rejects a
        // position that is not a number.
        if (!(plane.a * p.x + plane.b * p.y + plane.c * p.z - plane.d > -particle.radius)) {
            return false;
        }
    }
    return true;
}

qzTexture* qzFastParticleRenderer::TextureOf(const qzFastParticle& particle) const {
    // The handle is resolved at draw time, so one that has been released falls back to the default
    // texture.
    if (qzTexture* texture = ParticleTexture(particle.texture)) {
        return texture->GetTexture();
    }
    return defaultTexture_.get();
}

void qzFastParticleRenderer::Render(qzRender* message) {
    // 1. Anything to draw.
    const int32_t live = LiveCount();
    if (live == 0) {
        return;
    }
    // The peak is taken before the shader and pass tests, so it counts live particles even when
    // this message draws none.
    peak_ = std::max(peak_, live);
    // 2. Does this pass draw the shader?
    if (!shader_) {
        return;
    }
    if (!ShaderDrawsInPass(*shader_, *message)) {
        return;
    }
    // 3, 4. The first visible particle from the head, the end after the last visible one.
    const int32_t capacity = Capacity();
    const qzRingSpan span = order_.VisibleSpan(
        [&](int32_t slot) { return Visible(ring_[static_cast<size_t>(slot)], *message); });
    // 5. Runs of one texture.
    batches_.clear();
    qzParticleBatch open;
    open.first = span.first;
    for (int32_t slot = span.first; slot != span.end; slot = order_.Next(slot)) {
        qzTexture* texture = TextureOf(ring_[static_cast<size_t>(slot)]);
        // The count test keeps the initial empty batch out of the list. Only neighbours merge,
        // which preserves birth order: textures A, A, B, A give three batches of 2, 1 and 1.
        if (open.count > 0 && texture != open.texture) {
            batches_.push_back(open);
            open = {slot, 0, texture};
        }
        open.texture = texture;
        ++open.count;
    }
    if (open.count > 0) {
        batches_.push_back(open);
    }
    // 6. Nothing between the ends.
    qzVideo* video = CurrentVideoDevice();
    if (batches_.empty() || video == nullptr || !vertexBuffer_ || !indexBuffer_) {
        return;
    }
    // 7, 8. One draw a batch, two where it wraps.
    video->SetStreamSource(0, vertexBuffer_.get());
    video->SetIndexBuffer(indexBuffer_.get());
    video->SetVertexFormat(format_.get());
    SetValue(timeId_, order_.Clock());
    video->SetShader(shader_.get(), message->pass,
                     static_cast<uint32_t>(message->techniqueOverride));
    for (const qzParticleBatch& batch : batches_) {
        SetPointer(tex0Id_, batch.texture);
        // With capacity 256, a batch of 10 from slot 250 is drawn as slots 250 to 255 and then 0
        // to 3. A batch that ends exactly at slot 255 also comes to the else branch, and its
        // second part has count 0, which DrawSlots skips.
        if (batch.first + batch.count < capacity) {
            DrawSlots(video, batch.first, batch.count);
        } else {
            DrawSlots(video, batch.first, capacity - batch.first);
            DrawSlots(video, 0, batch.first + batch.count - capacity);
        }
    }
    // Tex0 must not go on pointing at a particle's own texture, which AddParticle may destroy when
    // it reuses the slot.
    SetPointer(tex0Id_, defaultTexture_.get());
}

void qzFastParticleRenderer::DrawSlots(qzVideo* video, int32_t first, int32_t count) {
    if (count <= 0) {
        return;
    }
    // Both ranges are a start and a length: slots 3 and 4 give indices {18, 12} and vertices {12,
    // 8}.
    video->DrawIndexed({6 * first, 6 * count}, {4 * first, 4 * count}, kPrimitiveTriangles);
}
