// Bombs: `qzBombLauncher`, the turret weapon for the "WEAPON" value "qzBombLauncher", and the
// `qzBomb` it drops, which falls under gravity with air drag and explodes on its first contact
// or after ten seconds.
//
// The turret makes the launcher through the weapon kinds (weapons/weapon_kinds.h) and talks to
// it only by message:
//
//     qzEntity* launcher = CreateWeapon(u"qzBombLauncher", setup);
//     manager->AddEntity(launcher);
//     SendMessageTo(launcher, qzMessages::qzTurretTarget, &target);  // kept, not used by bombs
//     SendMessageTo(launcher, qzMessages::qzTurretFire, &fire);      // fire.fired: a bomb left
//
// A fire request drops one bomb when the quarter-second recharge has run out: the bomb starts at
// the muzzle with the muzzle's rotation and the carrier's velocity, and is added to the
// launcher's entity manager. In flight the bomb loses 0.3 of its horizontal speed per second and
// gains 353.16 units per second squared downwards; its Z axis points along its velocity. It
// collides its box (the mesh's bounds, or those of its last node named "Bomb...") with the world
// once per update, passes its own carrier, and on its first other contact or after ten seconds
// sends 100 damage of kind 5 to what it hit. Only when nothing took that damage (plain ground,
// timeout) does it show "FX\Explosion.xml" itself: a car that takes damage shows its own.
//
// Decisions:
// - A bomb falling straight up or down has no horizontal direction to build its rotation from;
//   it keeps its Z axis along the velocity and takes the world's +z as the hint for its other
//   axes, rather than end with a rotation of zero length.
// - A bomb explodes once: contacts after its explosion in the same collision pass are dropped.
// - The bomb's sound "Bomb_Fire.WAV" plays at full volume; the game's time scale is not a
//   volume, so a paused game does not silence a bomb that was dropped before it.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <memory>

class qzPhysicsWorld;
class qzStaticMesh;

// The geometry categories of a bomb's box.
inline constexpr uint32_t kBombCategory = 0x20;
inline constexpr uint32_t kBombCollide = 0x5;
// Downward acceleration and horizontal drag of a falling bomb, per second.
inline constexpr float kBombGravity = 353.16f;
inline constexpr float kBombDrag = 0.3f;
inline constexpr float kBombDamage = 100.0f;
inline constexpr float kBombLifetime = 10.0f;
inline constexpr float kBombRecharge = 0.25f;

class qzBombLauncher : public qzEntity {
    QZ_CLASS(qzBombLauncher, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire))
public:
    // Loads "Models\Bomb.QZM" and holds it, so that dropping a bomb never reads a file.
    explicit qzBombLauncher(const qzWeaponSetup& setup);
    ~qzBombLauncher() override;
    qzBombLauncher(const qzBombLauncher&) = delete;
    qzBombLauncher& operator=(const qzBombLauncher&) = delete;

    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnUpdate(float* dt);
    virtual void OnRender(qzRender* message);
    virtual void OnTurretTarget(qzTurretTargetInfo* target);
    virtual void OnTurretFire(qzTurretFireInfo* fire);

    int32_t target = 0;
    float rechargeTimer = 0.0f;
    std::unique_ptr<qzStaticMesh> bombMesh;
    qzEntity* carrier = nullptr;  // not owned
};

class qzBomb : public qzEntity {
    QZ_CLASS(qzBomb, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact))
public:
    qzBomb();
    ~qzBomb() override;
    qzBomb(const qzBomb&) = delete;
    qzBomb& operator=(const qzBomb&) = delete;

    virtual void OnGameReset(int32_t* payload);
    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnSceneDel(uint8_t* flag);
    virtual void OnUpdate(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    virtual void OnRender(qzRender* message);
    virtual void OnContact(qzContactInfo* contact);

    // Damages the struck entity (0: none) and, when nothing took the damage, shows the
    // explosion; then the bomb goes. Only the first call does anything.
    void Explode(int32_t struck);

    int32_t attacker = 0;
    std::unique_ptr<qzStaticMesh> mesh;
    qzBoxGeometry box{qzVector3{1.0f, 1.0f, 1.0f}};
    qzVector3 velocity{};
    float lifetime = 0.0f;
    uint8_t exploded = 0;

private:
    qzPhysicsWorld* joined_ = nullptr;
};

// The rotation whose Z axis is the direction of the velocity ((0, 0, -1) for a zero velocity).
qzQuaternion BombRotation(const qzVector3& velocity);

// A bomb at the position with the rotation and velocity; its box takes the size of the bomb
// mesh. The target id is accepted and not used.
qzBomb* CreateBomb(const qzVector3& position, const qzQuaternion& rotation,
                   const qzVector3& velocity, int32_t target, int32_t attacker, float lifetime);

// Registers the weapon kinds that drop or hit without a flying, steered shot: "qzBombLauncher",
// "qzMineLauncher" (weapons/mine.h) and "qzTankCannon" (weapons/tank_cannon.h), with the
// messages they send.
void RegisterDropWeapons();
