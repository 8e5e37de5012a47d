/*
 * Throws short-lived spinning meshes picked at random from a named container. The emitter finds
 * the container while its description is read and checks at each emission that the manager still
 * holds it. A new mesh gets its placement, spin, gravity and lifetime before it joins the manager;
 * from then on it moves itself on update messages until its time runs out or the game resets.
 */
#include "effects/emitters/mesh_emitter.h"

#include "effects/system/effect_elements.h"
#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "platform/text/random.h"
#include "race/session/level_runtime.h"
#include "video/camera.h"

bool qzMeshEmitter::OnDescriptionElement(qzDescriptionStack&, const char* name,
                                         const char** attributes) {
    if (DescriptionNameIs(name, "MeshEmitter")) {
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
                ConsolePrintf(&g_Console, "MeshContainer %ls not found", containerName.CStr());
            }
        });
    } else {
        // The result is dropped, so an element the flight settings do not know is ignored and the
        // method still returns true.
        flight.ReadElement(name, attributes);
    }
    return true;
}

qzMeshContainer* qzMeshEmitter::Container(const qzEntityManager& manager) const {
    if (meshContainer == nullptr || containerId_ == 0) {
        return nullptr;
    }
    // The manager is asked by id and the stored pointer merely compared, so nothing is read
    // through it here. An id that now belongs to another entity gives null too.
    return manager.GetEntity(containerId_) == meshContainer ? meshContainer : nullptr;
}

void qzMeshEmitter::Emit(qzEntityManager& manager, const qzVector3& position,
                         const qzQuaternion& rotation, const qzVector3& velocity,
                         const qzVector3&) {
    qzMeshContainer* container = Container(manager);
    const qzStaticMesh* picked =
        container != nullptr ? PickRandomElement(container->meshes) : nullptr;
    if (picked == nullptr) {
        return;
    }
    // The early returns all lie before this allocation, so a mesh once made always goes on to
    // AddEntity.
    auto* flying = new qzEmitterMesh(picked);
    (void)qz::platform::Rand();
    // The axis has to be set first: the start angle turns about it, and the angular velocity is
    // the axis times the speed.
    flying->spinAxis = flight.DrawSpinAxis();
    flying->spinSpeed = flight.DrawSpinSpeed();
    qzQuaternion orientation = rotation;
    QuaternionRotateLocalAxis(orientation, flying->spinAxis, flight.DrawSpinStart());
    const qzMatrix placement = MatrixFromQuaternionPosition(orientation, position);
    flying->SetWorldMatrices(&placement, 1, velocity, flying->spinAxis * flying->spinSpeed);
    flying->gravity = flight.gravity;
    flying->lifetimeLeft = flight.DrawLifetime();
    if (ownerId != 0) {
        // The message carries a bare pointer to the characters, so the string must stay alive
        // until the send returns.
        const qzSharedString owner = FormatString(u"%d", ownerId);
        qzUpdateEffectVarMsg variable{u"OwnerID", owner.CStr()};
        SendMessageTo(flying, qzMessages::qzUpdateEffectVar, &variable);
    }
    manager.AddEntity(flying);
}

qzEmitterMesh::qzEmitterMesh(const qzStaticMesh* source) {
    SetClonedMesh(nullptr, source);
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        variables.SetParent(g_LevelRuntime->sceneVariables);
    }
}

void qzEmitterMesh::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzEmitterMesh::OnUpdate(float* dt) {
    // Velocity changes before position. From rest under a gravity of -160 with a step of 0.1, the
    // velocity becomes -16 and the mesh already moves by -1.6 in this update.
    linearVelocity = linearVelocity + gravity * *dt;
    qzMatrix placement = GetWorldMatrix();
    MatrixRotateLocalAxis(placement, spinAxis, spinSpeed * *dt);
    placement.PreTranslate(linearVelocity * *dt);
    const qzVector3 velocity = linearVelocity;
    SetWorldMatrices(&placement, 1, velocity, spinAxis * spinSpeed);
    // Nothing may touch the mesh after Destroy.
    lifetimeLeft -= *dt;
    // Tested after the move, so even a lifetime of 0 gives one update of motion.
    if (lifetimeLeft <= 0.0f) {
        Destroy(0);
    }
}

void qzEmitterMesh::OnVisTest(qzVisTest* test) {
    // The camera and mesh tests come first, so bounds are computed only when both exist.
    test->visible =
        test->camera != nullptr && mesh && test->camera->frustum.IntersectsBox(GetWorldBounds())
            ? 1
            : 0;
}

void qzEmitterMesh::OnRender(qzRender* message) {
    Render(*message, nullptr);
}

void qzEmitterMesh::OnUpdateEffectVar(qzUpdateEffectVarMsg* variable) {
    if (variable->name != nullptr && variable->value != nullptr) {
        SendEffectVar(variable->name, variable->value);
    }
}

void RegisterMeshEmitters() {
    RegisterEffectElement(u"MeshContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzMeshContainer;
                              return {container, container};
                          });
    RegisterEmitterKind(u"MeshEmitter", [] { return std::make_unique<qzMeshEmitter>(); });
}
