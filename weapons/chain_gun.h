// The chain gun: `qzChainGun`, the rapid-fire weapon a turret holds for the "WEAPON" value
// "qzChaingun". While its turret keeps sending fire requests it spins its barrel, flashes its
// muzzle, plays one of its fire sounds per round and releases bullets (weapons/bullet.h) at a
// fixed rate with a random spread.
//
// The turret makes it through the weapon kinds (weapons/weapon_kinds.h) with its own property
// list, then talks to it only by message:
//
//     qzEntity* gun = CreateWeapon(u"qzChaingun", setup);   // reads the keys below
//     SendMessageTo(gun, qzMessages::qzTurretSetDamageMult, &mult);
//     manager->AddEntity(gun);                              // fire sounds, muzzle flash
//     SendMessageTo(gun, qzMessages::qzTurretFire, &fire);  // arms it; fire.fired answers
//     // the next qzUpdate fires BPS x dt rounds (the first one at once)
//
// Keys and defaults: "WEAPONLOOP" (a file pattern; every file that matches it in any mounted
// source is one fire sound, default "Audio\Chaingun_Fire.WAV"), "BASEDAMAGE" 2.0,
// "ADDITIONALDAMAGE" 2.5, "BPS" 10, "SPREAD" 0.001, "BULLETVELOCITY" 1500,
// "BULLETDIEVELOCITY" 1400, "BULLETDECELLERATION" 50, "BULLETMESH" "Models\Bullet.QZM",
// "ImpactEffect" and "DamageImpactEffect" "FX\BulletImpact.xml". The gun loads the bullet mesh
// once and holds it, so that firing never reads a file.
//
// Firing: each request sets the trigger and answers, in its fired flag, whether rounds left
// since the previous request (so the first request of a burst answers 0). The update after a
// request spends the fire timer: while it is below 0 one round leaves and 1 / BPS is added, so
// the rest carries over between frames. Without a request the timer runs down to 0 and the
// muzzle flash ("AlphaFader" of every part of the turret's submeshes) goes out.
//
// Decisions:
// - Bullets are added to the gun's own entity manager; a gun that is in none fires nothing (the
//   timer is still spent), since a bullet nobody owns could never be removed.
// - A rate ("BPS") of 0 or less, or not a number, fires nothing: a negative rate would keep one
//   update firing for ever, and 0 would fire one round and never refill the timer.
// - Without an audio device (the dedicated server) the gun has no fire sounds and is silent.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car_messages.h"
#include "weapons/bullet.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/turret_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzSound;
class qzStaticMesh;
struct qzSubmesh;

class qzChainGun : public qzEntity {
    QZ_CLASS(qzChainGun, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire),
             QZ_ON(qzMessages::qzTurretSetDamageMult, OnSetDamageMult))
public:
    // The barrel's turn: 19.25 turns a second while firing.
    static constexpr float kBarrelTurnsPerSecond = 19.25f;
    // The fire sounds' 3D distances.
    static constexpr float kSoundNear = 5.75f * 100.0f;
    static constexpr float kSoundFar = 5.75f * 1000.0f;

    // Reads the keys from the setup's properties (defaults without), finds the fire sound files
    // and loads the bullet mesh.
    explicit qzChainGun(const qzWeaponSetup& setup);
    ~qzChainGun() override;
    qzChainGun(const qzChainGun&) = delete;
    qzChainGun& operator=(const qzChainGun&) = delete;

    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnOrientation(qzCarPlacement* request);
    virtual void OnUpdate(float* dt);
    virtual void OnTurretTarget(qzTurretTargetInfo* target);
    virtual void OnTurretFire(qzTurretFireInfo* fire);
    virtual void OnSetDamageMult(float* mult);

    qzVector3 muzzlePosition{};
    qzQuaternion muzzleRotation;
    qzVector3 carrierVelocity{};
    int32_t flashVariable = 0;
    float barrelAngle = 0.0f;
    std::unique_ptr<qzStaticMesh> bulletMesh;
    uint8_t shot = 0;
    qzEntity* carrier = nullptr;  // not owned
    std::vector<qzSubmesh*> submeshes;
    int32_t target = 0;
    float fireTimer = 0.0f;
    uint8_t trigger = 0;
    std::vector<qzSound*> fireSounds;  // owned, released through the audio device
    float bulletsPerSecond = 10.0f;
    float spread = 0.001f;
    qzBulletParams bullet;
    std::vector<qzSharedString> fireSoundFiles;

private:
    void SetFlash(float value);
    void Fire(const qzVector3& forward, float muzzleSpeed);
};

// Registers the chain gun as the weapon kind "qzChaingun" and the messages it and its bullets
// send.
void RegisterChainGun();
