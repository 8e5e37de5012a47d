/*
 * Simulates and draws rain in a box that travels with the camera. Updates only add up time; the
 * draw turns that time into a fall distance, moves and tests the drops, and copies the visible
 * ones as quads into a ring vertex buffer. Init has to come before the first draw, and the
 * settings before Init where the drop count depends on them. The vertex layout chosen in Init
 * decides through the stride how the draw writes each vertex.
 */
#include "world/environment/rain.h"

#include "foundation/math/random.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

namespace {

// The box round the camera: 200 to each side, 500 below and 100 above.
constexpr float kHalfWidth = 200.0f;
constexpr float kBelow = 500.0f;
constexpr float kAbove = 100.0f;

// Shifts by one box length at most, so a drop keeps its place relative to the others when it
// re-enters on the far side. With the camera at height 0, a drop that falls to -506 comes back at
// -506 + 600 = 94. A value more than one length outside needs further calls to get back in.
float Wrap(float value, float low, float high) {
    if (value < low) {
        return value + (high - low);
    }
    if (value > high) {
        return value - (high - low);
    }
    return value;
}

}  // namespace

// The store gets its full size once, whatever the density; the drop count set in Init decides how
// much of it is used. The rain's variables hang below the scene's, and Init hangs the effect below
// the rain's.
qzFastWeather::qzFastWeather(qzLevelMLP* owner, qzShaderVarSet* sceneVariables)
    : owner_(owner), sceneVariables_(sceneVariables), drops_(kMaxDrops) {
    variables_.SetParent(sceneVariables);
}

// Members go in reverse order of declaration, so the effect is destroyed before the texture and
// the variable set it points to.
qzFastWeather::~qzFastWeather() = default;

void qzFastWeather::Init(const qzSharedString& textureName, const qzSharedString& shaderName) {
    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr) {
        // Both capabilities are needed for the float colour. The offsets follow from the sizes: 12
        // + 16 + 8 = 36 bytes with four floats, 12 + 4 + 8 = 24 with four bytes. OnRender writes
        // by these same offsets, so change both together.
        const bool hardware =
            (video->caps & kCapsVertexShaders) != 0 && (video->caps & kCapsHardwareTransform) != 0;
        const qzVertexElement elements[3] = {
            {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
            {0, 12, static_cast<uint8_t>(hardware ? kDeclFloat4 : kDeclColour), 0, kDeclUsageColour,
             0},
            {0, static_cast<uint16_t>(hardware ? 28 : 16), kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
        stride_ = hardware ? 36 : 24;
        format_.reset(video->CreateVertexFormat(elements, 3));
        ring_ = std::make_unique<qzDynamicBuffer>(
            video->CreateVertexBuffer(stride_, kRingVertices, true, true), kRingVertices);
        const int32_t indexCount = kMaxWrittenDrops * 6;
        indices_.reset(video->CreateIndexBuffer(indexCount, kRingVertices, false, true));
        if (indices_) {
            if (auto* out = static_cast<uint16_t*>(indices_->Lock({0, indexCount}, 0))) {
                for (int32_t q = 0; q < kMaxWrittenDrops; ++q) {
                    // The last quad uses vertices 65532 to 65535, which just fits 16 bits; a
                    // larger kMaxWrittenDrops would wrap here.
                    const uint16_t first = static_cast<uint16_t>(4 * q);
                    // Two triangles, 0 2 1 and 1 2 3, that share the edge between corners 1 and 2.
                    // The order relies on the corner numbering in OnRender.
                    const uint16_t pattern[6] = {first,
                                                 static_cast<uint16_t>(first + 2),
                                                 static_cast<uint16_t>(first + 1),
                                                 static_cast<uint16_t>(first + 1),
                                                 static_cast<uint16_t>(first + 2),
                                                 static_cast<uint16_t>(first + 3)};
                    std::memcpy(out + 6 * q, pattern, sizeof(pattern));
                }
                indices_->Unlock();
            }
        }
        texture_.reset(video->LoadTexture(textureName));
        shader_.reset(video->CreateShaderInstance(shaderName, qzPropertyList()));
        if (shader_) {
            shader_->SetParent(&variables_);
            shader_->SetPointer(shader_->Declare(u"Tex0", kShaderVarObject, false, false),
                                texture_.get());
            viewId_ = shader_->Declare(u"View", kShaderVarMatrix, true, true);
        }
    }
    if (sceneVariables_ != nullptr) {
        worldId_ = sceneVariables_->Declare(u"World", kShaderVarMatrix, false, true);
    }
    // Truncated, and no more than the store holds.
    const float wanted = density > 0.0f ? density : 0.0f;
    // Compared as a float before the cast, so a huge density cannot overflow the integer. A
    // density of 15000.7 gives 15000 drops, and zero or less gives none.
    dropCount_ = wanted >= static_cast<float>(kMaxDrops) ? kMaxDrops : static_cast<int32_t>(wanted);
    firstDrop_ = 0;
    writtenCount_ = 0;
    visibleCount_ = 0;
    placed_ = 0;
}

void qzFastWeather::OnGameReset(int32_t*) {
    DestroyViaEntity();
}

void qzFastWeather::OnUpdate(float* frameTime) {
    accumulatedTime_ += *frameTime;
}

// Fills the whole store, not just the drops in use. Heights reach 500 above the camera, and the
// MoveAndTest call that follows in the same draw brings those above 100 down by 600: with no step,
// 400 becomes -200.
void qzFastWeather::Scatter(const qzVector3& c) {
    for (qzRainDrop& drop : drops_) {
        drop.position.x = RandomFloat(c.x - kHalfWidth, c.x + kHalfWidth);
        drop.position.y = RandomFloat(c.y - kBelow, c.y + kBelow);
        drop.position.z = RandomFloat(c.z - kHalfWidth, c.z + kHalfWidth);
    }
    placed_ = 1;
}

// Leaves its result in each drop's visible flag as well as in the count; OnRender relies on both,
// the count to size the lock and the flags to pick the drops.
int32_t qzFastWeather::MoveAndTest(const qzVector3& c, float step, const float planes[6][4]) {
    int32_t visible = 0;
    for (int32_t i = firstDrop_; i < dropCount_; ++i) {
        qzRainDrop& drop = drops_[static_cast<size_t>(i)];
        qzVector3& p = drop.position;
        p.y += step;
        // The box is centred on the current camera position, so moving the camera also wraps
        // drops. When the camera goes from x = 0 to 50, the box spans -150 to 250 and a drop at
        // -180 reappears at 220.
        p.x = Wrap(p.x, c.x - kHalfWidth, c.x + kHalfWidth);
        p.y = Wrap(p.y, c.y - kBelow, c.y + kAbove);
        p.z = Wrap(p.z, c.z - kHalfWidth, c.z + kHalfWidth);
        drop.visible = 1;
        for (int plane = 0; plane < 6; ++plane) {
            const float* q = planes[plane];
            // The plane's d is subtracted here, whereas the reflection plane adds its d. Written
            // as a negated test, so a drop exactly on a plane, or with a NaN coordinate, counts as
            // outside.
            if (!(q[0] * p.x + q[1] * p.y + q[2] * p.z - q[3] > 0.0f)) {
                drop.visible = 0;
                break;
            }
        }
        visible += drop.visible;
    }
    return visible;
}

void qzFastWeather::OnRender(qzRender* message) {
    if (!shader_ || message->camera == nullptr) {
        return;
    }
    const uint32_t technique = message->techniqueOverride != 0
                                   ? static_cast<uint32_t>(message->techniqueOverride)
                                   : shader_->GetStyleId();
    // Leaving here keeps the gathered time, so a pass the effect does not draw in does not swallow
    // any fall.
    if ((shader_->GetPassMask(technique) & message->passMask) == 0) {
        return;
    }
    qzVideo* video = CurrentVideoDevice();
    const qzCamera& camera = *message->camera;
    velocity = wind + qzVector3{0.0f, -fallMagnitude, 0.0f};
    // Negative when falling: a magnitude of 1000 without wind over 0.016 seconds gives -16. The
    // time is then cleared, so a second draw before the next update moves nothing.
    step_ = velocity.y * accumulatedTime_;
    accumulatedTime_ = 0.0f;
    const qzVector3 c = camera.GetPosition();
    if (placed_ == 0) {
        Scatter(c);
    }
    float planes[6][4];
    for (int i = 0; i < 6; ++i) {
        const qzFrustumPlane& plane = camera.frustum.planes[i];
        planes[i][0] = plane.a;
        planes[i][1] = plane.b;
        planes[i][2] = plane.c;
        planes[i][3] = plane.d;
    }
    visibleCount_ = MoveAndTest(c, step_, planes);
    const qzMatrix& view = camera.view;

    writtenCount_ = 0;
    int32_t first = 0;
    const int32_t toWrite = std::min(visibleCount_, kMaxWrittenDrops);
    if (toWrite > 0 && ring_ && ring_->vertices != nullptr) {
        auto* out = static_cast<uint8_t*>(ring_->LockNext(4 * toWrite));
        // Read after the lock and before the offset advances, so it is the start of this batch.
        first = ring_->offset;
        if (out != nullptr) {
            for (int32_t i = firstDrop_; i < dropCount_ && writtenCount_ < toWrite; ++i) {
                const qzRainDrop& drop = drops_[static_cast<size_t>(i)];
                if (drop.visible == 0) {
                    continue;
                }
                const qzVector3 p = view.TransformPoint(drop.position);
                for (int j = 0; j < 4; ++j) {
                    // Corners 0 to 3 are (0,0), (0,1), (1,0) and (1,1) as across and up, the
                    // numbering the index pattern expects.
                    const float across = j >= 2 ? 1.0f : 0.0f;
                    const float up = (j % 2) != 0 ? 1.0f : 0.0f;
                    const float position[3] = {p.x + size[0] + across - 0.5f,
                                               p.y + size[1] + up - 0.5f, p.z};
                    uint8_t* vertex = out + static_cast<size_t>(stride_) *
                                                static_cast<size_t>(4 * writtenCount_ + j);
                    std::memcpy(vertex, position, 12);
                    const float corner[2] = {across, up};
                    if (stride_ == 36) {
                        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                        std::memcpy(vertex + 12, white, 16);
                        std::memcpy(vertex + 28, corner, 8);
                    } else {
                        // All bytes 255 is opaque white in any channel order.
                        std::memset(vertex + 12, 255, 4);
                        std::memcpy(vertex + 16, corner, 8);
                    }
                }
                ++writtenCount_;
            }
            ring_->Unlock();
        }
        // The static indices start from 0 for every batch, so the base has to carry where this one
        // begins in the ring.
        ring_->SetBase(first);
        ring_->offset += 4 * writtenCount_;
    }

    // The drops are in view space already: "View" keeps only the camera's translation.
    viewMatrix_ = view;
    // Only the upper 3 x 3 part is overwritten; the translation in the last row stays.
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            viewMatrix_.m[4 * r + col] = r == col ? 1.0f : 0.0f;
        }
    }
    shader_->SetMatrix(viewId_, viewMatrix_.m);
    if (video == nullptr || !ring_ || ring_->vertices == nullptr || !indices_) {
        return;
    }
    video->SetStreamSource(0, ring_->vertices);
    video->SetIndexBuffer(indices_.get());
    video->SetVertexFormat(format_.get());
    if (sceneVariables_ != nullptr) {
        sceneVariables_->SetMatrix(worldId_, kIdentityMatrix.m);
    }
    video->SetShader(shader_.get(), message->pass,
                     static_cast<uint32_t>(message->techniqueOverride));
    // Six indices and four vertices per drop: 100 written drops draw 600 indices over 400
    // vertices.
    video->DrawIndexed({0, 6 * writtenCount_}, {0, 4 * writtenCount_}, kPrimitiveTriangles);
}
