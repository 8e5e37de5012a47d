/*
 * Turns each car feed into ground triangles held in a vertex ring, then draws them in a later
 * render pass. A feed runs two collision queries against the static world, a ray and then a box;
 * their results come back through the contact handlers into members that the feed reads as soon as
 * each query returns. It appends one record per car, and Render consumes the records and empties
 * the list. The textures in the records are borrowed, so they must live until that pass. Feeds
 * share the triangle list and the ray's result, so each one resets them first.
 */
#include "effects/world/decal_car_shadow.h"

#include "foundation/math/scalar.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_world.h"
#include "model/physics/tri_mesh.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>

namespace {

constexpr float kQuarterTurn = 1.5707964f;

// The footprint's frame before the car's turn: its X across the car, its Y along it, its Z
// straight down (a downward look whose sideways axis falls back to (0, 0, -1), then a quarter
// turn about the downward axis).
qzMatrix FootprintBasis() {
    // Columns (0, 0, -1), (1, 0, 0), (0, -1, 0).
    qzMatrix m{0, 1, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    // The turn is about the frame's own Z direction, so the downward column stays and only the two
    // ground columns move.
    MatrixRotateWorldAxis(m, {0.0f, -1.0f, 0.0f}, kQuarterTurn);
    return m;
}

// Clamping keeps a channel from spilling into its neighbour's bits, and the cast cuts the fraction
// off. Colour (1, 0.5, 0, 1) gives red 255, green 127, blue 0 and alpha 255, packed as 0xFFFF7F00.
uint32_t PackColour(const float colour[4]) {
    auto byte = [](float channel) {
        return static_cast<uint32_t>(
            static_cast<int32_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
    };
    return byte(colour[2]) | byte(colour[1]) << 8 | byte(colour[0]) << 16 | byte(colour[3]) << 24;
}

}  // namespace

qzDecalCarShadow::qzDecalCarShadow(qzLevelMLP* level) : level_(level) {
    footprint_.flags |= qzGeometry::Active;
    footprint_.SetCategoryBits(kCategoryBits);
    footprint_.SetCollideBits(kCollideBits);
    // The contact handlers tell the two geometries apart by address; both name this entity as
    // their owner.
    footprint_.owner = this;
    groundRay_.flags |= qzGeometry::Active;
    groundRay_.SetCategoryBits(kCategoryBits);
    groundRay_.SetCollideBits(kCollideBits);
    groundRay_.Disable();
    groundRay_.owner = this;

    if (level_ != nullptr) {
        variables_.SetParent(level_->sceneVariables);
    }
    decalTextureId_ = TextureVariables()->Declare(u"DecalTexture", kShaderVarObject, false, false);
    qzVideo* video = CurrentVideoDevice();
    // Without a video device the format, ring and shader stay null, which the feed and Render
    // check for.
    if (video == nullptr) {
        return;
    }
    const qzVertexElement elements[3] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                         {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
                                         {0, 16, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
    format_.reset(video->CreateVertexFormat(elements, 3));
    ring_.reset(video->CreateVertexBuffer(sizeof(qzDecalShadowVertex), kRingVertices, false, true));
    shader_.reset(video->LoadShader(u"qzWiiDecal_Mod.QZS", qzPropertyList()));
    if (shader_) {
        shader_->SetParent(&variables_);
    }
}

qzDecalCarShadow::~qzDecalCarShadow() {
    // The ray leaves its world as it goes. The shader refers to the embedded set: it goes first.
    shader_.reset();
}

// The texture's id comes from declaring it in this set, so Render has to set the pointer through
// the same choice of set.
qzShaderVarSet* qzDecalCarShadow::TextureVariables() {
    return level_ != nullptr && level_->sceneVariables != nullptr ? level_->sceneVariables
                                                                  : &variables_;
}

qzGeometry* qzDecalCarShadow::StaticWorld() const {
    const auto* owner = dynamic_cast<const qzCameraOwner*>(level_);
    return owner != nullptr ? owner->StaticWorld() : nullptr;
}

void qzDecalCarShadow::OnSceneAdd(uint8_t*) {
    // The remembered world doubles as an "already added" mark, so a second add message does not
    // insert the ray twice.
    if (rayWorld_ == nullptr && level_ != nullptr && level_->physicsWorld != nullptr) {
        rayWorld_ = level_->physicsWorld;
        groundRay_.AddToWorld(rayWorld_);
    }
}

void qzDecalCarShadow::OnSceneDel(uint8_t*) {
    // The ray is taken out only if it is still in the world it was added to.
    if (rayWorld_ != nullptr && groundRay_.GetWorld() == rayWorld_) {
        groundRay_.RemoveFromWorld(rayWorld_);
    }
    rayWorld_ = nullptr;
}

void qzDecalCarShadow::OnGameReset(int32_t*) {
    ringPosition_ = 0;
    records_.clear();
}

int32_t qzDecalCarShadow::UpdateCarShadow(const qzVector3& position,
                                          const qzQuaternion& orientation, float width,
                                          float length, int32_t, qzTexture* texture,
                                          const float colour[4], int32_t) {
    const qzVector3 halfExtents{width * 0.5f, length * 0.5f, kHalfHeight};
    triangles_.clear();
    qzGeometry* walls = StaticWorld();
    if (walls == nullptr) {
        return 0;
    }

    groundRay_.Set(position, {0.0f, -1.0f, 0.0f});
    // OnContact accepts only hits nearer than this value, so it must go back to the full ray
    // length before each cast, or the last car's hit would hide this one's.
    nearestDepth_ = groundRay_.GetLength();
    groundHit_ = false;
    groundRay_.CollideWith(walls);
    if (!groundHit_) {
        return 0;
    }

    qzMatrix footprint = FootprintBasis();
    // The car's turn is applied after the basis, so the box tilts with the car; the hit point then
    // becomes its centre.
    footprint.PreMultiply(QuaternionToMatrix(orientation));
    footprint.m[3] = nearestPoint_.x;
    footprint.m[7] = nearestPoint_.y;
    footprint.m[11] = nearestPoint_.z;
    footprint_.SetTransform(footprint);
    footprint_.SetHalfExtents(halfExtents);
    footprint_.CollideWith(walls);
    const int32_t count =
        std::min(static_cast<int32_t>(triangles_.size()), static_cast<int32_t>(kMaxTriangles));
    if (count == 0) {
        return 0;
    }
    const int32_t vertexCount = 3 * count;
    // An exact fit wraps too: at position 699, 69 more vertices make 768 and start again at 0.
    // With at most 768 vertices per car, a write that starts at 0 still ends inside the ring.
    if (vertexCount + ringPosition_ >= kRingVertices) {
        ringPosition_ = 0;
    }

    qzMatrix toTexture = MatrixInverseRigid(footprint);
    // Scales the box's extent to -0.5..0.5, and the 0.5 added to each coordinate below makes it
    // 0..1. For a width of 2 the half extent is 1, so a corner 1 unit across becomes 0.5 and then
    // 1. The division needs a width and length above 0.
    toTexture.PreScale({0.5f / halfExtents.x, 0.5f / halfExtents.y, 0.5f / halfExtents.z});
    records_.push_back({ringPosition_, vertexCount, texture});
    const uint32_t packed = PackColour(colour);

    auto* out =
        ring_ ? static_cast<qzDecalShadowVertex*>(ring_->Lock({ringPosition_, vertexCount}, 0))
              : nullptr;
    if (out != nullptr) {
        for (int32_t t = 0; t < count; ++t) {
            for (int32_t corner = 0; corner < 3; ++corner) {
                const qzVector3& v =
                    triangles_[static_cast<size_t>(t)][static_cast<size_t>(corner)];
                const qzVector3 uv = toTexture.TransformPoint(v);
                qzDecalShadowVertex& vertex = out[3 * t + corner];
                vertex.position[0] = v.x;
                // Lifted only after the texture coordinates were taken from the true corner; the
                // gap keeps the decal from flickering against the ground at equal depth.
                vertex.position[1] = v.y + kLift;
                vertex.position[2] = v.z;
                vertex.colour = packed;
                vertex.uv[0] = uv.x + 0.5f;
                vertex.uv[1] = uv.y + 0.5f;
            }
        }
        ring_->Unlock();
    }
    ringPosition_ += vertexCount;
    return count;
}

void qzDecalCarShadow::OnContact(qzContactInfo* contact) {
    // Contacts may come in any order: hits at depths 12 and 3 leave 3 either way. The comparison
    // is strict, so a hit at exactly the ray's full length does not count.
    if (contact->geometry == &groundRay_ && contact->depth < nearestDepth_) {
        nearestPoint_ = contact->position;
        nearestDepth_ = contact->depth;
        groundHit_ = true;
    }
}

void qzDecalCarShadow::OnTriangleContact(qzTriangleContactInfo* contact) {
    if (contact->geometry != &footprint_) {
        return;
    }
    contact->keep = 0;  // the footprint never makes a physical contact
    auto* mesh = dynamic_cast<qzTriMeshGeometry*>(contact->otherGeometry);
    Triangle corners;
    if (mesh == nullptr ||
        !mesh->GetTriangle(contact->triangle, corners[0], corners[1], corners[2])) {
        return;
    }
    const qzVector3 normal = Vector3Cross(corners[1] - corners[0], corners[2] - corners[0]);
    // Y of the unit normal, so the limit of 0.2 admits slopes up to about 78 degrees. The sign
    // follows the corner order: (0,0,0), (0,0,1), (1,0,0) faces up, and the reverse order is
    // dropped, as is a triangle without area, whose normal is 0.
    const float up = normal.y * FastInverseSqrt(Vector3LengthSquared(normal));
    if (up > kMinimumUp) {
        triangles_.push_back(corners);
    }
}

void qzDecalCarShadow::Render(qzRender* message) {
    if (!shader_) {
        return;
    }
    const uint32_t technique = message->techniqueOverride != 0
                                   ? static_cast<uint32_t>(message->techniqueOverride)
                                   : shader_->GetStyleId();
    if ((shader_->GetPassMask(technique) & message->passMask) == 0) {
        return;  // the records wait for a pass of the shader's
    }
    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr && ring_ && !records_.empty()) {
        video->SetVertexFormat(format_.get());
        video->SetStreamSource(0, ring_.get());
        video->SetIndexBuffer(nullptr);
        video->SetShader(shader_.get(), message->pass,
                         static_cast<uint32_t>(message->techniqueOverride));
        qzShaderVarSet* textures = TextureVariables();
        for (const qzDecalShadowRecord& record : records_) {
            // Each car may bring another texture, so the pointer is set before each draw and the
            // records are not merged.
            textures->SetPointer(decalTextureId_, record.texture);
            video->Draw({record.firstVertex, record.vertexCount}, kPrimitiveTriangles);
        }
    }
    records_.clear();
}
