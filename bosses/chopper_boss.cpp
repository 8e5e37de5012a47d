/*
 * Keeps a damageable target whose pose lives in its collision box: Place and OnChopperData write
 * the box, while the orientation query, target query and drawing read it back. The constructor
 * builds model, box and sound, Place then enters the box in the physics world and the boss in the
 * entity manager, and the destructor undoes the sound and physics links before freeing them.
 * Damage runs health down to zero once and reports the kill to the registered listeners.
 */
#include "bosses/chopper_boss.h"

#include "audio/audio.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/time_scale.h"
#include "model/physics/physics_world.h"

#include <algorithm>

namespace {

constexpr float kRotorNear = 250.0f;
constexpr float kRotorFar = 2500.0f;
constexpr float kRocketNear = 500.0f;
constexpr float kRocketFar = 2500.0f;
constexpr int32_t kWeakDamageKind = 2;
constexpr float kWeakDamageFactor = 0.1f;

}  // namespace

void RegisterChopperBossNames() {
    // The static's initialiser runs on the first call alone, so each constructor may call this
    // without entering the names twice.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzChopperData);
        RegisterMessageName(qzMessages::qzChopperRocket);
        RegisterDamageMessageNames();
        return true;
    }();
    (void)registered;
}

qzChopperBoss::qzChopperBoss(qzLevelMLP* level)
    : model(std::make_unique<qzAdvancedMesh>(nullptr, kModelFile, u"")),
      box(std::make_unique<qzBoxGeometry>(qzVector3{1.0f, 1.0f, 1.0f})),
      world_(level != nullptr ? level->physicsWorld : nullptr) {
    RegisterChopperBossNames();
    if (level != nullptr && level->sceneVariables != nullptr) {
        model->variables.SetParent(level->sceneVariables);
    }
    box->owner = this;
    box->SetHalfExtents(model->bounds.halfExtents);
    box->flags |= qzGeometry::Active;
    box->SetCategoryBits(0x8004);
    box->SetCollideBits(0x4);
    if (qzAudio* audio = EngineAudio()) {
        rotorSound = audio->PlaySound(kRotorSound, true, false, false);
        if (rotorSound != nullptr) {
            rotorSound->SetDistances(kRotorNear, kRotorFar);
            g_GameTimeScale.AddChild(rotorSound);
        }
    }
}

qzChopperBoss::~qzChopperBoss() {
    if (rotorSound != nullptr) {
        rotorSound->StopAndRewind();
        // The constructor made the sound a child of the game time scale, which would keep a
        // pointer to a released sound if it were not detached first.
        if (qzTimeScale* parent = rotorSound->Parent()) {
            parent->EraseChild(rotorSound);
        }
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(rotorSound);
        }
        rotorSound = nullptr;
    }
    if (qzPhysicsWorld* world = box->GetWorld()) {
        world->RemoveGeometry(box.get());
    }
    box.reset();
    model.reset();
}

void qzChopperBoss::Place(qzEntityManager& manager, const qzVector3& position,
                          const qzQuaternion& rotation, const std::vector<int32_t>& spawns,
                          int32_t entityId) {
    box->SetPosition(position);
    box->SetQuaternion(rotation);
    // The box is posed before it joins, so that it enters the world at its place; the check on its
    // world keeps a second Place from adding it twice.
    if (world_ != nullptr && box->GetWorld() == nullptr) {
        world_->AddGeometry(box.get());
    }
    spawnList = spawns;
    phase = kPlaced;
    if (rotorSound != nullptr) {
        rotorSound->Set3DPosition(position, {});
        rotorSound->Play(true);
    }
    manager.AddEntityWithId(this, entityId);
}

void qzChopperBoss::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzChopperBoss::OnOrientation(qzCarPlacement* request) {
    request->position = box->GetPosition();
    box->GetQuaternion(request->rotation);
}

void qzChopperBoss::OnGetGeometry(qzGeometry** out) {
    *out = box.get();
}

void qzChopperBoss::OnTargetMessage(qzTargetMessageInfo* record) {
    record->geometry = box.get();
    record->position = box->GetPosition();
    box->GetQuaternion(record->rotation);
    record->health = health;
    record->maxHealth = maxHealth;
    record->priority = 1.0f;
}

void qzChopperBoss::OnVisTest(qzVisTest* test) {
    test->visible = 1;
    test->render = 1;
}

void qzChopperBoss::OnRender(qzRender* message) {
    if (model == nullptr || model->mesh == nullptr) {
        return;
    }
    qzQuaternion rotation;
    box->GetQuaternion(rotation);
    const qzMatrix placement = MatrixFromQuaternionPosition(rotation, box->GetPosition());
    model->RenderSingle(placement, *message, nullptr);
}

void qzChopperBoss::OnDamage(qzDamageMessageInfo* damage) {
    if (health == 0.0f) {
        return;
    }
    float amount = ScaleDamage(damage->amount, damage->kind, kDamageClass);
    // If ScaleDamage returns 500, kind 2 takes off 50, so full health goes from 4000 to 3950.
    if (damage->kind == kWeakDamageKind) {
        amount *= kWeakDamageFactor;
    }
    health -= amount;
    if (health > 0.0f) {
        return;
    }
    // Clamped to exactly 0, which the equality test at the top relies on; set before the messages
    // go out, so damage sent by a listener in reply returns early.
    health = 0.0f;
    phase = kDestroyed;
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    qzEntityKilledInfo kill{damage->attacker, GetEntityId()};
    // A copy, since a listener may remove itself while handling the message, and erasing from the
    // list being walked would break the loop. Ids whose entity is gone are skipped.
    const std::vector<int32_t> told = listeners;
    for (int32_t id : told) {
        if (qzEntity* listener = manager->GetEntity(id)) {
            SendMessageTo(listener, qzMessages::qzEntityKilled, &kill);
        }
    }
}

void qzChopperBoss::OnAddEntityListener(int32_t* id) {
    if (std::find(listeners.begin(), listeners.end(), *id) == listeners.end()) {
        listeners.push_back(*id);
    }
}

void qzChopperBoss::OnDelEntityListener(int32_t* id) {
    std::erase(listeners, *id);
}

void qzChopperBoss::OnChopperData(qzChopperDataRecord* record) {
    box->SetPosition(record->position);
    box->SetQuaternion(record->rotation);
    externalState = record->state;
}

void qzChopperBoss::OnChopperRocket(qzVector3* position) {
    // The time scale doubles as the volume: at half speed the launch plays at 0.5, and at scale 0
    // it is not played.
    const float volume = g_GameTimeScale.GetScale();
    if (qzAudio* audio = EngineAudio(); audio != nullptr && volume > 0.0f) {
        audio->PlaySoundEx(kRocketSound, *position, kRocketNear, kRocketFar, volume, nullptr);
    }
}
