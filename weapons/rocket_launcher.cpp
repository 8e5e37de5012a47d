/*
 * Two turret weapons that launch rockets, both thin message handlers over one shared state object.
 * Entering the scene builds the model and loop sound and lists the rocket description; updates run
 * a recharge timer down, a target message stores the id later rockets home on, and a fire message
 * turns all of this into a new entity. Leaving the scene takes the description off the list before
 * its model goes, which also stops firing.
 */
#include "weapons/rocket_launcher.h"

#include "audio/audio.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "model/mesh/mesh.h"
#include "race/session/level_runtime.h"
#include "weapons/turret.h"

namespace {

qzEntity* MakeRocketLauncher(const qzWeaponSetup& setup) {
    return new qzRocketLauncher(setup);
}

qzEntity* MakeRocket(const qzWeaponSetup& setup) {
    return new qzRocket(setup);
}

}  // namespace

// Reads keys and copies the submesh pointers; model and sound wait for SceneAdd. A null submesh
// list leaves the copy empty.
qzRocketWeaponState::qzRocketWeaponState(const qzWeaponSetup& setup, float rechargeDefault) {
    carrier = setup.carrier;
    if (setup.submeshes != nullptr) {
        submeshes = *setup.submeshes;
    }
    ReadRocketDesc(desc, setup.properties, rechargeDefault);
    modelFile = setup.properties != nullptr && setup.properties->Get(u"WEAPONMODEL").IsDefined()
                    ? setup.properties->Get(u"WEAPONMODEL").Text()
                    : qzSharedString(u"Models\\Rocket.QZM");
}

// Repeats SceneDel for a weapon destroyed while still in the scene. A second run finds model and
// sound already null, and unlisting has to accept a description no longer listed.
qzRocketWeaponState::~qzRocketWeaponState() {
    UnlistRocketDesc(&desc);
    SceneDel();
}

void qzRocketWeaponState::SceneAdd(qzEntity* self) {
    model = std::make_unique<qzStaticMesh>(modelFile);
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        model->SetParent(g_LevelRuntime->sceneVariables);
    }
    desc.model = model.get();
    // The null test on loopSound keeps a sound already held from being overwritten and never
    // released.
    if (qzAudio* audio = EngineAudio(); audio != nullptr && loopSound == nullptr) {
        loopSound = audio->PlaySound(desc.loopSound, true, false, false);
    }
    desc.id = self->GetEntityId();
    // Listed last, when the description already has its model and id.
    ListRocketDesc(&desc);
}

void qzRocketWeaponState::SceneDel() {
    // Unlisted with its model, so that no rocket is made from a description whose model is gone.
    UnlistRocketDesc(&desc);
    desc.model = nullptr;
    model.reset();
    if (loopSound != nullptr) {
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(loopSound);
        }
        loopSound = nullptr;
    }
}

void qzRocketWeaponState::Fire(qzEntity* self, qzTurretFireInfo* fire) {
    qzEntityManager* manager = self->GetManager();
    if (rechargeTimer > 0.0f || manager == nullptr || !IsRocketDescListed(&desc)) {
        return;
    }
    const int32_t attacker = carrier != nullptr ? carrier->GetEntityId() : 0;
    manager->AddEntity(CreateRocket(fire->position, fire->rotation, Vector3Length(fire->velocity),
                                    fire->aim, target, attacker, desc.lifetime, desc.id,
                                    desc.fireType));
    // The timer is set, not added to, so time spent below zero is not credited: at -3 with a
    // recharge of 0.25 the next shot still waits 0.25 s.
    rechargeTimer = desc.rechargeTime;
    fire->fired = 1;
}

qzRocketLauncher::qzRocketLauncher(const qzWeaponSetup& setup) : state(setup, kRechargeDefault) {}

qzRocketLauncher::~qzRocketLauncher() = default;

void qzRocketLauncher::OnSceneAdd(uint8_t*) {
    state.SceneAdd(this);
}

void qzRocketLauncher::OnSceneDel(uint8_t*) {
    state.SceneDel();
}

void qzRocketLauncher::OnUpdate(float* dt) {
    state.rechargeTimer -= *dt;
}

void qzRocketLauncher::OnTurretTarget(qzTurretTargetInfo* target) {
    state.target = target->target;
}

void qzRocketLauncher::OnTurretFire(qzTurretFireInfo* fire) {
    state.Fire(this, fire);
}

void qzRocketLauncher::OnSetDamageMult(float* mult) {
    // Fire passes no multiplier to CreateRocket; the value stays in the description, which the
    // rocket is given by id.
    state.desc.damageMult = *mult;
}

qzRocket::qzRocket(const qzWeaponSetup& setup) : state(setup, kRechargeDefault) {}

qzRocket::~qzRocket() = default;

void qzRocket::OnSceneAdd(uint8_t*) {
    state.SceneAdd(this);
}

void qzRocket::OnSceneDel(uint8_t*) {
    state.SceneDel();
}

void qzRocket::SetHidden(bool hidden) {
    for (qzSubmesh* submesh : state.submeshes) {
        if (submesh != nullptr) {
            submesh->hidden = hidden;
        }
    }
}

void qzRocket::OnUpdate(float* dt) {
    state.rechargeTimer -= *dt;
    if (state.rechargeTimer <= 0.0f) {
        SetHidden(false);
    }
}

void qzRocket::OnRender(qzRender* message) {
    // Hiding is repeated at such passes while the timer runs, because the turret's AutoHide step
    // writes the same flags in its final update.
    if (message->pass == 0 && message->techniqueOverride == 0 && state.rechargeTimer > 0.0f) {
        SetHidden(true);
    }
}

void qzRocket::OnTurretTarget(qzTurretTargetInfo* target) {
    state.target = target->target;
}

void qzRocket::OnTurretFire(qzTurretFireInfo* fire) {
    state.Fire(this, fire);
}

void qzRocket::OnSetDamageMult(float* mult) {
    state.desc.damageMult = *mult;
}

void RegisterRockets() {
    RegisterWeaponKind(u"qzRocketLauncher", MakeRocketLauncher);
    RegisterWeaponKind(u"qzRocket", MakeRocket);
    RegisterTurretMessageNames();
    RegisterRocketMessageNames();
}
