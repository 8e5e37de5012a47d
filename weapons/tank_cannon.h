// The tank cannon: `qzTankCannon`, the turret weapon for the "WEAPON" value "qzTankCannon". It
// fires no projectile: a shot casts one ray of 10000 units along the muzzle, and the nearest
// thing the ray touches takes 500 damage of kind 5. A five-second reload follows, during whose
// first half second the muzzle flash fades out.
//
//     qzEntity* cannon = CreateWeapon(u"qzTankCannon", setup);   // no keys
//     manager->AddEntity(cannon);                                 // the ray joins the world
//     SendMessageTo(cannon, qzMessages::qzTurretFire, &fire);     // fire.fired stays 0
//
// The shot plays "Cannon.WAV" at the muzzle, collides the ray with the world once (the contact
// handler keeps the nearest hit, the carrier's own geometry included) and damages the entity
// hit; an entity that does not take the damage, or one gone meanwhile, gets an explosion
// ("FX\Explosion.xml") at the hit point instead. A ray that meets nothing, or only geometry of
// no entity, hits nothing. Requests during the reload change nothing.
//
// The muzzle flash is the shader variable "AlphaFader" of every part of the turret's submeshes:
// clamp(reload - 4.5, 0, 1) raised to the power 0.3, so about 0.81 right after a shot, 0 half a
// second later and while the cannon is ready.
//
// The ray joins the game's physics world when the cannon enters the scene (weapons/shot_world.h)
// and leaves it when the cannon is destroyed.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <vector>

class qzPhysicsWorld;
struct qzSubmesh;

inline constexpr float kCannonRange = 10000.0f;
inline constexpr float kCannonDamage = 500.0f;
inline constexpr float kCannonReload = 5.0f;
inline constexpr uint32_t kCannonCategory = 0x20;
inline constexpr uint32_t kCannonCollide = 0x5;

class qzTankCannon : public qzEntity {
    QZ_CLASS(qzTankCannon, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire), QZ_ON(qzMessages::qzContact, OnContact))
public:
    explicit qzTankCannon(const qzWeaponSetup& setup);
    ~qzTankCannon() override;
    qzTankCannon(const qzTankCannon&) = delete;
    qzTankCannon& operator=(const qzTankCannon&) = delete;

    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnUpdate(float* dt);
    virtual void OnRender(qzRender* message);
    virtual void OnTurretTarget(qzTurretTargetInfo* target);
    virtual void OnTurretFire(qzTurretFireInfo* fire);
    virtual void OnContact(qzContactInfo* contact);

    // The muzzle flash for a reload timer.
    static float FlashFor(float reloadTimer);

    qzRayGeometry ray{1.0f};
    int32_t nearestId = 0;
    float nearestDistance = 0.0f;
    qzVector3 nearestPoint{};
    float reloadTimer = 0.0f;
    int32_t flashVariable = 0;
    std::vector<qzSubmesh*> submeshes;
    qzEntity* carrier = nullptr;  // not owned

private:
    void SetFlash(float value);

    qzPhysicsWorld* joined_ = nullptr;
};

// Registers the tank cannon as the weapon kind "qzTankCannon" (RegisterDropWeapons, in
// weapons/bomb.h, calls it).
void RegisterTankCannon();
