// Trees: damage, the fall and the reset.
#include "world/objects/tree.h"

#include "world/objects/damage_object.h"
#include "world/objects/world_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079632679f;

}  // namespace

qzTree::qzTree(qzLevelMLP* owner, const qzSharedString& soundPattern) : level(owner) {
    crashSounds = FindSoundFiles(soundPattern);
}

// The listeners are dropped, so whoever wants to hear of the next fall must register again after a
// reset.
void qzTree::OnGameReset(int32_t* unused) {
    hitPoints = maxHitPoints;
    fallTime = 0.0f;
    listeners.clear();
    qzWorldObject::OnGameReset(unused);
}

// Damage to a fallen tree is ignored, so `Fall` runs once from here and the listeners hear of one
// kill until the next reset.
void qzTree::OnDamageMessage(qzDamageMessageInfo* damage) {
    if (Fallen()) {
        return;
    }
    hitPoints -= ScaleDamage(damage->amount, damage->kind, kDamageTargetCar);
    if (hitPoints <= 0.0f) {
        Fall(damage->attacker);
    }
}

void qzTree::Fall(int32_t attacker) {
    // Damage can take the hit points below zero, but `Fallen()` compares with exactly 0. Left at
    // -4, the tree would count as standing.
    hitPoints = 0.0f;
    fallTime = 0.0f;
    PlayOneOf(crashSounds, position, 1000.0f, 10000.0f);
    // Away from the attacker: the tree tips about the horizontal axis across that direction.
    qzVector3 away{1.0f, 0.0f, 0.0f};
    away = Vector3Rotate(away, QuaternionToMatrix(orientation));
    qzEntityManager* manager = GetManager();
    if (qzEntity* hitter =
            manager != nullptr && attacker != 0 ? manager->GetEntity(attacker) : nullptr) {
        qzTargetMessageInfo target;
        // A return of 0 means that the attacker gave no position, and the tree's own x axis stays
        // in use.
        if (SendMessageTo(hitter, qzMessages::qzTargetMessage, &target) != 0) {
            qzVector3 d = Vector3Subtract(position, target.position);
            // Height is dropped so that the tree tips sideways. An attacker straight above or
            // below then leaves almost no length, and the default direction is kept.
            d.y = 0.0f;
            if (Vector3LengthSquared(d) > 1e-6f) {
                away = d;
            }
        }
    }
    // The default direction can slope when the tree was placed leaning. If it points straight up,
    // nothing is left after flattening and the world's x axis serves.
    away.y = 0.0f;
    if (Vector3LengthSquared(away) <= 1e-6f) {
        away = {1.0f, 0.0f, 0.0f};
    }
    // With `away` at (1, 0, 0), the cross product below gives (0, 0, -1).
    Vector3Normalize(away);
    // Turning by a positive angle about up x away brings the top towards `away`.
    fallAxis = Vector3Cross({0.0f, 1.0f, 0.0f}, away);
    // Sent last, so a listener that looks at the tree finds it fallen and its axis set.
    TellListenersKilled(manager, listeners, attacker, GetEntityId());
}

float qzTree::TiltAngle() const {
    if (!Fallen()) {
        return 0.0f;
    }
    // Slow at first, like a trunk that gives way, then down.
    const float t = std::min(fallTime / kFallTime, 1.0f);
    // Halfway, after one second, t is 0.5 and the tilt a quarter of the full angle, 22.5 degrees;
    // from two seconds on it stays at 90.
    return kHalfPi * t * t;
}

void qzTree::OnUpdate(float* elapsed) {
    if (!Fallen()) {
        return;
    }
    // The time runs on after the tree lies flat, because `OnVisTest` waits for it to reach
    // `kVisibleTime`.
    fallTime += *elapsed;
    // Each update starts again from the spawn orientation, so rounding errors do not build up over
    // the fall.
    orientation =
        QuaternionMultiply(spawnOrientation, QuaternionFromAxisAngle(fallAxis, TiltAngle()));
    RebuildWorldMatrix();
    UpdateWorldBox();
}

void qzTree::OnVisTest(qzVisTest* test) {
    if (Fallen() && fallTime >= kVisibleTime) {
        test->visible = 0;
        return;
    }
    qzWorldObject::OnVisTest(test);
}

void qzTree::OnTriangleContact(qzTriangleContactInfo* contact) {
    if (Fallen()) {
        contact->keep = 0;
    }
}

// The tree answers with the world's shared collision geometry, or null without a manager or a
// world. The lookup by type id is what justifies the static cast.
void qzTree::OnGetGeometry(qzGeometry** geometry) {
    qzEntityManager* manager = GetManager();
    qzEntity* world =
        manager != nullptr ? manager->FindEntityOfType(qzWorldGeometry::kTypeId) : nullptr;
    *geometry = world != nullptr ? static_cast<qzWorldGeometry*>(world) : nullptr;
}

// Ids are not checked for duplicates: one added twice is told twice, and a removal takes out one
// entry.
void qzTree::OnAddEntityListener(int32_t* id) {
    listeners.push_back(*id);
}

void qzTree::OnDelEntityListener(int32_t* id) {
    auto found = std::find(listeners.begin(), listeners.end(), *id);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}

bool qzTree::GetRenderMatrices(qzMatrix& world, uint32_t& worldKey, qzMatrix& previous,
                               uint32_t& previousKey) {
    if (!Fallen()) {
        return qzWorldObject::GetRenderMatrices(world, worldKey, previous, previousKey);
    }
    // While fallen, both matrices are the current one and the keys are left unwritten; the false
    // return goes with that.
    world = worldMatrix;
    previous = worldMatrix;
    return false;
}
