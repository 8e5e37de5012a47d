/*
 * Gathers the static-world triangles under a box and keeps a drawable copy of them per decal.
 * AddDecal poses the box and collides it; OnTriangleContact filters what it meets into touched_,
 * which AddDecal then writes to the vertex buffer and describes in a record. Update only sums
 * time, and Render spends that sum on the lives and draws the ranges. Init must come before
 * AddDecal, and SetShader before BindTexture, which binds whatever texture is held then. Two rings
 * are kept in step: EndOverwritten retires records whose vertices are about to be replaced.
 */
#include "effects/decals/wii_decal_renderer.h"

#include "foundation/console.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/tri_mesh.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>

namespace {

constexpr uint32_t kAddressClamp = 3;

// Offsets 0, 12 and 16 follow the fields of qzDecalVertex; the two must change together.
const qzVertexElement kDecalElements[3] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                           {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
                                           {0, 16, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};

}  // namespace

qzWiiDecalRenderer::qzWiiDecalRenderer() {
    box_.owner = this;
    box_.flags |= kBoxFlags;
    box_.SetCategoryBits(kCategoryBits);
    box_.SetCollideBits(kCollideBits);
    if (qzVideo* video = CurrentVideoDevice()) {
        format_.reset(video->CreateVertexFormat(kDecalElements, 3));
    }
}

qzWiiDecalRenderer::~qzWiiDecalRenderer() {
    touched_.clear();
    records_.clear();
    vertexBuffer_.reset();
    // The shader refers to the embedded set as its parent and to the texture: it goes first.
    shader_.reset();
    texture_.reset();
    format_.reset();
}

void qzWiiDecalRenderer::Init(int32_t count) {
    if (count > kMaxCapacity) {
        ConsolePrintf(&g_Console, "A decal pool of %d is cut to %d decals", count, kMaxCapacity);
        count = kMaxCapacity;
    }
    // A negative count would become a huge size in the cast below.
    count = std::max(count, 0);
    records_.assign(static_cast<size_t>(count), qzDecalRecord{});
    head_ = tail_ = writePosition_ = 0;
    vertexBuffer_.reset();
    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr && count > 0) {
        vertexBuffer_.reset(video->CreateVertexBuffer(static_cast<int32_t>(sizeof(qzDecalVertex)),
                                                      kVerticesPerDecal * count, false, true));
    }
}

void qzWiiDecalRenderer::SetTexture(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    // The shader instance was given a raw pointer, so it is cleared before reset destroys the old
    // texture.
    if (decalTextureId_ != 0 && shader_) {
        shader_->SetPointer(decalTextureId_, nullptr);
    }
    texture_.reset(video->LoadTexture(name));
    if (texture_) {
        texture_->SetAddressU(kAddressClamp);
        texture_->SetAddressV(kAddressClamp);
    }
    if (decalTextureId_ != 0 && shader_) {
        shader_->SetPointer(decalTextureId_, texture_.get());
    }
}

void qzWiiDecalRenderer::SetShader(const qzSharedString& name) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    // The id came from the previous instance; at 0, SetTexture leaves the new shader alone until
    // BindTexture declares the variable again.
    decalTextureId_ = 0;
    shader_.reset(video->LoadShader(name, qzPropertyList()));
    if (shader_) {
        shader_->SetParent(&variables_);
    }
}

bool qzWiiDecalRenderer::BindTexture() {
    if (!shader_) {
        return false;
    }
    decalTextureId_ = shader_->Declare(u"DecalTexture", kShaderVarObject, true, false);
    shader_->SetPointer(decalTextureId_, texture_.get());
    return true;
}

qzGeometry* qzWiiDecalRenderer::StaticWorld() const {
    const auto* owner = dynamic_cast<const qzCameraOwner*>(level_);
    return owner != nullptr ? owner->StaticWorld() : nullptr;
}

void qzWiiDecalRenderer::EndOverwritten(int32_t first, int32_t count) {
    const int32_t capacity = Capacity();
    for (int32_t n = head_; n < tail_; ++n) {
        qzDecalRecord& record = records_[static_cast<size_t>(n % capacity)];
        // Both ranges are half open, so neighbours do not clash. With first 100 and count 6, a
        // record at 94 to 99 survives and one at 103 to 108 ends.
        if (record.active != 0 && record.firstVertex < first + count &&
            first < record.firstVertex + record.vertexCount) {
            record.active = 0;
        }
    }
}

int32_t qzWiiDecalRenderer::AddDecal(const qzVector3& position, const qzVector3& normal,
                                     const qzVector3& size, float roll, const float*, const float*,
                                     float life) {
    const int32_t capacity = Capacity();
    if (capacity == 0) {
        if (!saidDropped_) {
            saidDropped_ = true;
            ConsolePrintf(&g_Console, "A decal pool without Count drops its decals");
        }
        return -1;
    }
    // 1. The box's half extents.
    const qzVector3 halfExtents{size.x * 0.5f, size.y * 0.5f, size.z * 10.0f};
    touched_.clear();
    qzGeometry* world = StaticWorld();
    if (world == nullptr) {
        return -1;
    }

    // 2. The decal's frame: its Z along the normal, turned by the roll about it.
    qzMatrix transform = MatrixFromMatrix3Position(Matrix3FromForward(normal), kZeroVector3);
    MatrixRotateLocalAxis(transform, {0.0f, 0.0f, 1.0f}, roll);
    transform.m[3] = position.x;
    transform.m[7] = position.y;
    transform.m[11] = position.z;

    // 3. The world's triangles in the box arrive through OnTriangleContact.
    box_.SetTransform(transform);
    box_.SetHalfExtents(halfExtents);
    // OnTriangleContact compares against this during CollideWith, so it must be set first.
    decalNormal_ = normal;
    box_.CollideWith(world);

    // 4, 5. Nothing taken, no decal; else the vertex ring starts again where it would end.
    const int32_t vertexCapacity = VertexCapacity();
    // Whole triangles only: a pool of one record has 8 vertices, which hold 2 triangles and leave
    // 2 vertices spare.
    const int32_t triangles = std::min(static_cast<int32_t>(touched_.size()), vertexCapacity / 3);
    if (triangles == 0) {
        return -1;
    }
    const int32_t vertexCount = 3 * triangles;
    // Reaching the end exactly also wraps. With 512 vertices, 6 more from 506 make 512 and go to
    // 0, while from 505 they stay. A decal filling the entire buffer starts at 0 and still fits.
    if (writePosition_ + vertexCount >= vertexCapacity) {
        writePosition_ = 0;
    }
    // Runs before the new record joins the ring, or it would end the new decal too.
    EndOverwritten(writePosition_, vertexCount);

    // 6. Projection into the decal's square.
    qzMatrix projection = MatrixInverseRigid(transform);
    // Scaling brings the box to -0.5 to 0.5 on each axis. For a width of 6, a vertex 3 units from
    // the centre along X gives 0.5, hence a U of 1 once 0.5 is added.
    projection.PreScale({1.0f / size.x, 1.0f / size.y, 1.0f / (20.0f * size.z)});

    // 7. The record.
    const int32_t index = tail_ % capacity;
    qzDecalRecord& record = records_[static_cast<size_t>(index)];
    record.position = position;
    record.halfExtents = halfExtents;
    record.firstVertex = writePosition_;
    record.vertexCount = vertexCount;
    record.active = 1;
    record.life = life;
    record.bounds = TransformBox({kZeroVector3, halfExtents}, transform);

    // 8. The vertices, lifted along the normal.
    auto* out =
        vertexBuffer_
            ? static_cast<qzDecalVertex*>(vertexBuffer_->Lock({writePosition_, vertexCount}, 0))
            : nullptr;
    if (out != nullptr) {
        const qzVector3 lift = normal * kLift;
        for (int32_t t = 0; t < triangles; ++t) {
            const qzDecalTriangle& triangle = touched_[static_cast<size_t>(t)];
            // All four bytes take the same shade, so 128 becomes 0x80808080 and channel order does
            // not matter.
            const uint32_t c = triangle.colour[0];
            const uint32_t colour = c | c << 8 | c << 16 | c << 24;
            for (int32_t corner = 0; corner < 3; ++corner) {
                const qzVector3& v = triangle.vertices[corner];
                const qzVector3 q = projection.TransformPoint(v);
                const qzVector3 p = v + lift;
                qzDecalVertex& vertex = out[3 * t + corner];
                vertex.position[0] = p.x;
                vertex.position[1] = p.y;
                vertex.position[2] = p.z;
                vertex.colour = colour;
                vertex.uv[0] = q.x + 0.5f;
                vertex.uv[1] = q.y + 0.5f;
            }
        }
        vertexBuffer_->Unlock();
    }

    // 9. On round both rings; a full record ring has just reused its oldest.
    writePosition_ += vertexCount;
    ++tail_;
    // With 64 records, the 65th decal makes tail_ 65 and moves head_ to 1; the record 0 it took
    // was the oldest one's.
    if (tail_ - head_ > capacity) {
        head_ = tail_ - capacity;
    }
    return index;
}

void qzWiiDecalRenderer::OnTriangleContact(qzTriangleContactInfo* contact) {
    if (contact->geometry != &box_) {
        return;
    }
    // The box only gathers triangles; it never makes a contact.
    contact->keep = 0;
    auto* mesh = dynamic_cast<qzTriMeshGeometry*>(contact->otherGeometry);
    qzDecalTriangle triangle;
    if (mesh == nullptr || !mesh->GetTriangle(contact->triangle, triangle.vertices[0],
                                              triangle.vertices[1], triangle.vertices[2])) {
        return;
    }
    // The winding of the vertices decides which side the triangle faces. One without area gives a
    // dot product of 0 or not a number, fails the test below and is dropped.
    qzVector3 facing = Vector3Cross(triangle.vertices[1] - triangle.vertices[0],
                                    triangle.vertices[2] - triangle.vertices[0]);
    facing = facing * FastInverseSqrt(Vector3LengthSquared(facing));
    const float f = Vector3Dot(facing, decalNormal_);
    if (f > 0.0f && facing.y > kMinimumUp) {
        // The cap keeps a dot product rounded above 1 from overflowing the byte; 0.5 gives 127.
        const auto shade = static_cast<uint8_t>(static_cast<int32_t>(std::min(f, 1.0f) * 255.0f));
        std::fill(std::begin(triangle.colour), std::end(triangle.colour), shade);
        touched_.push_back(triangle);
    }
}

void qzWiiDecalRenderer::Update(float dt) {
    accumulatedTime_ += dt;
}

void qzWiiDecalRenderer::Reset() {
    writePosition_ = 0;
    // The records stay marked active, but an empty head-to-tail range hides them from Render and
    // EndOverwritten.
    head_ = tail_ = 0;
    accumulatedTime_ = 0.0f;
}

void qzWiiDecalRenderer::Render(qzRender* message) {
    // 1. Does this pass draw the shader?
    if (!shader_) {
        return;
    }
    const uint32_t technique = message->techniqueOverride != 0
                                   ? static_cast<uint32_t>(message->techniqueOverride)
                                   : shader_->GetStyleId();
    // Leaving here keeps accumulatedTime_, so lives shrink only in a pass that matches. When
    // several match between two updates, the first takes the time and the others subtract 0.
    if ((shader_->GetPassMask(technique) & message->passMask) == 0) {
        return;
    }
    // 2. The buffer and the shader.
    qzVideo* video = CurrentVideoDevice();
    const int32_t capacity = Capacity();
    const bool canDraw = video != nullptr && vertexBuffer_ != nullptr;
    if (canDraw && head_ != tail_) {
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, vertexBuffer_.get());
        video->SetIndexBuffer(nullptr);
        video->SetShader(shader_.get(), message->pass,
                         static_cast<uint32_t>(message->techniqueOverride));
    }
    // 3. Every live decal ages; those left in view are drawn.
    for (int32_t n = head_; n < tail_; ++n) {
        qzDecalRecord& record = records_[static_cast<size_t>(n % capacity)];
        // head_ is not moved past ended decals; their slots are skipped until the ring comes round
        // to them.
        if (record.active == 0) {
            continue;
        }
        record.life -= accumulatedTime_;
        if (record.life <= 0.0f) {
            record.active = 0;
        } else if (canDraw && (message->camera == nullptr ||
                               message->camera->frustum.IntersectsBox(record.bounds))) {
            video->Draw({record.firstVertex, record.vertexCount}, kPrimitiveTriangles);
        }
    }
    // 4. The next draw ages by what comes after this one.
    accumulatedTime_ = 0.0f;
}
