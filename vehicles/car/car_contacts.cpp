// How the car touches the world: which pairs may collide, its own contact rules (frictionless
// contacts, wheel contacts with the suspension's softness, jump and crash scoring, ram damage,
// target candidates), the forces its contact joints put on the body, and the damage it takes.
//
// Decisions:
// - The world objects that react to a car themselves (buildings, damage objects, flag poles)
//   are known by their registered class names, so the car needs none of their headers.
// - A zero direction is never normalised: a target at the car's own position has alignment 0,
//   a skid mark of a car at rest has no direction, and a zero crash axis becomes (0, 0, -1).
// - A crash into a car whose credited car no longer exists credits the other car itself.
// - Skid marks belong to the effects, reached through the maker they install
//   (vehicles/car/skid_mark_maker.h); a wheel holds its skid-mark entity by id, so an entity that
//   went while the wheel was in the air is simply gone. Without a maker a wheel that would mark
//   keeps its mark timer and points and the car says once that marks are not drawn.
#include "foundation/entity_manager.h"
#include "foundation/math/random.h"
#include "foundation/math/scalar.h"
#include "foundation/name_hash.h"
#include "model/physics/joint.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/skid_mark_maker.h"
#include "vehicles/types/car_type.h"
#include "video/camera.h"
#include "world/load/world.h"

#include <algorithm>
#include <cmath>

namespace {

// Decides what the car's shapes may touch and turns contacts into driving state, score, crashes
// and damage. The cull handler filters pairs, the contact handler sets up contacts and reacts to
// them, and the force handler turns joint forces into damage messages the car sends to itself.
// Targeting shares this path: a search enables the sensor sphere, whose contacts fill the
// candidate list, then the sight ray, whose contacts set a flag. While the crash timer runs, no
// new crash starts and joint forces are ignored.
constexpr uint32_t kWorldBits = 0x3;
constexpr uint32_t kCarBodyBit = 0x200;
constexpr uint32_t kSensorBit = 0x10;
constexpr uint32_t kSolidPartBit = 0x4;

bool Has(const qzGeometry* geometry, uint32_t bits) {
    return geometry != nullptr && (geometry->GetCategoryBits() & bits) != 0;
}

// Checks the type id before the cast, so null and entities of other types both give null.
qzCar* AsCar(qzEntity* entity) {
    return entity != nullptr && entity->GetTypeId() == qzCar::kTypeId ? static_cast<qzCar*>(entity)
                                                                      : nullptr;
}

bool ReactsToCarsItself(const qzEntity* entity) {
    if (entity == nullptr) {
        return false;
    }
    const int32_t id = entity->GetTypeId();
    return id == HashName("qzBuilding") || id == HashName("qzDamageObject") ||
           id == HashName("qzFlitsPaal");
}

// Null counts as no player's car, so callers can pass the result of AsCar directly.
bool IsPlayersCar(const qzCar* car) {
    return car != nullptr && !car->computerDriven;
}

}  // namespace

// Row 6 of the scale table is used for kinds 0 to 7; a kind outside that range would read past the
// row, so its amount is returned unscaled.
float qzCar::ScaleCarDamage(float amount, int32_t kind) {
    if (kind < 0 || kind >= 8) {
        return amount;
    }
    return amount * g_DamageScale[6][kind];
}

void qzCar::OnCollisionCull(qzCollisionInfo* pair) {
    qzGeometry* mine = pair->geometry;
    qzGeometry* other = pair->otherGeometry;
    if (mine == nullptr || other == nullptr) {
        return;
    }
    // Shapes with the same owner never collide, which keeps the wheels, corners and chassis of one
    // car from pushing on each other and the sight ray from hitting its own car.
    if (mine->owner == other->owner) {
        pair->keep = 0;
        return;
    }
    qzCar* otherCar = AsCar(other->owner);
    // A ghost passes through cars, and this is checked from both sides because either car of the
    // pair may be the ghost. The mask 0x40200 holds the car body bit and one further category.
    if ((ghost != nullptr && Has(other, 0x40200)) ||
        (Has(other, kCarBodyBit) && otherCar != nullptr && otherCar->ghost != nullptr)) {
        pair->keep = 0;
        return;
    }
    // Every shape but the bounding sphere collides normally from here on. The sphere exists to
    // notice cars nearby, so its pairs are recorded below and then always dropped.
    if (mine != &boundingSphere_) {
        pair->keep = 1;
        return;
    }
    if (Has(other, kCarBodyBit) && other->owner != nullptr) {
        const int32_t otherId = other->owner->GetEntityId();
        auto found = std::find_if(nearMissRecords.begin(), nearMissRecords.end(),
                                  [&](const NearMiss& record) { return record.carId == otherId; });
        if (found == nearMissRecords.end()) {
            NearMiss record;
            record.carId = otherId;
            qzBody* otherBody = other->GetBody();
            record.velocity = otherBody != nullptr ? otherBody->GetLinearVel() : kZeroVector3;
            nearMissRecords.push_back(record);
            // Taken again from the end because push_back may move the vector's storage and
            // invalidate the earlier iterator.
            found = nearMissRecords.end() - 1;
            // On first meeting, a traffic or computer-driven car sounds its horn in about one case
            // in four, provided this car is faster than 100 (squared, 10000).
            if (Vector3LengthSquared(GetLinearVel()) > 10000.0f && otherCar != nullptr &&
                (otherCar->trafficCar || otherCar->computerDriven) &&
                (qz::platform::Rand() & 3) == 0) {
                otherCar->hornTimer = 1.0f;
            }
        }
        found->isNew = true;
    }
    pair->keep = 0;
}

// The order of the rules matters, since most of them return early: sensors must leave before any
// damage is dealt, and a wheel contact ends in the wheel loop and so never reaches the crash test.
void qzCar::OnContact(qzContactInfo* contact) {
    qzGeometry* mine = contact->geometry;
    qzGeometry* other = contact->otherGeometry;
    if (mine == nullptr || other == nullptr) {
        return;
    }
    // 1. Frictionless: traction is the driving model's.
    contact->body = &body_;
    contact->mu = 0.0f;
    contact->mu2 = 0.0f;

    // 2, 3. Sensors.
    if (mine == &sightRay_) {
        // UpdateTargeting clears this flag before each cast and reads it right after; the contact
        // itself is dropped so the ray pushes nothing.
        sightRayHit = true;
        contact->keep = 0;
        return;
    }
    if (Has(mine, kSensorBit)) {
        // Fills the candidate list during the search in UpdateTargeting; the car itself is left
        // out.
        if (mine == &sensorSphere_ && contact->otherHandler != nullptr &&
            contact->otherHandler != this) {
            AddTargetCandidate(contact->otherHandler, other);
        }
        contact->keep = 0;
        return;
    }
    if (Has(other, kSensorBit)) {
        return;
    }

    // 4. A destroyed car grips.
    if (health == 0.0f) {
        contact->mu = 500.0f;
        return;
    }

    // 5. Ram damage to bodiless owners.
    const float speed = Vector3Length(GetLinearVel());
    if (contact->otherHandler != nullptr && contact->otherBody == nullptr &&
        contact->otherHandler != this) {
        qzDamageMessageInfo damage;
        // Grows with speed up to 100 and then stays level: speed 45 gives 0.5, and 100 or more
        // gives about 1.11.
        damage.amount = std::min(speed, 100.0f) * 0.0111111f;
        if (ramTimer > 0.0f && type_ != nullptr) {
            damage.amount *= type_->uniqueRamDamageMultiplier;
            damage.actionKind = type_->uniqueRamAction;
        }
        damage.kind = 1;
        damage.attacker = GetEntityId();
        SendMessageTo(contact->otherHandler, qzMessages::qzDamageMessage, &damage);
        // The receiver reports through the same record that it took the hit; the contact is then
        // dropped, so the car drives on through it.
        if (damage.absorbed != 0) {
            contact->keep = 0;
            return;
        }
    }

    const bool againstWorldOrCar = Has(other, kWorldBits | kCarBodyBit);
    // 6. Wheels.
    for (int32_t i = 0; i < kWheels; ++i) {
        Wheel& wheel = *wheels_[static_cast<size_t>(i)];
        if (mine != &wheel.sphere) {
            continue;
        }
        if (againstWorldOrCar && jumpTimer > 0.75f) {
            // The dot product compares the z axes of the stored and the present rotation. A 2
            // second jump that ends facing the same way (d = 1) gives 20 points; facing the
            // opposite way (d = -1) gives 60.
            const float d = Vector3Dot(MatrixAxisZ(QuaternionToMatrix(lastLivingRotation)),
                                       MatrixAxisZ(QuaternionToMatrix(GetQuaternion())));
            const float exact = (2.0f - d) * jumpTimer * 10.0f;
            const int32_t points = TruncateToInt32(exact);
            lastPoints = points;
            for (float& c : scoreColour) {
                c = 1.0f;
            }
            ++jumps;
            comboTimer = 0.01f;
            score += static_cast<float>(points);
            if (!computerDriven && boost_ != nullptr) {
                // Uses the value before truncation, so a 20 point jump adds 0.2 fuel.
                boost_->AddFuel(exact * 0.01f);
                flashes[0] = 5.0f;
            }
        }
        if (againstWorldOrCar) {
            // Cleared after scoring, so the other wheels that land next find a zero timer and do
            // not score the same jump again.
            jumpTimer = 0.0f;
        }
        if (type_ != nullptr) {
            contact->softErp = type_->suspensionERP;
            contact->softCfm = type_->suspensionCFM;
        }
        if (againstWorldOrCar) {
            // Only surfaces tilted less than about 45 degrees count as ground, so brushing a wall
            // does not reset the air time that OnCamMode reads from this value.
            if (contact->normal.y > 0.707f) {
                wheel.contactValue = 0.0f;
            }
            wheel.compression =
                std::min(wheel.compression + contact->depth * 5.0f, wheel.maxCompression);
        }
        MarkSkid(i, *contact, speed);
        return;
    }

    // 7. Chassis box and corner spheres.
    qzCar* otherCar = Has(other, kCarBodyBit) ? AsCar(contact->otherHandler) : nullptr;
    if (againstWorldOrCar) {
        // Tested before the jump timer is cleared, so hitting such an object does not end a jump.
        if (ReactsToCarsItself(contact->otherHandler)) {
            contact->keep = 0;
            return;
        }
        // A chassis touch ends the jump without points, so landing on the roof or side scores
        // nothing unless a wheel touched first.
        jumpTimer = 0.0f;
    }
    if (crashTimer <= 0.0f && type_ != nullptr && againstWorldOrCar) {
        // The speed test below needs about 1.155 times this threshold. With crashSpeed 100 the
        // threshold is 277.8 and the car must exceed about 321.
        float threshold = type_->crashSpeed * 2.7777777f;
        bool counts = true;
        if (Has(other, kCarBodyBit)) {
            // A player's car crashes on another car only if that one is a player's too. A
            // computer-driven car hit by a player's car needs half the usual speed, and two
            // computer-driven cars keep the full threshold.
            if (IsPlayersCar(this)) {
                counts = IsPlayersCar(otherCar);
            } else if (IsPlayersCar(otherCar)) {
                threshold = type_->crashSpeed * 1.3888888f;
            }
        }
        // CrashIsSeen stands last so that its walk over the players' cameras runs only for hits
        // that would otherwise crash.
        if (counts && 0.75f * speed * speed > threshold * threshold &&
            VariableInt(qzCarVar::AllowCrashing, 0) != 0 && CrashIsSeen()) {
            StartCrash(otherCar);
        }
    }
    if (otherCar != nullptr) {
        const int32_t myId = GetEntityId();
        // A real touch is no near miss, so this car's record in the other car's list is marked as
        // ignored.
        for (NearMiss& record : otherCar->nearMissRecords) {
            if (record.carId == myId) {
                record.ignored = true;
            }
        }
        const float mySpeed2 = Vector3LengthSquared(GetLinearVel());
        const float otherSpeed2 = Vector3LengthSquared(otherCar->GetLinearVel());
        // Rewards the faster car of the two above speed 500 (squared, 250000). Setting the flash
        // value to 5 blocks a further reward until it has dropped below 2, so one long scrape does
        // not refill the tank at every contact.
        if (!otherCar->trafficCar && mySpeed2 > otherSpeed2 && mySpeed2 > 250000.0f &&
            flashes[2] < 2.0f) {
            if (boost_ != nullptr) {
                boost_->AddFuel(0.25f);
            }
            flashes[2] = 5.0f;
        }
        if (IsPlayersCar(otherCar)) {
            timeSinceScoring = 0.0f;
        }
    }
    if (settleCounter > 0.0f) {
        if (Has(other, kSolidPartBit | kCarBodyBit)) {
            // While the counter runs, the car passes through cars and solid parts. Each overlap
            // lifts the counter back to at least 0.1, so that it does not turn solid while still
            // inside one.
            settleCounter = std::max(settleCounter, 0.1f);
            contact->keep = 0;
            contact->continuePair = 0;
        } else if (Has(other, kWorldBits)) {
            airTime = 0.0f;
        }
    } else if (againstWorldOrCar) {
        airTime = 0.0f;
    }
}

// With a ghost file every crash counts as seen; otherwise some player's camera must lie within
// CrashRange, 500 by default. Distances are compared squared, which avoids a square root.
bool qzCar::CrashIsSeen() {
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    if (context != nullptr && context->HasGhostFile()) {
        return true;
    }
    if (level_ == nullptr) {
        return false;
    }
    const float range = VariableFloat(qzCarVar::CrashRange, 500.0f);
    const qzVector3 position = GetPosition();
    for (const qzLevelMLP::Player& player : level_->players) {
        if (player.camera != nullptr &&
            Vector3LengthSquared(player.camera->GetPosition() - position) <= range * range) {
            return true;
        }
    }
    return false;
}

void qzCar::StartCrash(qzCar* otherCar) {
    if (otherCar != nullptr) {
        qzEntityManager* manager = Manager();
        // Credit passes along a chain: if car A was crashed by B and C then runs into A, C's crash
        // is credited to B as well.
        qzCar* credited =
            manager != nullptr ? AsCar(manager->GetEntity(otherCar->creditedCarId)) : nullptr;
        if (credited == nullptr) {
            credited = otherCar;
        }
        // The combo grows only while its timer still runs: crashes at 0, 3 and 7 seconds count 1,
        // 2, 3 with the default 5 seconds, because each one restarts the timer.
        credited->crashCombo = credited->crashComboTimer > 0.0f ? credited->crashCombo + 1 : 1;
        credited->crashComboTimer = VariableFloat(qzCarVar::CrashComboTime, 5.0f);
        creditedCarId = credited->GetEntityId();
    }
    // OnCamModeOverride compares this with 9.8, so changing the start value also changes how long
    // the far view lasts at the beginning of a crash.
    crashTimer = 10.0f;
    qzVector3 axis{RandomFloat(-1.0f, 1.0f), RandomFloat(-1.0f, 1.0f), RandomFloat(-1.0f, 1.0f)};
    axis.x *= VariableFloat(qzCarVar::CrashAxisX, 1.0f);
    // The default factor of 100 makes the spin axis nearly vertical: (0.5, 0.5, 0.5) becomes (0.5,
    // 50, 0.5), which normalises to about (0.01, 1, 0.01).
    axis.y *= VariableFloat(qzCarVar::CrashAxisY, 100.0f);
    axis.z *= VariableFloat(qzCarVar::CrashAxisZ, 1.0f);
    if (Vector3LengthSquared(axis) > 0.0f) {
        Vector3Normalize(axis);
    } else {
        axis = {0.0f, 0.0f, -1.0f};
    }
    crashAxis = axis;
    StartCarEffect(this, qzSharedString(u"FX\\Car_Crash.xml"), true);
}

void qzCar::MarkSkid(int32_t wheel, const qzContactInfo& contact, float speed) {
    if (VehicleVideoDevice() == nullptr) {
        return;
    }
    // Any one cause is enough: steering with little grip, braking at speed, sliding at speed,
    // drifting under throttle, or an engine speed more than 1000 away from the one to send.
    bool marking = std::fabs(wheelAngleLeft) * (1.0f - grip) > 0.25f || speed * brake > 100.0f ||
                   slideAmount * speed > 100.0f || std::fabs(driftAngle) * throttle > 0.5f ||
                   std::fabs(engineSpeedToSend - engineSpeed) > 1000.0f;
    if (twoWheeler) {
        // On a two-wheeler only wheels 0 and 2 may mark, and wheel 0 stops marking as soon as a
        // wheelie lifts above 0.01.
        marking = marking && (wheel == 2 || (wheel == 0 && wheelie <= 0.01f));
    }
    Wheel& w = *wheels_[static_cast<size_t>(wheel)];
    qzSkidMarkMaker* maker = SkidMarkMaker();
    qzEntityManager* manager = level_ != nullptr ? level_->entityManager : nullptr;
    qzSkidMarkTrail* trail = nullptr;
    if (w.skidMarksId != 0 && maker != nullptr && manager != nullptr) {
        trail = maker->AsTrail(manager->GetEntity(w.skidMarksId));
    }
    if (!marking || !IsOnGround()) {
        if (trail != nullptr) {
            trail->Register(false);
        }
        // Forgetting the id makes the next skid begin a new trail, so separate skids are not
        // joined by a line.
        w.skidMarksId = 0;
        return;
    }
    // Runs once for each marking contact of this wheel. With StepSize 60 it takes off about
    // 0.0167, so the 0.025 interval lets every second contact through.
    w.markTimer -= 1.0f / ::VariableFloat(u"StepSize", 60.0f);
    if (w.markTimer <= 0.0f) {
        if (maker == nullptr) {
            NotYetForCar(u"The car's skid marks", u"skid marks");
        } else if (trail != nullptr) {
            // Reports a gap of more than 10 units since the wheel's previous marking contact to
            // the trail before the next mark is added.
            if (Vector3LengthSquared(contact.position - w.lastMarkPoint) > 100.0f) {
                trail->Register(true);
            }
        } else {
            qzEntity* entity = maker->TakeSkidMarks(level_);
            trail = maker->AsTrail(entity);
            w.skidMarksId = trail != nullptr ? entity->GetEntityId() : 0;
        }
        w.markTimer = 0.025f;
        if (trail != nullptr) {
            qzVector3 direction = GetLinearVel();
            if (Vector3LengthSquared(direction) > 0.0f) {
                Vector3Normalize(direction);
            }
            const qzVector3 offset =
                QuaternionToMatrix(GetQuaternion()).TransformVector(w.markOffset);
            // Wheels 2 and 3 get the distance covered in 0.025 seconds, the same as the mark
            // interval: at speed 400 that is 10 units.
            const float forward = wheel >= 2 ? speed * 0.025f : 0.0f;
            trail->AddMark(contact.position + contact.normal + offset, direction, contact.normal,
                           forward);
        }
    }
    // Updated on every marking contact, not just when a mark is added, so the gap test above
    // measures from one contact to the next.
    w.lastMarkPoint = contact.position;
}

void qzCar::OnPhysicsForce(qzPhysicsForceInfo* force) {
    if (crashTimer > 0.0f || force->joint == nullptr) {
        return;
    }
    qzContactJoint& joint = *force->joint;
    // The car's body can be on either side of the joint, so geometry, force and torque must all be
    // picked from the same side.
    const bool first = joint.GetBody1() == &body_;
    qzGeometry* mine = first ? joint.GetGeometry1() : joint.GetGeometry2();
    qzGeometry* other = first ? joint.GetGeometry2() : joint.GetGeometry1();
    bool chassis = mine == &chassisBox_;
    for (const auto& corner : corners_) {
        chassis = chassis || mine == corner.get();
    }
    // Wheel forces are left alone; only the chassis box and the corner spheres cause damage and
    // the corrections below.
    if (!chassis) {
        return;
    }
    const qzVector3 F = first ? force->force1 : force->force2;
    const qzVector3 T = first ? force->torque1 : force->torque2;
    const float f2 = Vector3LengthSquared(F);
    const float t2 = Vector3LengthSquared(T);
    if (!(f2 > 0.1f) && !(t2 > 0.1f)) {
        return;
    }
    qzBody* secondBody = first ? joint.GetBody2() : joint.GetBody1();
    // Near the ground and against something without a body, nine tenths of the vertical force is
    // countered so that scraping does not throw the car up: 1000 upwards leaves 100.
    if (f2 > 0.1f && IsGroundedWithin(0.5f) && secondBody == nullptr) {
        body_.AddForce({0.0f, -0.9f * F.y, 0.0f});
    }
    const qzMatrix inverse = MatrixTranspose(QuaternionToMatrix(GetQuaternion()));
    if (f2 > 0.1f) {
        impactVector += Vector3Rotate(F, inverse) * 1e-7f;
        qzDamageMessageInfo damage;
        damage.attacker = other != nullptr && other->owner != nullptr ? other->owner->GetEntityId()
                                                                      : GetEntityId();
        // A force of 1000000 over a step of 1/60 second gives about 0.83 before the ram
        // multiplier. Scaling by the step length keeps the total for a steady push independent of
        // the step rate.
        damage.amount = VariableFloat(qzCarVar::WorldDamage, 1.0f) * SqrtFast(f2) *
                        force->stepLength * 0.00005f;
        if (ramTimer > 0.0f && type_ != nullptr) {
            damage.amount *= type_->uniqueRamDamageMultiplier;
            damage.actionKind = type_->uniqueRamAction;
        }
        damage.kind = 1;
        SendMessageTo(this, qzMessages::qzDamageMessage, &damage);
    }
    if (t2 > 0.1f) {
        const qzVector3 local = Vector3Rotate(T, inverse);
        // Counters 99 percent of the torque about the body's own z axis, leaving the other two
        // axes alone: a local z of 500 keeps 5.
        body_.AddTorque(
            Vector3Rotate({0.0f, 0.0f, -0.99f * local.z}, QuaternionToMatrix(GetQuaternion())));
    }
}

void qzCar::OnDamageMessage(qzDamageMessageInfo* damage) {
    // Hits that name a geometry count only on the chassis box or a corner sphere; a message
    // without a geometry applies to the whole car.
    if (damage->geometry != nullptr && damage->geometry != &chassisBox_) {
        bool corner = false;
        for (const auto& sphere : corners_) {
            corner = corner || damage->geometry == sphere.get();
        }
        if (!corner) {
            return;
        }
    }
    if (health == 0.0f || (invulnerable && damage->forced == 0)) {
        return;
    }
    float amount = ScaleCarDamage(damage->amount, damage->kind);
    if (damage->kind == 1 && type_ != nullptr && type_->mass > 0.0f) {
        // Lighter cars suffer more: an amount of 10 becomes 40 at mass 2000 and 80 at mass 1000.
        // Unless forced, a single hit is then held to a fifth of the maximum health.
        amount = 1000.0f / type_->mass * amount * 8.0f;
        if (damage->forced == 0) {
            amount = std::min(amount, 0.2f * maxHealth);
        }
    }
    collisionShake += amount * 0.0005f;
    if (qzEntityManager* manager = Manager()) {
        qzEntityDamagedInfo told{damage->attacker, GetEntityId(), amount};
        // Walks a copy because a listener may remove itself while handling the message, which
        // would invalidate an iterator into the real list.
        for (int32_t id : std::vector<int32_t>(listeners_)) {
            if (qzEntity* listener = manager->GetEntity(id)) {
                SendMessageTo(listener, qzMessages::qzEntityDamaged, &told);
            }
        }
    }
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    // Without a game context, as a server, or outside a network game, health is decided here. A
    // pure client still tells listeners and shakes, but leaves its health unchanged.
    const bool decides = context == nullptr || context->NetworkServer() != nullptr ||
                         context->NetworkClient() == nullptr;
    if (amount > 0.1f && decides) {
        // Happens after the listeners were told, so they hear of the fatal hit before the list is
        // emptied.
        if (health - amount < 0.1f) {
            Kill(damage);
            listeners_.clear();
            DisableTurrets();
        }
        const float floor = VariableInt(qzCarVar::AllowCarDestroy, 0) != 0 ? 0.0f : 1.0f;
        health = std::max(health - amount, floor);
    }
    // Amounts up to 10 give no shake, 15 gives 0.5, and 20 or more gives the full 1.
    damageShake = std::clamp((amount - 10.0f) * 0.1f, 0.0f, 1.0f);
    crashSoundDamage += amount;
}

// Called for each sensor contact, so it may add one target several times if several of its shapes
// touch the sphere. A target that does not answer the message is no candidate.
void qzCar::AddTargetCandidate(qzEntity* target, qzGeometry* geometry) {
    qzTargetMessageInfo answer;
    if (SendMessageTo(target, qzMessages::qzTargetMessage, &answer) == 0) {
        return;
    }
    const qzVector3 where = geometry->GetPosition();
    const qzVector3 position = GetPosition();
    const float distance = Vector3Length(where - position);
    // Leads the target by the time needed to cover the distance at 8481.25 a second: at distance
    // 848.125 that is 0.1 seconds, so a velocity of 200 moves the point 20 units.
    const qzVector3 predicted = where + answer.velocity * (distance / 8481.25f);
    if (answer.factor == 0.0f) {
        return;
    }
    qzVector3 d = position - where;
    const float c =
        Vector3LengthSquared(d) > 0.0f
            ? Vector3Dot(Vector3Normalize(d), -MatrixAxisZ(QuaternionToMatrix(GetQuaternion())))
            : 0.0f;
    // A value of -1 means the target lies exactly along the body's negative z axis; -0.85 allows
    // about 32 degrees to either side of it.
    if (!(answer.priority > 0.0f && c < -0.85f)) {
        return;
    }
    TargetCandidate record;
    record.id = target->GetEntityId();
    record.priority = answer.priority;
    record.answer = answer.factor;
    record.alignment = c;
    record.predicted = predicted;
    record.position = where;
    auto place = candidates.begin();
    // Players' cars go to the front of the list regardless of angle; others are placed so that the
    // value closest to -1 comes first. UpdateTargeting relies on this order when it takes the
    // first clear candidate.
    if (!IsPlayersCar(AsCar(target))) {
        place = std::find_if(candidates.begin(), candidates.end(),
                             [&](const TargetCandidate& other) { return other.alignment > c; });
    }
    candidates.insert(place, record);
}

void qzCar::UpdateTargeting(float dt) {
    qzPhysicsWorld* world = PhysicsWorld();
    qzEntityManager* manager = Manager();
    searchTimer += dt;
    // The full search runs every 0.2 seconds because it costs a sphere query and up to one ray per
    // candidate; between searches only the locked target's position is refreshed.
    if (searchTimer >= 0.2f) {
        searchTimer = 0.0f;
        candidates.clear();
        lockedTarget = TargetCandidate();
        if (world == nullptr) {
            return;
        }
        sensorSphere_.SetPosition(GetPosition());
        sensorSphere_.Enable();
        // Must come after the list is cleared: the contacts found here go through OnContact, which
        // refills it. The sphere is enabled just for this query, so it takes no part in ordinary
        // collisions.
        world->CollideGeometry(&sensorSphere_);
        sensorSphere_.Disable();
        const qzVector3 position = GetPosition();
        for (const TargetCandidate& candidate : std::vector<TargetCandidate>(candidates)) {
            qzEntity* target = manager != nullptr ? manager->GetEntity(candidate.id) : nullptr;
            qzTargetMessageInfo answer;
            if (target == nullptr ||
                SendMessageTo(target, qzMessages::qzTargetMessage, &answer) == 0) {
                continue;
            }
            qzVector3 direction = candidate.predicted - position;
            const float length = Vector3Length(direction);
            Vector3NormalizeFast(direction);
            // The minimum keeps the ray's length above zero when the predicted point coincides
            // with the car.
            sightRay_.SetLength(std::max(length, 0.001f));
            sightRay_.Set(position, direction);
            sightRayHit = false;
            sightRay_.Enable();
            world->CollideGeometry(&sightRay_);
            sightRay_.Disable();
            // The first candidate whose ray meets nothing wins; if none qualifies, the lock stays
            // empty until the next search.
            if (!sightRayHit) {
                lockedTarget = candidate;
                break;
            }
        }
    } else if (lockedTarget.id != 0) {
        qzEntity* target = manager != nullptr ? manager->GetEntity(lockedTarget.id) : nullptr;
        qzTargetMessageInfo answer;
        if (target != nullptr && SendMessageTo(target, qzMessages::qzTargetMessage, &answer) != 0) {
            lockedTarget.position = answer.position;
        } else {
            // Only the position is cleared; the id stays until the next search replaces the lock.
            lockedTarget.position = kZeroVector3;
        }
    }
}

void qzCar::AimTurrets() {
    qzTurretAimInfo request;
    // The aim is stored relative to the body, so its z axis is turned by the body rotation to get
    // a world direction.
    request.aim = Vector3Rotate(MatrixAxisZ(QuaternionToMatrix(aimRotation)),
                                QuaternionToMatrix(GetQuaternion()));
    request.mask = static_cast<uint32_t>(aim);
    for (qzEntity* turret : turrets_) {
        SendMessageTo(turret, qzMessages::qzTurretAim, &request);
    }
}

// OnDamageMessage calls this on a fatal hit; turrets without a control are skipped.
void qzCar::DisableTurrets() {
    for (qzEntity* turret : turrets_) {
        if (qzTurretControl* control = TurretControlOf(turret)) {
            control->enabled = 0;
        }
    }
}
