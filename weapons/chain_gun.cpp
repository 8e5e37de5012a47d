/*
 * Turns a turret's fire requests into timed rounds. A request only stores the muzzle state and
 * sets the trigger; the next update consumes the trigger, spends the fire timer and calls Fire for
 * each round due. Fire aims with the stored muzzle state, hands a new bullet to the entity manager
 * and notes the shot, which the following request reports back. The bullet settings read in the
 * constructor are copied into each round.
 */
#include "weapons/chain_gun.h"

#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "model/mesh/mesh.h"
#include "platform/text/random.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

float FloatKey(const qzPropertyList* properties, const char16_t* name, float fallback) {
    return properties != nullptr ? properties->Get(name).GetFloat(fallback) : fallback;
}

qzSharedString TextKey(const qzPropertyList* properties, const char16_t* name,
                       const char16_t* fallback) {
    // A defined key wins; a missing list or an undefined key gives the fallback.
    if (properties != nullptr) {
        const qzVariable& variable = properties->Get(name);
        if (variable.IsDefined()) {
            return variable.Text();
        }
    }
    return qzSharedString(fallback);
}

qzEntity* MakeChainGun(const qzWeaponSetup& setup) {
    return new qzChainGun(setup);
}

}  // namespace

qzChainGun::qzChainGun(const qzWeaponSetup& setup) {
    carrier = setup.carrier;
    // The list is copied but the submeshes are not: they must outlive the gun's use of them in
    // SetFlash.
    if (setup.submeshes != nullptr) {
        submeshes = *setup.submeshes;
    }
    const qzPropertyList* keys = setup.properties;
    fireSoundFiles.clear();
    FindFiles(fireSoundFiles, TextKey(keys, u"WEAPONLOOP", u"Audio\\Chaingun_Fire.WAV"), true,
              false);
    bullet.baseDamage = FloatKey(keys, u"BASEDAMAGE", 2.0f);
    bullet.additionalDamage = FloatKey(keys, u"ADDITIONALDAMAGE", 2.5f);
    bulletsPerSecond = FloatKey(keys, u"BPS", 10.0f);
    spread = FloatKey(keys, u"SPREAD", 0.001f);
    bullet.velocity = FloatKey(keys, u"BULLETVELOCITY", 1500.0f);
    bullet.dieVelocity = FloatKey(keys, u"BULLETDIEVELOCITY", 1400.0f);
    bullet.deceleration = FloatKey(keys, u"BULLETDECELLERATION", 50.0f);
    bullet.meshFile = TextKey(keys, u"BULLETMESH", u"Models\\Bullet.QZM");
    bullet.impactEffect = TextKey(keys, u"ImpactEffect", u"FX\\BulletImpact.xml");
    bullet.damageImpactEffect = TextKey(keys, u"DamageImpactEffect", u"FX\\BulletImpact.xml");
    // Held so that every bullet finds the mesh data cached.
    bulletMesh = std::make_unique<qzStaticMesh>(bullet.meshFile);
}

qzChainGun::~qzChainGun() {
    // The sounds belong to the audio device's pool of handles, so they are stopped and given back
    // rather than deleted. Without a device the pointers are just dropped.
    if (qzAudio* audio = EngineAudio()) {
        for (qzSound* sound : fireSounds) {
            sound->StopAndRewind();
            audio->ReleaseSound(sound);
        }
    }
    fireSounds.clear();
}

void qzChainGun::OnSceneAdd(uint8_t*) {
    for (qzSubmesh* submesh : submeshes) {
        if (submesh == nullptr) {
            continue;
        }
        // The variable has to be declared on the effects before SetFlash can drive it; parts
        // without an effect are passed over.
        for (qzSubmeshBatch& part : submesh->batches) {
            if (part.effect != nullptr) {
                flashVariable = part.effect->Declare(u"AlphaFader", kShaderVarFloat, true, false);
            }
        }
    }
    qzAudio* audio = EngineAudio();
    if (audio == nullptr) {
        return;
    }
    for (const qzSharedString& file : fireSoundFiles) {
        qzSound* sound = audio->PlaySound(file, true, false, false);
        // Files that give no sound are left out, so the other methods can use the list without
        // null checks.
        if (sound == nullptr) {
            continue;
        }
        sound->SetDistances(kSoundNear, kSoundFar);
        g_GameTimeScale.AddChild(sound);
        fireSounds.push_back(sound);
    }
}

void qzChainGun::OnOrientation(qzCarPlacement* request) {
    // The request is changed in place. The angle grows only in updates that follow a fire request,
    // so an idle barrel keeps its last position.
    QuaternionRotateLocalAxis(request->rotation, {0.0f, 0.0f, 1.0f}, barrelAngle);
}

void qzChainGun::OnTurretTarget(qzTurretTargetInfo* info) {
    target = info->target;
}

void qzChainGun::OnTurretFire(qzTurretFireInfo* fire) {
    muzzlePosition = fire->position;
    muzzleRotation = fire->rotation;
    carrierVelocity = fire->velocity;
    // The trigger is a flag, not a count: several requests before one update refresh the muzzle
    // state but add no rounds.
    trigger = 1;
    fire->fired = shot;
    shot = 0;
}

void qzChainGun::OnSetDamageMult(float* mult) {
    // Bullets already in flight keep the multiplier they were copied with.
    bullet.damageMult = *mult;
}

void qzChainGun::SetFlash(float value) {
    SetSubmeshShaderValue(submeshes, flashVariable, value);
}

void qzChainGun::OnUpdate(float* dt) {
    SetFlash(trigger != 0 ? 1.0f : 0.0f);
    if (trigger == 0) {
        // Stopping at 0 keeps an idle gun from saving up rounds, while a remaining wait still
        // counts down, so quick taps cannot beat the rate.
        fireTimer = std::max(0.0f, fireTimer - *dt);
        return;
    }
    barrelAngle += *dt * kTwoPi * kBarrelTurnsPerSecond;
    // Cleared here, so the turret must ask again before the next update to keep the gun firing.
    trigger = 0;
    fireTimer -= *dt;
    const qzMatrix rotation = QuaternionToMatrix(muzzleRotation);
    // The muzzle points along its negative local z: an unturned rotation gives (0, 0, -1).
    const qzVector3 forward{-rotation.m[2], -rotation.m[6], -rotation.m[10]};
    const float muzzleSpeed = Vector3Length(carrierVelocity);
    // A rate of 0 or less would never refill the timer: nothing fires then.
    if (!(bulletsPerSecond > 0.0f)) {
        return;
    }
    // With 10 rounds a second and a timer at 0, a step of 0.04 s leaves -0.04: one round goes and
    // the timer becomes 0.06. A long step of 0.25 s fires three rounds and ends at 0.05.
    while (fireTimer < 0.0f) {
        Fire(forward, muzzleSpeed);
        fireTimer += 1.0f / bulletsPerSecond;
    }
}

void qzChainGun::Fire(const qzVector3& forward, float muzzleSpeed) {
    shot = 1;
    qzVector3 direction =
        forward + qzVector3{RandomFloat(-spread, spread), RandomFloat(-spread, spread),
                            RandomFloat(-spread, spread)};
    // The random offset changes the length, which would change the bullet's step. With the default
    // spread the aim shifts by about 0.001 per axis.
    Vector3Normalize(direction);
    if (qzEntityManager* manager = GetManager()) {
        const int32_t attacker = carrier != nullptr ? carrier->GetEntityId() : 0;
        manager->AddEntity(CreateBullet(muzzlePosition, direction, muzzleSpeed, attacker, bullet));
    }
    // The previous round's sound is cut off first, so a gun's fire sounds do not pile up.
    for (qzSound* sound : fireSounds) {
        sound->StopAndRewind();
    }
    // The check also guards the remainder below against division by zero.
    if (!fireSounds.empty()) {
        qzSound* sound = fireSounds[static_cast<size_t>(qz::platform::Rand()) % fireSounds.size()];
        sound->Set3DPosition(muzzlePosition, carrierVelocity);
        sound->Play(false);
    }
}

void RegisterChainGun() {
    RegisterWeaponKind(u"qzChaingun", MakeChainGun);
    RegisterTurretMessageNames();
    RegisterMessageName(qzMessages::qzOrientationQuery);
    RegisterBulletMessageNames();
}
