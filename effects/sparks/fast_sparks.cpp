/*
 * Draws sparks as ribbons that a vertex program moves, so a spark's vertices are written once,
 * when it is added. One slot number addresses a spark in the ring kept for culling, in the vertex
 * buffer and in the prefilled index buffer, which is why all are sized together. The ring order
 * holds the clock and the live range: adding advances its tail, updating moves the clock on and
 * retires expired sparks, and rendering draws the visible span. Init must give the pool a capacity
 * before it accepts sparks.
 */
#include "effects/sparks/fast_sparks.h"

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

namespace {

// The byte offsets run on without gaps, from 0 to 104 (the last entry is 12 bytes at 92). They
// must match the layout of qzFastSparkVertex, whose size sets the stride of the vertex buffer.
const qzVertexElement kSparkElements[8] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},  {0, 12, kDeclFloat4, 0, kDeclUsageColour, 0},
    {0, 28, kDeclFloat4, 0, kDeclUsageColour, 1},   {0, 44, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    {0, 52, kDeclFloat3, 0, kDeclUsageTexCoord, 1}, {0, 64, kDeclFloat3, 0, kDeclUsageTexCoord, 2},
    {0, 76, kDeclFloat4, 0, kDeclUsageTexCoord, 3}, {0, 92, kDeclFloat3, 0, kDeclUsageTexCoord, 4},
};

constexpr float kPi = 3.14159265358979f;

void GrowBox(qzVector3& low, qzVector3& high, const qzVector3& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

}  // namespace

// Motion under constant acceleration. On one axis, velocity 4 and acceleration -2 at age 3 give 12
// - 9 = 3 from the start.
qzVector3 qzFastSpark::PositionAt(float age) const {
    return position + velocity * age + acceleration * (0.5f * age * age);
}

qzFastSparks::qzFastSparks() {
    tex0Id_ = Declare(u"Tex0", kShaderVarObject, false, false);
    timeId_ = Declare(u"SparkTime", kShaderVarFloat, false, false);
    if (qzVideo* video = CurrentVideoDevice()) {
        video->AddListener(this);
    }
}

qzFastSparks::qzFastSparks(int32_t capacity) : qzFastSparks() {
    Init(capacity);
}

qzFastSparks::~qzFastSparks() {
    if (qzVideoListener::owner != nullptr) {
        qzVideoListener::owner->RemoveListener(this);
    }
    ring_.clear();
    // The shader refers to this set as its parent: it goes first.
    shader_.reset();
    indexBuffer_.reset();
    vertexBuffer_.reset();
    format_.reset();
    // Clears the set's own record before the texture is released, so that it does not keep a
    // pointer to it.
    SetPointer(tex0Id_, nullptr);
    texture_.reset();
}

// Can be called again to resize the pool, which drops its sparks. The capacity ends up between 0
// and kMaxCapacity; a negative one becomes 0, which leaves no buffers and a pool that takes no
// sparks.
void qzFastSparks::Init(int32_t capacity) {
    firstPart_ = secondPart_ = nullptr;
    firstCount_ = secondCount_ = 0;
    if (capacity > kMaxCapacity) {
        ConsolePrintf(&g_Console, "A spark pool of %d is cut to %d sparks", capacity, kMaxCapacity);
        capacity = kMaxCapacity;
    }
    capacity = std::max(capacity, 0);
    order_.Init(capacity);
    ring_.assign(static_cast<size_t>(capacity), qzFastSpark{});
    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr && capacity > 0) {
        format_.reset(video->CreateVertexFormat(kSparkElements, 8));
        vertexBuffer_.reset(
            video->CreateVertexBuffer(static_cast<int32_t>(sizeof(qzFastSparkVertex)),
                                      kSparkVertices * capacity, true, true));
        indexBuffer_.reset(video->CreateIndexBuffer(kSparkIndices * capacity,
                                                    kSparkVertices * capacity, false, true));
        // The indices depend only on the slot number, so this one fill serves every spark that
        // later uses the slot.
        FillIndices();
    } else {
        format_.reset();
        vertexBuffer_.reset();
        indexBuffer_.reset();
    }
    if (video != nullptr) {
        UseShader(video->LoadShader(u"qzFastSpark.QZS", qzPropertyList()));
    }
}

// Joins each pair of neighbouring ribbon points with two triangles that share an edge and wind the
// same way. Slot 0 starts with 0, 1, 2 and 1, 3, 2, and its next gap starts at vertex 2. With
// twenty vertices to a spark, slot 1 starts at vertex 20.
void qzFastSparks::FillIndices() {
    const int32_t capacity = Capacity();
    if (!indexBuffer_ || capacity == 0 ||
        indexBuffer_->Lock({0, kSparkIndices * capacity}, 0) == nullptr) {
        return;
    }
    for (int32_t slot = 0; slot < capacity; ++slot) {
        for (int32_t gap = 0; gap < kSparkPoints - 1; ++gap) {
            const uint32_t y = static_cast<uint32_t>(kSparkVertices * slot + 2 * gap);
            const uint32_t quad[6] = {y, y + 1, y + 2, y + 1, y + 3, y + 2};
            for (int32_t i = 0; i < 6; ++i) {
                if (uint32_t* index =
                        indexBuffer_->IndexPointer(kSparkIndices * slot + 6 * gap + i)) {
                    *index = quad[i];
                }
            }
        }
    }
    indexBuffer_->Unlock();
}

// Takes ownership of the shader and releases the previous one. Having this set as parent lets the
// shader see the spark time set here, and the texture is bound again because its pointer may have
// been recorded in the old shader. Null is accepted and leaves nothing to draw.
void qzFastSparks::UseShader(qzShaderInstance* shader) {
    shader_.reset(shader);
    if (shader_) {
        shader_->SetParent(this);
        if (texture_) {
            shader_->SetPointer(tex0Id_, texture_.get());
        }
    }
}

void qzFastSparks::SetTexture(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    // Where "Tex0" resolves from the shader (or, before there is one, this set's own record).
    qzShaderVarSet* binding = shader_ ? static_cast<qzShaderVarSet*>(shader_.get()) : this;
    // Unbound first, since the reset below releases the old texture while the binding would still
    // point to it.
    binding->SetPointer(tex0Id_, nullptr);
    texture_.reset(video->LoadTexture(name));
    binding->SetPointer(tex0Id_, texture_.get());
}

void qzFastSparks::SetShader(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    UseShader(video->LoadShader(name, qzPropertyList()));
}

// Splits n slots from the tail into a run up to the ring's end and a run from slot 0. With
// capacity 100, tail 98 and n = 5, that is 2 slots and then 3. n must not exceed the capacity. The
// counts are set even when there is no buffer, so callers must test the pointers.
void qzFastSparks::LockSparks(int32_t n) {
    const int32_t capacity = Capacity();
    const int32_t tail = order_.Tail();
    firstCount_ = std::min(n, capacity - tail);
    secondCount_ = n - firstCount_;
    firstPart_ = secondPart_ = nullptr;
    if (!vertexBuffer_) {
        return;
    }
    if (firstCount_ > 0) {
        firstPart_ = vertexBuffer_->Lock({kSparkVertices * tail, kSparkVertices * firstCount_},
                                         kLockNoOverwrite);
    }
    if (secondCount_ > 0) {
        secondPart_ = vertexBuffer_->Lock({0, kSparkVertices * secondCount_}, kLockNoOverwrite);
    }
}

// The slot at the tail is filled completely before the order advances, and only then does the
// spark count as live for updating and drawing.
void qzFastSparks::AddSpark(const qzFastSparkDesc& description) {
    // 1. Only a device that runs the vertex program can move a spark.
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    if ((video->caps & kCapsVertexShaders) == 0) {
        if (!saidNoPrograms_) {
            saidNoPrograms_ = true;
            ConsolePrintf(&g_Console,
                          "Sparks are not drawn: the video device runs no vertex "
                          "programs");
        }
        return;
    }
    // This also guards the ring access below, as a pool of zero capacity has no slot to write.
    if (Capacity() == 0) {
        if (!saidDropped_) {
            saidDropped_ = true;
            ConsolePrintf(&g_Console, "A spark pool without MaxSparks drops its sparks");
        }
        return;
    }
    // 2. The ring keeps what culling and retirement need.
    const float now = order_.Clock();
    qzFastSpark& spark = ring_[static_cast<size_t>(order_.Tail())];
    spark.position = description.position;
    spark.velocity = description.velocity;
    spark.acceleration = description.acceleration;
    spark.spawnTime = now;
    spark.trail = kSparkTrail;
    spark.lifetime = description.lifetime;
    spark.halfWidth = description.halfWidth;
    // 3. The ribbon's twenty vertices.
    LockSparks(1);
    // A single spark never splits: with the tail inside the ring, the first run holds it.
    auto* out = static_cast<qzFastSparkVertex*>(firstCount_ != 0 ? firstPart_ : secondPart_);
    if (out != nullptr) {
        for (int32_t k = 0; k < kSparkPoints; ++k) {
            // t runs from 0 to 1 along the ribbon. Point 0 gets a start time kSparkTrail in the
            // past, so it is older than the rest and lies furthest along the path; the last point
            // starts now.
            const float t = static_cast<float>(k) / static_cast<float>(kSparkPoints - 1);
            const float behind = (1.0f - t) * kSparkTrail;
            for (int32_t side = 0; side < 2; ++side) {
                qzFastSparkVertex& v = out[2 * k + side];
                // All the vertices share one start position. Different start times spread them
                // along the path, and the signed half width tells the two sides apart.
                v.position = description.position;
                std::copy(description.colour0, description.colour0 + 4, v.colour0);
                std::copy(description.colour1, description.colour1 + 4, v.colour1);
                v.side = static_cast<float>(side);
                // Eases from 0 to 1 with a flat slope at both ends: t = 1/3 gives 0.25 and t = 0.5
                // gives 0.5.
                v.along = 0.5f - 0.5f * std::cos(kPi * t);
                v.acceleration = description.acceleration;
                v.velocity = description.velocity;
                v.start = now - behind;
                v.fadeStart = description.fadeStart;
                v.fadeSpeed = description.fadeSpeed;
                v.lifetime = description.lifetime - behind;
                v.offset[0] = side == 0 ? -description.halfWidth : description.halfWidth;
                v.offset[1] = v.offset[2] = 0.0f;
            }
        }
        vertexBuffer_->Unlock();
    }
    // 4. On round the ring; a full ring drops its oldest.
    order_.Advance();
}

// The callback returns the clock time at which a slot's spark ends: spawned at 3 with a lifetime
// of 2, it ends at 5.
void qzFastSparks::Update(float dt) {
    order_.Age(dt, [this](int32_t slot) {
        const qzFastSpark& oldest = ring_[static_cast<size_t>(slot)];
        return oldest.spawnTime + oldest.lifetime;
    });
}

void qzFastSparks::OnDeviceLost(qzVideo*) {}

// The indices are written again because nothing else refills them. The live sparks are dropped,
// since the ring keeps no colours or fades from which to rebuild their vertices.
void qzFastSparks::OnDeviceReset(qzVideo*) {
    FillIndices();
    order_.Clear();
}

// Covers the path from the spark's age to that age plus the trail, because the ribbon's points are
// up to one trail older than the spark.
qzBox qzFastSparks::GetBounds(int32_t slot) const {
    const qzFastSpark& spark = ring_[static_cast<size_t>(slot)];
    const float age = order_.Clock() - spark.spawnTime;
    const float end = age + spark.trail;
    qzVector3 low = spark.PositionAt(age);
    qzVector3 high = low;
    GrowBox(low, high, spark.PositionAt(end));
    // Where the path turns back on an axis inside the trail's window, the apex lies beyond both
    // ends.
    const float velocity[3] = {spark.velocity.x, spark.velocity.y, spark.velocity.z};
    const float acceleration[3] = {spark.acceleration.x, spark.acceleration.y,
                                   spark.acceleration.z};
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Without acceleration the axis moves in a straight line, so its extremes are at the two
        // ends; the test also avoids a division by zero.
        if (acceleration[axis] != 0.0f) {
            // The time at which velocity reaches zero. Velocity 4 and acceleration -2 turn at 2:
            // in a window from 1.9 to 2.1 both ends lie at 3.99, while the apex lies at 4.
            const float turn = -velocity[axis] / acceleration[axis];
            if (age < turn && turn < end) {
                GrowBox(low, high, spark.PositionAt(turn));
            }
        }
    }
    const qzVector3 margin{spark.halfWidth, spark.halfWidth, spark.halfWidth};
    return {(low + high) * 0.5f, high - low + margin};
}

// Without a camera nothing is culled.
bool qzFastSparks::Visible(int32_t slot, const qzRender& message) const {
    return message.camera == nullptr || message.camera->frustum.IntersectsBox(GetBounds(slot));
}

void qzFastSparks::Render(qzRender* message) {
    // 1. Does this pass draw the shader?
    if (!shader_ || !ShaderDrawsInPass(*shader_, *message)) {
        return;
    }
    // 2, 3. The first visible spark from the head, the end after the last visible one.
    const qzRingSpan span =
        order_.VisibleSpan([&](int32_t slot) { return Visible(slot, *message); });
    qzVideo* video = CurrentVideoDevice();
    if (span.first == span.end || video == nullptr || !vertexBuffer_ || !indexBuffer_) {
        return;
    }
    // 4, 5. One draw, two where the range wraps the ring's end.
    video->SetStreamSource(0, vertexBuffer_.get());
    video->SetIndexBuffer(indexBuffer_.get());
    video->SetVertexFormat(format_.get());
    // The clock is what moves the sparks on screen, as their vertices stay unchanged between
    // frames.
    SetValue(timeId_, order_.Clock());
    video->SetShader(shader_.get(), message->pass,
                     static_cast<uint32_t>(message->techniqueOverride));
    // The span is drawn whole, including any hidden sparks between the first and last visible
    // ones. With capacity 100, a span from 97 to 4 wraps: 3 slots from 97, then 4 from 0.
    if (span.end > span.first) {
        DrawSlots(video, span.first, span.end - span.first);
    } else {
        DrawSlots(video, span.first, Capacity() - span.first);
        DrawSlots(video, 0, span.end);
    }
}

// A wrapped span that stops exactly at the ring's end has an end of 0, so its second call arrives
// with no slots and draws nothing.
void qzFastSparks::DrawSlots(qzVideo* video, int32_t first, int32_t count) {
    if (count <= 0) {
        return;
    }
    video->DrawIndexed({kSparkIndices * first, kSparkIndices * count},
                       {kSparkVertices * first, kSparkVertices * count}, kPrimitiveTriangles);
}
