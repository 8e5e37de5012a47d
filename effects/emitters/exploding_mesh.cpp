/*
 * Blows a model apart and moves its submeshes as separate bodies. Reading the description finds
 * the container and fills three random ranges; entering the scene clones one mesh and draws each
 * piece's velocity and gravity once, and each update then moves and turns the clone's submeshes.
 * The placement has to be heard before the scene add for the pieces to take on its velocities.
 * Pieces point into the clone's submesh list, so it must not be resized or replaced while they are
 * in use.
 */
#include "effects/emitters/exploding_mesh.h"

#include "effects/system/effect_elements.h"
#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/scalar.h"
#include "foundation/property_list.h"
#include "race/session/level_runtime.h"
#include "video/camera.h"

#include <cmath>

namespace {

// "x0", "y0", "z0" give the minimum corner, "x1", "y1", "z1" the maximum.
void ReadRangeBox(const char** attributes, qzMinMaxBox& box) {
    // A corner left out keeps its value. Equal corners, such as y0 and y1 both -200, fix that
    // component at -200.
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        const float number = DescriptionFloat(value);
        if (DescriptionNameIs(key, "x0")) {
            box.min.x = number;
        } else if (DescriptionNameIs(key, "y0")) {
            box.min.y = number;
        } else if (DescriptionNameIs(key, "z0")) {
            box.min.z = number;
        } else if (DescriptionNameIs(key, "x1")) {
            box.max.x = number;
        } else if (DescriptionNameIs(key, "y1")) {
            box.max.y = number;
        } else if (DescriptionNameIs(key, "z1")) {
            box.max.z = number;
        }
    });
}

// Two Newton steps on the fast estimate: the direction is near unit length without a square
// root. A zero centre stays zero, so such a piece gets no outward speed.
qzVector3 FastNormalised(const qzVector3& v) {
    const float square = Vector3LengthSquared(v);
    if (square <= 0.0f) {
        return {};
    }
    float inverse = FastInverseSqrt(square);
    // Each step roughly squares the relative error: for a square of 4, an estimate of 0.49 becomes
    // about 0.4997 and then almost exactly 0.5.
    inverse = inverse * (1.5f - 0.5f * square * inverse * inverse);
    inverse = inverse * (1.5f - 0.5f * square * inverse * inverse);
    return v * inverse;
}

qzMatrix3 RotationOf(const qzMatrix& m) {
    return {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
}

}  // namespace

qzVector3 ExplodingPieceSpinAxis() {
    // Normalised so that "AVelScale" is the turning rate itself: the raw vector is about 0.47
    // long, and a scale of 4 would otherwise give only about 1.9 radians a second.
    return Vector3Normalized({-0.26393205f, -0.2214331f, 0.31953377f});
}

qzExplodingMesh::qzExplodingMesh() {
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        variables.SetParent(g_LevelRuntime->sceneVariables);
    }
}

void qzExplodingMesh::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                           const char** attributes) {
    stack.Push(this);
    if (DescriptionNameIs(name, "ExplodingMesh")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (!DescriptionNameIs(key, "Container")) {
                return;
            }
            const qzSharedString containerName = DescriptionText(value);
            qzMeshContainer* found = nullptr;
            if (FindInNameMap(MeshContainerRegistry(), containerName, found) && found != nullptr) {
                meshContainer = found;
                containerId_ = found->GetEntityId();
            } else {
                // A failed lookup also drops a container found earlier; id 0 stands for none.
                meshContainer = nullptr;
                containerId_ = 0;
                ConsolePrintf(&g_Console, "MeshContainer %ls not found", containerName.CStr());
            }
        });
    } else if (DescriptionNameIs(name, "Gravity")) {
        ReadRangeBox(attributes, gravityRange);
    } else if (DescriptionNameIs(name, "VelocityScale")) {
        ReadRangeBox(attributes, velocityScaleRange);
    } else if (DescriptionNameIs(name, "VelocityAdd")) {
        ReadRangeBox(attributes, velocityAddRange);
    }
}

qzMeshContainer* qzExplodingMesh::Container() const {
    const qzEntityManager* manager = GetManager();
    if (meshContainer == nullptr || containerId_ == 0 || manager == nullptr) {
        return nullptr;
    }
    // Only addresses are compared, so a pointer to a container that is gone is not followed.
    return manager->GetEntity(containerId_) == meshContainer ? meshContainer : nullptr;
}

void qzExplodingMesh::OnSceneAdd(uint8_t* payload) {
    qzMeshContainer* container = Container();
    const qzStaticMesh* picked =
        container != nullptr ? PickRandomElement(container->meshes) : nullptr;
    // With nothing picked or cloned no pieces are made, yet the base class still hears the scene
    // add below.
    if (picked != nullptr && SetClonedMesh(nullptr, picked) != nullptr) {
        // The placement heard before the mesh came: its node entities follow it from the start.
        UpdateNodeEntities();
        pieces.clear();
        for (qzSubmesh& submesh : mesh->submeshes) {
            if (submesh.name.StartsWithNoCase(u"RUIN")) {
                continue;
            }
            Piece& piece = pieces.emplace_back();
            piece.submesh = &submesh;
            const qzPropertyList properties(submesh.properties, qzSharedString(u""));
            const float linearScale = properties.Get(u"LVelScale").GetFloat(1.0f);
            const float spinScale = properties.Get(u"AVelScale").GetFloat(0.0f);
            const qzVector3 scale = RandomPointInBox(velocityScaleRange) * linearScale;
            // The direction is not stored over the submesh's box: the box stays its bounds.
            const qzVector3 outwards = FastNormalised(submesh.box.centre);
            // An outward direction of (0.6, 0.8, 0) with a scale of (100, 140, 120) gives (60,
            // 112, 0), before the random addition and the placement's velocity.
            piece.velocity =
                qzVector3{outwards.x * scale.x, outwards.y * scale.y, outwards.z * scale.z} +
                RandomPointInBox(velocityAddRange) + linearVelocity;
            piece.gravity = RandomPointInBox(gravityRange);
            piece.angularVelocity = angularVelocity;
            if (spinScale != 0.0f) {
                piece.angularVelocity =
                    piece.angularVelocity + ExplodingPieceSpinAxis() * spinScale;
            }
        }
    }
    qzAdvancedMesh::OnSceneAdd(payload);
}

void qzExplodingMesh::OnUpdateOrientation(qzUpdateOrientationMsg* payload) {
    SetWorldMatrices(&payload->placement, 1, payload->linearVelocity, payload->angularVelocity);
}

void qzExplodingMesh::OnEffectVar(qzUpdateEffectVarMsg*) {}

void qzExplodingMesh::Update(float* dt) {
    // The transpose undoes a pure rotation, so the placement must carry no scale. With a half turn
    // about y, a world velocity of (10, 0, 0) over 0.1 s moves the submesh by -1 along the mesh's
    // x.
    const qzMatrix3 toMesh = Matrix3Transpose(RotationOf(GetWorldMatrix()));
    for (Piece& piece : pieces) {
        qzSubmesh& submesh = *piece.submesh;
        submesh.position = submesh.position + Vector3Rotate(piece.velocity, toMesh) * *dt;
        const float speed = Vector3Length(piece.angularVelocity);
        // A zero spin has no direction and would divide by 0; any axis will do then, since the
        // angle is 0 too.
        const qzVector3 axis =
            speed > 0.0f ? piece.angularVelocity * (1.0f / speed) : qzVector3{0.0f, 0.0f, -1.0f};
        QuaternionRotateWorldAxis(submesh.rotation, axis, speed * *dt);
        // Gravity acts after the move, so a step uses the velocity from its start: from rest, with
        // gravity -200 and steps of 0.1 s, the first moves nothing and the second moves -2.
        piece.velocity = piece.velocity + piece.gravity * *dt;
    }
    UpdateNodeEntities();
}

void qzExplodingMesh::OnVisTest(qzVisTest* test) {
    // The camera and mesh are tested before the bounds, so a missing one gives 0 instead of being
    // read through.
    test->visible =
        test->camera != nullptr && mesh && test->camera->frustum.IntersectsBox(GetWorldBounds())
            ? 1
            : 0;
}

void qzExplodingMesh::OnRender(qzRender* message) {
    Render(*message, nullptr);
}

void RegisterExplodingMeshes() {
    RegisterEffectElement(u"ExplodingMesh", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* exploding = new qzExplodingMesh;
                              return {exploding, exploding};
                          });
}
