/*
 * Draws car shadows as textured volumes, one draw call for each group of cars that share a shader
 * effect and a texture. UpdateCarShadow only queues: it picks the batch and works out the matrix
 * that projects the texture from above. Render, in the draw pass of a player's camera, writes a
 * box per queued shadow into a ring of dynamic vertices and draws the batches through a fixed
 * index buffer. It then empties the queue, so a shadow has to be handed in again for the next
 * draw.
 */
#include "effects/world/car_shadow.h"

#include "effects/world/decal_car_shadow.h"
#include "foundation/math/matrix3.h"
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
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kRingVertices = qzCarShadow::kMaxBoxes * qzCarShadow::kBoxVertices;
constexpr int32_t kIndexCount = qzCarShadow::kMaxBoxes * qzCarShadow::kBoxIndices;
constexpr float kMinimumHeight = 0.001f;

// The top, then the four sides, of box k's eight vertices (top corners 0-3, the corners 1000
// below them 4-7); a box has no bottom.
constexpr uint16_t kBoxTriangles[qzCarShadow::kBoxIndices] = {
    0, 2, 1, 0, 3, 2, 0, 5, 4, 0, 1, 5, 1, 6, 5, 1, 2, 6, 2, 7, 6, 2, 3, 7, 3, 4, 7, 3, 0, 4};

class qzCarShadowFactory : public qzCarShadowMaker {
public:
    qzEntity* MakeCarShadow(qzLevelMLP* level) override { return new qzCarShadow(level); }
    qzEntity* MakeProjectedCarShadow(qzLevelMLP*) override { return new qzProjectedCarShadow; }
    qzEntity* MakeDecalCarShadow(qzLevelMLP* level) override { return new qzDecalCarShadow(level); }
};

// Cars load their textures each through a handle of their own: handles on one device texture
// are one texture.
bool SameTexture(qzTexture* a, qzTexture* b) {
    // Two different handles that both lack a device texture do not count as equal, since their
    // null natives say nothing about the image.
    return a == b || (a != nullptr && b != nullptr && a->GetNative() != nullptr &&
                      a->GetNative() == b->GetNative());
}

// Rows lie four floats apart in m, so column 2 is made of elements 2, 6 and 10.
qzVector3 Column(const qzMatrix3& r, int column) {
    return {r.m[column], r.m[4 + column], r.m[8 + column]};
}

}  // namespace

qzMatrix CarShadowTextureMatrix(const qzVector3& position, const qzQuaternion& orientation,
                                float width, float length, float textureWidth,
                                float textureHeight) {
    const qzMatrix3 rotation = Matrix3FromQuaternion(orientation);
    const qzVector3 zAxis = Column(rotation, 2);
    // The camera looks straight down, its image's up along the car.
    const qzMatrix3 look = Matrix3FromForwardUpKeepForward({0.0f, 1.0f, 0.0f}, -zAxis);
    // The car's tilt without its heading gives the length the camera sees.
    qzVector3 heading{zAxis.x, 0.0f, zAxis.z};
    // A car standing on its nose or tail has no horizontal heading, and a zero vector cannot be
    // normalized, so a fixed direction takes its place.
    heading = Vector3LengthSquared(heading) > 0.0f ? Vector3Normalized(heading)
                                                   : qzVector3{0.0f, 0.0f, -1.0f};
    const qzMatrix3 tilt = Matrix3Multiply(rotation, Matrix3Transpose(Matrix3FromForward(heading)));
    // For a level car both rotations turn about the vertical, which leaves y alone, and the height
    // equals the length. On an overturned car the result can be negative.
    float height = Vector3Rotate({width, length, 0.0f}, tilt).y;
    // An orthographic projection scales by the inverse of its height, so the height must not reach
    // zero. The sign is kept: 0.0002 becomes 0.001 and -0.0002 becomes -0.001.
    if (std::fabs(height) < kMinimumHeight) {
        height = height < 0.0f ? -kMinimumHeight : kMinimumHeight;
    }

    qzCamera camera;
    camera.SetOrthographic(true);
    camera.orthoWidth = width;
    camera.orthoHeight = height;
    camera.SetAspectRatio(1.0f);
    camera.SetNearPlane(0.0f);
    // The same depth by which Render lowers the bottom corners of a box, so the projection and the
    // drawn volume share one range.
    camera.SetFarPlane(qzCarShadow::kDepth);
    camera.SetPosition(position);
    camera.orientation = QuaternionConjugate(QuaternionFromMatrix3(look));
    camera.Update();

    // The 0.5 terms bring clip coordinates from [-1, 1] to [0, 1], with v turned over because it
    // runs down the image; the rest is a shift of half a texel. A width of 256 gives u = 0.5 + 0.5
    // / 256, about 0.50195. A size of 0, as without a texture, leaves the shift out rather than
    // divide by zero.
    const float u = 0.5f + (textureWidth > 0.0f ? 0.5f / textureWidth : 0.0f);
    const float v = 0.5f + (textureHeight > 0.0f ? 0.5f / textureHeight : 0.0f);
    const qzMatrix toTexture{0.5f, 0, 0, u, 0, -0.5f, 0, v, 0, 0, 1, 0, 0, 0, 0, 1};
    return MatrixMultiply(MatrixMultiply(camera.view, camera.projection), toTexture);
}

qzCarShadow::qzCarShadow(qzLevelMLP* level) : level_(level) {
    if (level_ != nullptr) {
        variables_.SetParent(level_->sceneVariables);
    }
    shadowId_ = variables_.Declare(u"Shadow", kShaderVarObject, true, false);
    qzVideo* video = CurrentVideoDevice();
    // Without a device the buffers stay null. Shadows can still be queued, and Render drops them.
    if (video == nullptr) {
        return;
    }
    ring_ = std::make_unique<qzDynamicBuffer>(
        video->CreateVertexBuffer(kVertexSize, kRingVertices, true, true), kRingVertices);
    indices_.reset(video->CreateIndexBuffer(kIndexCount, kRingVertices, false, true));
    if (indices_) {
        if (auto* out = static_cast<uint16_t*>(indices_->Lock({0, kIndexCount}, 0))) {
            for (int32_t box = 0; box < kMaxBoxes; ++box) {
                for (int32_t i = 0; i < kBoxIndices; ++i) {
                    // Each box has eight vertices of its own, so the table's entry 5 becomes 2 * 8
                    // + 5 = 21 for box 2. The indices are 16 bits wide, which limits kRingVertices
                    // to 65536.
                    out[box * kBoxIndices + i] =
                        static_cast<uint16_t>(box * kBoxVertices + kBoxTriangles[i]);
                }
            }
            indices_->Unlock();
        }
    }
    // Position takes 12 bytes, colour 16 and the texture matrix four sets of 16, 92 in all. Render
    // copies to the same offsets 12 and 28, so this table, those copies and kVertexSize have to
    // change together.
    const qzVertexElement elements[6] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                         {0, 12, kDeclFloat4, 0, kDeclUsageColour, 0},
                                         {0, 28, kDeclFloat4, 0, kDeclUsageTexCoord, 0},
                                         {0, 44, kDeclFloat4, 0, kDeclUsageTexCoord, 1},
                                         {0, 60, kDeclFloat4, 0, kDeclUsageTexCoord, 2},
                                         {0, 76, kDeclFloat4, 0, kDeclUsageTexCoord, 3}};
    format_.reset(video->CreateVertexFormat(elements, 6));
}

qzCarShadow::~qzCarShadow() = default;

void qzCarShadow::OnGameReset(int32_t*) {
    DestroyViaEntity();
}

void qzCarShadow::UpdateCarShadow(const qzVector3& position, const qzQuaternion& orientation,
                                  float width, float length, qzShaderInstance* shader,
                                  qzTexture* texture, const float colour[4]) {
    if (shader != nullptr) {
        shader->SetParent(&variables_);  // so that "Shadow" reaches the shader
    }
    // A batch is drawn with the shader and texture of its first shadow, so only shadows that match
    // in both may join it. Three cars of which two match make two batches.
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const qzCarShadowEntry& e) {
        const bool sameEffect = e.shader == shader || (e.shader != nullptr && shader != nullptr &&
                                                       e.shader->SameEffect(*shader));
        return sameEffect && SameTexture(e.texture, texture);
    });
    if (entry == entries_.end()) {
        entries_.push_back({shader, texture, {}, 0, 0});
        entry = entries_.end() - 1;
    }
    qzCarShadowInstance& instance = entry->instances.emplace_back();
    instance.position[0] = position.x;
    instance.position[1] = position.y;
    instance.position[2] = position.z;
    instance.orientation[0] = orientation.x;
    instance.orientation[1] = orientation.y;
    instance.orientation[2] = orientation.z;
    instance.orientation[3] = orientation.w;
    instance.width = width;
    instance.length = length;
    // Copies the full size of the instance's array, so the caller's array has to be at least as
    // long.
    std::memcpy(instance.colour, colour, sizeof(instance.colour));
    const float textureWidth = texture != nullptr ? texture->GetUsedWidth() : 0.0f;
    const float textureHeight = texture != nullptr ? texture->GetUsedHeight() : 0.0f;
    const qzMatrix matrix =
        CarShadowTextureMatrix(position, orientation, width, length, textureWidth, textureHeight);
    std::memcpy(instance.textureMatrix, matrix.m, sizeof(instance.textureMatrix));
}

bool qzCarShadow::IsPlayerCamera(const qzCamera* camera) const {
    if (level_ == nullptr || camera == nullptr) {
        return false;
    }
    // Cameras are compared by address, so a copy of a player's camera is not recognized.
    return std::any_of(level_->players.begin(), level_->players.end(),
                       [camera](const qzLevelMLP::Player& p) { return p.camera == camera; });
}

void qzCarShadow::Render(qzRender* message) {
    if (message->pass != kDrawPass || message->techniqueOverride != 0 ||
        !IsPlayerCamera(message->camera)) {
        return;
    }
    int32_t total = 0;
    for (qzCarShadowEntry& entry : entries_) {
        // Gives each batch its range of boxes and cuts off what exceeds the limit. If kMaxBoxes
        // were 10, batches of 6, 3 and 4 shadows would get firstBox 0, 6 and 9 and boxCount 6, 3
        // and 1; a further batch would get none, because the clamp turns a negative remainder into
        // 0.
        entry.firstBox = std::min(total, kMaxBoxes);
        const int32_t count = static_cast<int32_t>(entry.instances.size());
        entry.boxCount = std::clamp(kMaxBoxes - total, 0, count);
        total += count;
    }
    const int32_t boxes = std::min(total, kMaxBoxes);
    if (boxes == 0) {
        return;
    }
    qzVideo* video = CurrentVideoDevice();
    uint8_t* out = nullptr;
    if (video != nullptr && ring_ && ring_->vertices != nullptr && indices_) {
        out = static_cast<uint8_t*>(ring_->LockNext(kBoxVertices * boxes));
    }
    if (out == nullptr) {
        // Dropping the queue keeps these shadows from piling up and from appearing later at
        // outdated positions.
        entries_.clear();
        return;
    }
    const int32_t first = ring_->offset;
    int32_t written = 0;
    for (qzCarShadowEntry& entry : entries_) {
        for (int32_t i = 0; i < entry.boxCount; ++i) {
            const qzCarShadowInstance& instance = entry.instances[static_cast<size_t>(i)];
            const qzMatrix3 rotation =
                Matrix3FromQuaternion({instance.orientation[0], instance.orientation[1],
                                       instance.orientation[2], instance.orientation[3]});
            // These are half extents, and 1 / 1.8 is more than a half, so the box is about 11%
            // larger than the given size: a length of 4.5 gives 2.5 to each side, 5 in all.
            const qzVector3 a = Column(rotation, 2) * (instance.length / 1.8f);
            const qzVector3 b = Column(rotation, 0) * (instance.width / 1.8f);
            const qzVector3 p{instance.position[0], instance.position[1], instance.position[2]};
            // The corners go round the rim in order, as the side triangles in kBoxTriangles
            // expect.
            const qzVector3 top[4] = {p - a - b, p - a + b, p + a + b, p + a - b};
            for (int32_t corner = 0; corner < kBoxVertices; ++corner) {
                qzVector3 point = top[corner % 4];
                if (corner >= 4) {
                    // Lowered along the world's vertical and not the car's, so the sides stay
                    // upright when the car leans.
                    point.y -= kDepth;
                }
                uint8_t* vertex = out + static_cast<size_t>(kVertexSize) *
                                            static_cast<size_t>(written * kBoxVertices + corner);
                const float xyz[3] = {point.x, point.y, point.z};
                std::memcpy(vertex, xyz, sizeof(xyz));
                std::memcpy(vertex + 12, instance.colour, sizeof(instance.colour));
                std::memcpy(vertex + 28, instance.textureMatrix, sizeof(instance.textureMatrix));
            }
            // Counts on across batches in the order in which firstBox was assigned, so each
            // batch's boxes lie where its draw call looks for them.
            ++written;
        }
        entry.instances.clear();
    }
    ring_->Unlock();
    ring_->start = first;
    // The index buffer counts from box 0, so the base has to point at the place in the ring where
    // this write began.
    ring_->SetBase(first);
    // Moves past the vertices just written, so that the next write does not start on top of them.
    ring_->offset += kBoxVertices * boxes;

    for (qzCarShadowEntry& entry : entries_) {
        if (entry.boxCount == 0 || entry.shader == nullptr) {
            continue;
        }
        // One variable serves all batches, so it is set again ahead of each draw.
        variables_.SetPointer(shadowId_, entry.texture);
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, ring_->vertices);
        video->SetIndexBuffer(indices_.get());
        video->SetShader(entry.shader, 0, 0);
        // Indices first, then the vertices they touch, both counted from the first box of this
        // write. A batch with firstBox 6 and boxCount 3 draws 90 indices from 180 on, over
        // vertices 48 to 71.
        video->DrawIndexed({kBoxIndices * entry.firstBox, kBoxIndices * entry.boxCount},
                           {kBoxVertices * entry.firstBox, kBoxVertices * entry.boxCount},
                           kPrimitiveTriangles);
    }
    entries_.clear();
}

void RegisterCarShadow() {
    // Static because the maker is installed by address and has to outlive this call.
    static qzCarShadowFactory factory;
    SetCarShadowMaker(&factory);
}
