// Pickups, mines and action objects.
#include "world/objects/pickups.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/name_hash.h"
#include "model/mesh/mesh_messages.h"
#include "model/physics/geometry.h"
#include "scene/effect_maker.h"
#include "world/objects/damage_messages.h"
#include "world/objects/damage_object.h"
#include "world/objects/world_geometry.h"

#include <string>

namespace {

// One shared bit is enough, and a null geometry has none, so callers may pass the toucher
// unchecked.
bool HasBits(const qzGeometry* geometry, uint32_t bits) {
    return geometry != nullptr && (geometry->GetCategoryBits() & bits) != 0;
}

// Starts an effect at the pickup's position in the pickup's entity manager. A pickup taken
// names its taker to the effect as "HitID" (the taker's entity id), so that what the effect
// shows on a player's screen shows on the taker's.
void SpawnPickupEffect(qzEntity* pickup, const qzVector3& position, const char16_t* file,
                       const qzEntity* taker = nullptr) {
    qzEntityManager* manager = pickup->GetManager();
    if (manager == nullptr) {
        return;
    }
    if (qzEntity* effect = MakeEffect(file, 1)) {
        // Placement and taker are sent before the effect joins the manager, so it enters the scene
        // already set up.
        qzUpdateOrientationMsg where{MatrixFromTranslation(position), {}, {}};
        SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
        if (taker != nullptr) {
            const std::string id = std::to_string(taker->GetEntityId());
            // The digits are plain ASCII, so widening them one by one is enough. The message only
            // points at this string, which must therefore live until the send returns.
            const std::u16string value(id.begin(), id.end());
            qzUpdateEffectVarMsg hit{u"HitID", value.c_str()};
            SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &hit);
        }
        manager->AddEntity(effect);
    }
}

}  // namespace

void qzBonus::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    // A negative timer means the pickup is taken. The flag is set before the timer advances: at
    // -0.01 with a step of 0.02 the pickup stays hidden in this update, starts its effect, and
    // shows in the next one.
    hidden = timer < 0.0f ? 1 : 0;
    if (timer < 0.0f && timer + dt >= 0.0f) {  // back again
        if (type == 3) {
            SpawnPickupEffect(this, position, u"FX\\Coin_Appear.xml");
        } else if (type == 5) {
            SpawnPickupEffect(this, position, u"FX\\Pickup_Appear.xml");
        }
    }
    timer += dt;
    // The axis index does not run x, y, z: 0 turns about y, 1 about z and 2 about x. Other values
    // leave the pickup still.
    const qzVector3 axes[3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
    if (axis >= 0 && axis <= 2 && rotationSpeed != 0.0f) {
        qzQuaternion turned = orientation;
        QuaternionRotateLocalAxis(turned, axes[axis], rotationSpeed * dt);
        SetOrientation(turned);
        RebuildWorldMatrix();
    }
}

bool qzBonus::GetRenderMatrices(qzMatrix& world, uint32_t&, qzMatrix& previous, uint32_t&) {
    const int32_t frame = g_Engine.FrameCounter();
    // The matrices shift only on the first call in a frame, so further calls in that frame get the
    // same previous matrix. With no earlier frame recorded, previous equals the present matrix and
    // shows no motion.
    if (frame != shiftedFrame) {
        previousFrame = shiftedFrame < 0 ? worldMatrix : currentFrame;
        currentFrame = worldMatrix;
        shiftedFrame = frame;
    }
    world = worldMatrix;
    previous = previousFrame;
    return false;
}

void qzBonus::OnTriangleContact(qzTriangleContactInfo* contact) {
    // Set before any test, so a car drives through the pickup whether or not it can be taken.
    contact->keep = 0;
    const qzGeometry* toucher = contact->otherGeometry;
    if (timer < 0.0f || toucher == nullptr || toucher->owner == nullptr ||
        !HasBits(toucher, kToucherBits)) {
        return;
    }
    auto* car = dynamic_cast<qzPickupCar*>(toucher->owner);
    if (car == nullptr) {
        return;
    }
    switch (type) {
        case 0:
            car->AddBoostFuel(amount);
            break;
        case 1:
            car->AddHealth(amount);
            break;
        case 2:
            // The cast cuts off the fraction: an amount of 2.9 gives 2.
            car->AddAmmo(weaponId, static_cast<int32_t>(amount));
            break;
        case 3:
            car->AddSpecialCharge(static_cast<int32_t>(amount));
            SpawnPickupEffect(this, position, u"FX\\Coin.xml", toucher->owner);
            break;
        case 4:
            car->ForceBoost(amount);
            break;
        case 5: {
            static bool reported = false;
            if (!reported) {
                reported = true;
                ConsolePrintf(&g_Console,
                              "Random special pickups are not available yet: this version has "
                              "no special weapons to give");
            }
            break;
        }
        default:
            break;
    }
    // With a respawn time of 10 the timer starts at -10 and climbs for ten seconds. A negative
    // timer also turns away further contacts, so one pass over the pickup pays out once.
    timer = -respawnTime;
}

void qzGroundMine::OnUpdate(float* elapsed) {
    // As with the pickups, the flag follows the timer's value before this step, so a mine shows
    // again one update after it is armed.
    hidden = timer < 0.0f ? 1 : 0;
    timer += *elapsed;
}

void qzGroundMine::OnTriangleContact(qzTriangleContactInfo* contact) {
    if (timer < 0.0f) {
        contact->keep = 0;  // disarmed: bodies pass through
        return;
    }
    const qzGeometry* toucher = contact->otherGeometry;
    // One of these category bits is enough. An armed mine leaves keep as it came, so the contact
    // itself is not dropped here.
    if (toucher == nullptr || toucher->owner == nullptr ||
        !HasBits(toucher, 0x40000 | 0x200 | 0x40 | 0x20)) {
        return;
    }
    qzDamageMessageInfo damage;
    damage.attacker = 0;
    damage.amount = 300.0f;
    damage.kind = kDamageKindExplosion;
    SendMessageTo(toucher->owner, qzMessages::qzDamageMessage, &damage);
    SpawnExplosion(nullptr, position, 0, toucher->owner->GetEntityId(), u"FX\\Explosion.xml");
    // Disarms the mine at once, so that further contacts of the same touch do not set it off
    // again.
    timer = -rearmTime;
}

void qzActionObject::OnTriangleContact(qzTriangleContactInfo* contact) {
    // Nothing is stopped by an action object; it only notices who passes through.
    contact->keep = 0;
    const qzGeometry* toucher = contact->otherGeometry;
    // HasBits comes first because it also rules out a null toucher, which the tests after it
    // dereference.
    if (!HasBits(toucher, 0x200) || toucher->owner == nullptr ||
        toucher->owner->GetTypeId() != HashName("qzCar")) {
        return;
    }
    qzEntity* car = toucher->owner;
    // Action 0 names the car as its own attacker, with an amount far beyond the mine's 300. Action
    // 1 asks for a respawn instead, and other values do nothing. No timer guards this, so each
    // contact that passes the tests acts again.
    if (action == 0) {
        qzDamageMessageInfo damage;
        damage.attacker = car->GetEntityId();
        damage.amount = 1e16f;
        damage.kind = kDamageKindExplosion;
        SendMessageTo(car, qzMessages::qzDamageMessage, &damage);
    } else if (action == 1) {
        if (auto* listener = dynamic_cast<qzKillPlaneListener*>(car)) {
            listener->ScheduleRespawn(0.1f);
        }
    }
}
