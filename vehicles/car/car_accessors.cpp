// The car's accessors, its small message handlers and the handlers of the parts of the car
// still to come.
#include "audio/sound.h"
#include "foundation/math/scalar.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/car_special.h"
#include "vehicles/types/car_type.h"

#include <algorithm>

// Answers questions about the car's state and passes requests on to what is attached to it. Pose
// and velocity come from the physics body, and the orientation and target answers are built from
// the same getters. Turret requests go out over the car's turret list, while the listener and
// checkpoint messages edit lists of ids kept in the car. The driver is also held by id and looked
// up at each use, so its absence just skips the step that needs it.
qzVector3 qzCar::GetPosition() {
    return body_.GetPosition();
}

qzQuaternion qzCar::GetQuaternion() {
    qzQuaternion rotation;
    body_.GetQuaternion(rotation);
    return rotation;
}

qzVector3 qzCar::GetLinearVel() {
    return body_.GetLinearVel();
}

qzEntity* qzCar::GetDriver() const {
    qzEntityManager* manager = Manager();
    if (driverId == 0 || manager == nullptr) {
        return nullptr;
    }
    return manager->GetEntity(driverId);
}

void qzCar::RemoveFromScene() {
    if (GetManager() != nullptr) {
        GetManager()->RemoveEntity(this, 1);
    }
}

// The old special is detached before the new one is attached, and its type is read after that, so
// it must still exist during this call; the car does not delete it here. Passing the current
// special again detaches it and attaches it back with the same-type flag set.
void qzCar::SetSpecial(qzCarSpecial* newSpecial) {
    qzCarSpecial* old = special_;
    if (old != nullptr) {
        old->Attach(nullptr, false);
    }
    if (newSpecial != nullptr) {
        const bool sameType = old != nullptr && old->GetTypeId() == newSpecial->GetTypeId();
        newSpecial->Attach(this, sameType);
    }
    special_ = newSpecial;
}

void qzCar::ResetSpecials() {
    throttle = brake = steering = handbrake = 0.0f;
    if (special_ != nullptr) {
        special_->OnActionKey(false, false);
    }
    if (boost_ != nullptr) {
        boost_->SetPressed(false);
    }
    input.ClearFireKeys();
}

// A car without health leaves the placement untouched, so the caller keeps whatever it put there.
void qzCar::OnOrientation(qzCarPlacement* placement) {
    if (health > 0.0f) {
        placement->position = GetPosition();
        placement->rotation = GetQuaternion();
        placement->velocity = GetLinearVel();
    }
}

void qzCar::OnGetGeometry(qzGeometry** geometry) {
    *geometry = &chassisBox_;
}

void qzCar::OnTargetMessage(qzTargetMessageInfo* target) {
    target->geometry = &chassisBox_;
    target->position = GetPosition();
    target->rotation = GetQuaternion();
    target->velocity = GetLinearVel();
    target->health = health;
    target->maxHealth = maxHealth;
    // Half the box's diagonal, so a sphere of this radius encloses the chassis box: half extents
    // 2, 1, 2 give about 3.
    target->radius = Vector3LengthFast(chassisBox_.GetHalfExtents());
    target->priority = 1.0f + priority;
    // Must not be zero, since AddTargetCandidate drops a target that answers with factor 0.
    target->factor = 0.15f;
}

void qzCar::OnTurretTarget(qzTurretTargetInfo* target) {
    for (qzEntity* turret : turrets_) {
        SendMessageTo(turret, qzMessages::qzTurretTarget, target);
    }
}

// One find record passes through the turrets in turn and ends with the chosen id in bestId.
// Success needs both a delivered fire message and a turret that set the request's fired flag.
bool qzCar::FireLongestWaitingTurret(qzTurretFireInfo& request) {
    qzTurretFindInfo find;
    find.mask = request.mask;
    for (qzEntity* turret : turrets_) {
        SendTurretFind(turret, &find, 0);
    }
    return SendTurretFireTo(Manager(), find.bestId, &request, 0) != 0 && request.fired != 0;
}

void qzCar::SendTurretSetDamageMult(float multiplier) {
    for (qzEntity* turret : turrets_) {
        if (qzTurretControl* control = TurretControlOf(turret)) {
            control->SendTurretSetDamageMult(multiplier);
        }
    }
}

void qzCar::OnTurretAmmo(qzTurretAmmoInfo* request) {
    // Only these single-bit masks are answered; a combined mask such as 3 leaves the count as the
    // caller set it.
    switch (request->mask) {
        case 1:
            request->count = ammo[0];
            break;
        case 2:
            request->count = ammo[1];
            break;
        case 4:
            request->count = ammo[2];
            break;
        default:
            break;
    }
}

void qzCar::OnGetCheckpoint(int32_t* count) {
    *count = passedCheckpoints;
}

void qzCar::OnCarInit(int32_t* id) {
    if (special_ != nullptr && special_->GetManager() != nullptr) {
        special_->GetManager()->ChangeEntityId(special_, *id);
    }
}

void qzCar::OnAddEntityListener(int32_t* id) {
    // Each id is kept once, so a listener that registers twice still hears of each hit once, and
    // one removal is enough.
    if (std::find(listeners_.begin(), listeners_.end(), *id) == listeners_.end()) {
        listeners_.push_back(*id);
    }
}

void qzCar::OnDelEntityListener(int32_t* id) {
    auto found = std::find(listeners_.begin(), listeners_.end(), *id);
    if (found != listeners_.end()) {
        listeners_.erase(found);
    }
}

void qzCar::OnAddCheckpoint(int32_t* id) {
    checkpoints_.push_back(*id);
    if (qzEntity* driver = GetDriver()) {
        SendMessageTo(driver, qzMessages::qzAddTarget, id);
    }
}

void qzCar::OnDelCheckpoint(int32_t* id) {
    // Counts even when the id is not in the list; the erase below removes just the first match.
    ++passedCheckpoints;
    auto found = std::find(checkpoints_.begin(), checkpoints_.end(), *id);
    if (found != checkpoints_.end()) {
        checkpoints_.erase(found);
    }
    if (qzEntity* driver = GetDriver()) {
        SendMessageTo(driver, qzMessages::qzDelTarget, id);
    }
}

// For another car, returns the slot (0 to 2) that remembers it for 5 seconds; for anything else,
// returns its type id, or 0 if there is no such entity.
int32_t qzCar::HandleActionHit(int32_t id) {
    qzEntityManager* manager = Manager();
    qzEntity* other = manager != nullptr ? manager->GetEntity(id) : nullptr;
    if (other == nullptr || other->GetTypeId() != kTypeId) {
        return other != nullptr ? other->GetTypeId() : 0;
    }
    // Looking for a live slot with this id comes first; otherwise a repeated hit could take a
    // second slot for the same car.
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (actionHitIds[slot] == id && actionHitTimers[slot] > 0.0f) {
            actionHitTimers[slot] = 5.0f;
            return slot;
        }
    }
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (actionHitTimers[slot] <= 0.0f) {
            actionHitIds[slot] = id;
            actionHitTimers[slot] = 5.0f;
            return slot;
        }
    }
    // With no free slot, the one nearest to running out is reused: timers 4, 2 and 3 give slot 1.
    int32_t slot = actionHitTimers[0] > actionHitTimers[1] ? 1 : 0;
    if (actionHitTimers[2] < actionHitTimers[slot]) {
        slot = 2;
    }
    actionHitIds[slot] = id;
    actionHitTimers[slot] = 5.0f;
    return slot;
}

void qzCar::OnExtDamageMessage(void* payload) {
    if (payload != nullptr) {
        OnDamageMessage(&static_cast<qzExtDamageMessageInfo*>(payload)->damage);
    }
}

// The request's mask names the group whose longest-waiting turret fires it.
void qzCar::OnTurretFire(qzTurretFireInfo* request) {
    FireLongestWaitingTurret(*request);
}
