// Mines: `qzMineLauncher`, the turret weapon for the "WEAPON" value "qzMineLauncher", and the
// `qzMine` it drops: a heavy physics ball that rolls out with the carrier's speed, settles, and
// explodes when something of the trigger categories touches it or after five seconds.
//
//     qzEntity* launcher = CreateWeapon(u"qzMineLauncher", setup);   // "BASEDAMAGE", "EXPLOSION"
//     manager->AddEntity(launcher);
//     SendMessageTo(launcher, qzMessages::qzTurretFire, &fire);      // every request drops one
//
// Keys and defaults: "BASEDAMAGE" 200 (times the multiplier `qzTurretSetDamageMult` sets) and
// "EXPLOSION" "Fx\Explosion.xml". The launcher has no recharge: two requests in one frame drop
// two mines. It holds "Models\Mine.QZM" loaded, so that dropping a mine never reads a file.
//
// A mine is a sphere of radius 3 on a body of mass 10 in the game's physics world, starting at
// the muzzle with the carrier's velocity. Each update it loses the fraction dt of its speed and
// collides its sphere with the world once. Cars and the other trigger categories (0x40240) set
// it off, except its own carrier during its first second; everything else it simply rests on.
// After one second it stops testing world geometry (the collide bit 1 goes) and its body is put
// to rest: it lies still where it rolled. After five seconds it explodes wherever it lies. An
// explosion sends the mine's damage (kind 5) to what set it off, when that still exists, and
// always shows the explosion effect.
//
// Decisions:
// - The body joins the physics world the sphere joined (the game's, through the game object or
//   the running level); it is made when the mine enters the scene, starting where and as fast
//   as `CreateMine` said. A mine that joined no world has no body and stays where it was made.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <memory>

class qzPhysicsWorld;

inline constexpr uint32_t kMineCategory = 0x20;
inline constexpr uint32_t kMineCollide = 0x40261;
inline constexpr uint32_t kMineCollideArmed = 0x40260;  // world geometry no longer tested
inline constexpr uint32_t kMineTrigger = 0x40240;
inline constexpr float kMineRadius = 3.0f;
inline constexpr float kMineMass = 10.0f;
inline constexpr float kMineArmTime = 1.0f;
inline constexpr float kMineLifetime = 5.0f;

class qzMineLauncher : public qzEntity {
    QZ_CLASS(qzMineLauncher, qzEntity, QZ_ON(qzMessages::qzTurretFire, OnTurretFire),
             QZ_ON(qzMessages::qzTurretSetDamageMult, OnSetDamageMult))
public:
    explicit qzMineLauncher(const qzWeaponSetup& setup);
    ~qzMineLauncher() override;
    qzMineLauncher(const qzMineLauncher&) = delete;
    qzMineLauncher& operator=(const qzMineLauncher&) = delete;

    virtual void OnTurretFire(qzTurretFireInfo* fire);
    virtual void OnSetDamageMult(float* mult);

    std::unique_ptr<qzStaticMesh> mineMesh;
    float damageMult = 1.0f;
    qzEntity* carrier = nullptr;  // not owned
    float baseDamage = 200.0f;
    qzSharedString explosionFile{u"Fx\\Explosion.xml"};
};

class qzMine : public qzAdvancedMesh {
    QZ_CLASS(qzMine, qzAdvancedMesh, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzContact, OnContact))
public:
    qzMine();
    ~qzMine() override;

    void OnSceneAdd(uint8_t* payload) override;
    void OnSceneDel(uint8_t* flag) override;
    virtual void OnGameReset(int32_t* payload);
    virtual void OnUpdate(float* dt);
    void OnRender(qzRender* message) override;
    virtual void OnVisTest(qzVisTest* test);
    virtual void OnContact(qzContactInfo* contact);

    // Damages the struck entity (0: none), shows the explosion and removes the mine; once.
    void Explode(int32_t struck);

    int32_t attacker = 0;
    qzSphereGeometry sphere{kMineRadius};
    qzBody body;
    float age = 0.0f;
    float lifetime = 0.0f;
    qzSharedString meshFile{u"Models\\Mine.QZM"};
    qzSharedString explosionFile;
    float damage = 0.0f;
    uint8_t exploded = 0;
    // Where and how fast the body starts, until it is made.
    qzVector3 startPosition{};
    qzVector3 startVelocity{};

private:
    qzPhysicsWorld* joined_ = nullptr;
};

// A mine at the muzzle position rolling with the velocity. The rotation is accepted and not
// used.
qzMine* CreateMine(const qzVector3& position, const qzQuaternion& rotation,
                   const qzVector3& velocity, int32_t attacker, float lifetime);

// Registers the mine launcher as the weapon kind "qzMineLauncher" (RegisterDropWeapons, in
// weapons/bomb.h, calls it).
void RegisterMineLauncher();
