// The rocket weapons a turret holds: `qzRocketLauncher` ("WEAPON" value "qzRocketLauncher") and
// `qzRocket` ("qzRocket"). Both fire one rocket (weapons/rocket.h) per fire request once their
// recharge time has run out; they differ in the recharge default (0.25 s for the launcher, 1 s
// for `qzRocket`) and in that `qzRocket` hides its turret's submeshes while it reloads (the
// rocket has left the pod) and shows them again when it is ready.
//
// The turret makes one through the weapon kinds (weapons/weapon_kinds.h) and talks to it by
// message:
//
//     qzEntity* launcher = CreateWeapon(u"qzRocketLauncher", setup);  // reads the keys
//     manager->AddEntity(launcher);   // loads the model, lists the description under its id
//     SendMessageTo(launcher, qzMessages::qzTurretTarget, &target);   // what rockets home on
//     SendMessageTo(launcher, qzMessages::qzTurretFire, &fire);       // fire.fired answers
//
// Keys: those of the rocket description (`ReadRocketDesc`) and "WEAPONMODEL", the rocket's
// model (default "Models\Rocket.QZM"). A fired rocket starts at the muzzle with the muzzle's
// rotation, at the carrier's speed, with the turret's aim vector as its homing vector.
//
// Decisions:
// - The description is listed from scene addition to scene removal, and the model released at
//   removal, so that no rocket is ever made from a description whose model is gone; a weapon out
//   of the scene does not fire (its answer's fired flag stays 0).
// - Without an audio device (the dedicated server) the weapon has no loop sound. The loop sound
//   is made and never started, as the keys describe a sound of the rocket's that no rocket plays.
// - Rockets join the weapon's own entity manager, the carrier's id their attacker (0 without a
//   carrier).
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "weapons/rocket.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzSound;
class qzStaticMesh;
struct qzSubmesh;

// What the two weapons share: the description, its model and loop sound, the target and the
// recharge timer. Each weapon class forwards its handlers here.
class qzRocketWeaponState {
public:
    qzRocketWeaponState(const qzWeaponSetup& setup, float rechargeDefault);
    ~qzRocketWeaponState();
    qzRocketWeaponState(const qzRocketWeaponState&) = delete;
    qzRocketWeaponState& operator=(const qzRocketWeaponState&) = delete;

    void SceneAdd(qzEntity* self);
    void SceneDel();
    void Fire(qzEntity* self, qzTurretFireInfo* fire);

    qzSound* loopSound = nullptr;  // released through the audio device
    int32_t target = 0;
    float rechargeTimer = 0.0f;
    qzEntity* carrier = nullptr;  // not owned
    std::vector<qzSubmesh*> submeshes;
    qzSharedString modelFile;
    qzRocketDesc desc;
    std::unique_ptr<qzStaticMesh> model;
};

class qzRocketLauncher : public qzEntity {
    QZ_CLASS(qzRocketLauncher, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire),
             QZ_ON(qzMessages::qzTurretSetDamageMult, OnSetDamageMult))
public:
    static constexpr float kRechargeDefault = 0.25f;

    explicit qzRocketLauncher(const qzWeaponSetup& setup);
    ~qzRocketLauncher() override;

    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnSceneDel(uint8_t* flag);
    virtual void OnUpdate(float* dt);
    virtual void OnTurretTarget(qzTurretTargetInfo* target);
    virtual void OnTurretFire(qzTurretFireInfo* fire);
    virtual void OnSetDamageMult(float* mult);

    qzRocketWeaponState state;
};

class qzRocket : public qzEntity {
    QZ_CLASS(qzRocket, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire),
             QZ_ON(qzMessages::qzTurretSetDamageMult, OnSetDamageMult))
public:
    static constexpr float kRechargeDefault = 1.0f;

    explicit qzRocket(const qzWeaponSetup& setup);
    ~qzRocket() override;

    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnSceneDel(uint8_t* flag);
    // Shows the turret's submeshes again once the weapon is ready.
    virtual void OnUpdate(float* dt);
    // Hides them while it reloads (in the first pass of the default style only).
    virtual void OnRender(qzRender* message);
    virtual void OnTurretTarget(qzTurretTargetInfo* target);
    virtual void OnTurretFire(qzTurretFireInfo* fire);
    virtual void OnSetDamageMult(float* mult);

    qzRocketWeaponState state;

private:
    void SetHidden(bool hidden);
};

// Registers the two rocket weapons as weapon kinds and the messages they and their rockets use.
void RegisterRockets();
