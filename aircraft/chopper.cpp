/*
 * Builds a helicopter out of a body mesh, a looping sound and one box geometry, then lets messages
 * drive it. The constructor ends by sending itself the respawn message, so the first placement and
 * later ones share one path. Scene-add puts the box into a physics world and starts the sound,
 * scene-del undoes both, and the destructor lets go of what is still held. The placement is kept
 * twice, in the entity for drawing and queries and in the box for collisions. Health gates damage:
 * at 0 the box is disabled, and a respawn enables it again.
 */
#include "aircraft/chopper.h"

#include "audio/audio.h"
#include "foundation/entity_manager.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "video/camera.h"
#include "weapons/explosion.h"

#include <algorithm>

namespace {

// The engine's world scale: sound distances are multiples of it.
constexpr float kWorldScale = 5.75f;
constexpr float kEngineNear = 100.0f * kWorldScale;
constexpr float kEngineFar = 1000.0f * kWorldScale;
constexpr float kHitNear = 500.0f;
constexpr float kHitFar = 2500.0f;
constexpr float kPi = 3.14159265f;
constexpr int32_t kBulletDamage = 3;
constexpr int32_t kRocketDamage = 5;
constexpr float kFallbackHalfExtent = 10.0f;
constexpr float kSmallestHalfExtent = 1.0f;

// The entity of the manager that takes geometry into the game's physics world, if any.
qzEntity* GameObjectOf(qzEntityManager* manager) {
    if (manager == nullptr) {
        return nullptr;
    }
    std::vector<qzEntity*> handlers;
    // The game object is recognised by the message it handles, not by its class. When several
    // entities handle it, the first one collected is taken.
    manager->CollectHandlers(handlers, qzMessages::qzGeometryAdd.Id());
    return handlers.empty() ? nullptr : handlers.front();
}

}  // namespace

void RegisterChopperNames() {
    // The initialiser of a function-local static runs on the first call alone, so each constructor
    // may call this and the names are still entered once.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzChopperInput);
        RegisterDamageMessageNames();
        return true;
    }();
    (void)registered;
}

// The order of steps matters: the mesh comes first because the box is sized from its nodes, and
// the respawn message last because its handler writes to the box.
qzChopper::qzChopper(qzLevelMLP* level, const qzChopperSpawnData& record,
                     qzChopperType* chopperType)
    : owner(level), type(chopperType) {
    RegisterChopperNames();
    health = record.health;
    maxHealth = record.maxHealth;
    // Copies the record's whole array, so `ammo` needs at least as many entries as the record has.
    std::copy(std::begin(record.ammo), std::end(record.ammo), ammo);

    model = std::make_unique<qzStaticMesh>(type->FilePath(u"Body.QZM"));
    if (level != nullptr && level->sceneVariables != nullptr) {
        model->SetParent(level->sceneVariables);
    }
    // Sound is optional: without an audio engine, or when PlaySound gives null, `engineSound`
    // stays null and each later use tests for that.
    if (qzAudio* audio = EngineAudio()) {
        engineSound = audio->PlaySound(type->engineSound, true, false, false);
        if (engineSound != nullptr) {
            engineSound->SetDistances(kEngineNear, kEngineFar);
            engineSound->SetVolume(1.0f);
            // The time scale now knows the sound, so the destructor has to take it out again
            // before the sound is released.
            g_GameTimeScale.AddChild(engineSound);
        }
    }

    // The rotors and the bounds of the body's "CHOPPER" nodes.
    qzVector3 low{1e8f, 1e8f, 1e8f};
    qzVector3 high{-1e8f, -1e8f, -1e8f};
    bool found = false;
    for (qzSubmesh& node : model->submeshes) {
        if (node.name.StartsWithNoCase(u"CHOPPER")) {
            found = true;
            // Each node box is turned into its two corners to form a union. Nodes covering x from
            // -2 to 1 and from 0 to 4 give low.x -2 and high.x 4, hence a centre of 1 and a half
            // extent of 3.
            const qzVector3 a = node.box.centre - node.box.halfExtents;
            const qzVector3 b = node.box.centre + node.box.halfExtents;
            low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
            high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
        }
        // The rotor names do not begin with "CHOPPER", so tagging the blades never widens the box.
        if (node.name.EqualsNoCase(u"Heli blades [main]")) {
            node.userTag = kMainRotorKind;
        } else if (node.name.EqualsNoCase(u"Heli blades [back]")) {
            node.userTag = kTailRotorKind;
        }
    }
    qzVector3 centre;
    qzVector3 half;
    if (found) {
        centre = (low + high) * 0.5f;
        half = (high - low) * 0.5f;
    } else {
        centre = model->bounds.centre;
        half = model->bounds.halfExtents;
        // One flat axis is enough to drop the model's bounds, centre included. The tripling below
        // still applies, so this fallback ends with half extents of 10, 10 and 30.
        if (half.x <= 0.0f || half.y <= 0.0f || half.z <= 0.0f) {
            centre = {};
            half = {kFallbackHalfExtent, kFallbackHalfExtent, kFallbackHalfExtent};
        }
    }
    half.z *= 3.0f;
    // Clamped after the tripling: a z of 0.2 becomes 0.6 and then 1. Flat "CHOPPER" nodes rely on
    // this, since the test for empty bounds above covers only the whole model.
    half = {std::max(half.x, kSmallestHalfExtent), std::max(half.y, kSmallestHalfExtent),
            std::max(half.z, kSmallestHalfExtent)};
    box = std::make_unique<qzBoxGeometry>(half);
    // The offset carries the shift to the nodes' centre, so OnRespawn can give the box the
    // entity's own position unchanged.
    box->SetOffset(centre);
    box->owner = this;
    box->SetCategoryBits(kCategoryBits);
    box->SetCollideBits(kCollideBits);
    box->flags |= qzGeometry::Active;
    box->Enable();

    qzRespawnRequest placement;
    placement.position = record.position;
    placement.rotation = record.rotation;
    SendMessageTo(this, qzMessages::qzRespawnMessage, &placement);
}

// Outside links are cut before the objects go: the sound leaves its time scale before its release,
// and the box leaves its world before it is freed. Otherwise both would be left with pointers to
// dead objects.
qzChopper::~qzChopper() {
    if (engineSound != nullptr) {
        engineSound->StopAndRewind();
        if (qzTimeScale* parent = engineSound->Parent()) {
            parent->EraseChild(engineSound);
        }
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(engineSound);
        }
        engineSound = nullptr;
    }
    // The box itself is asked for its world, because `joined_` is null when the game object took
    // the geometry in.
    if (qzPhysicsWorld* world = box->GetWorld()) {
        world->RemoveGeometry(box.get());
    }
    box.reset();
    model.reset();
}

qzVector3 qzChopper::ReportedVelocity() const {
    return Vector3Rotate(localVelocity, QuaternionToMatrix(rotation)) + worldVelocity;
}

void qzChopper::OnGameReset(int32_t*) {
    Destroy(1);
}

// Must write the box as well as the entity, because collisions and the visibility test read the
// box while drawing reads the entity. Listeners, the AI target and ammo are kept across a respawn.
void qzChopper::OnRespawn(qzRespawnRequest* request) {
    position = request->position;
    rotation = request->rotation;
    box->SetPosition(position);
    box->SetQuaternion(rotation);
    localVelocity = {};
    worldVelocity = {};
    health = maxHealth;
    // Pairs with the Disable in OnDamage; without it a helicopter that was destroyed would come
    // back with full health but stay out of collisions.
    box->Enable();
    if (engineSound != nullptr) {
        engineSound->Set3DPosition(position, worldVelocity);
    }
}

void qzChopper::OnOrientation(qzCarPlacement* answer) {
    answer->position = position;
    answer->rotation = rotation;
    answer->velocity = ReportedVelocity();
}

void qzChopper::OnCamOrientation(qzCamOrientationRequest* request) {
    request->position = position;
    // The camera gets the body's rotation after half a turn about the local y axis, so its x and z
    // axes point opposite to the body's. The velocity below uses the unturned rotation.
    qzQuaternion turned = rotation;
    QuaternionRotateLocalAxis(turned, {0.0f, 1.0f, 0.0f}, kPi);
    request->attached = turned;
    request->detached = turned;
    const qzVector3 motion = Vector3Rotate(localVelocity, QuaternionToMatrix(rotation));
    request->unused[0] = motion.x;
    request->unused[1] = motion.y;
    request->unused[2] = motion.z;
}

void qzChopper::OnCamModeOverride(qzCamModeOverrideRequest* request) {
    if (health <= 0.0f) {
        request->mode = kDestroyedCameraMode;
        request->jumpAllowed = 0;
        request->collide = 0;
    }
}

void qzChopper::OnCamMode(qzCamMode* record) {
    // The record is question and answer in one: its Mode picks the entry, then the whole record is
    // overwritten. With three cameras, modes 0 to 2 are answered.
    if (record->Mode >= 0 && record->Mode < static_cast<int32_t>(type->cameras.size())) {
        *record = type->cameras[static_cast<size_t>(record->Mode)];
    }
}

void qzChopper::OnCamEdit(qzCamEditRequest* request) {
    if (request->mode >= 0 && request->mode < static_cast<int32_t>(type->cameras.size())) {
        // Hands out a pointer into the type's own list, so an edit reaches every helicopter of
        // this type. The pointer is good only until that list is refilled or released.
        request->record = &type->cameras[static_cast<size_t>(request->mode)];
    }
}

void qzChopper::OnCamSave(uint8_t*) {
    type->SaveCameras();
}

void qzChopper::OnSceneAdd(uint8_t*) {
    // A box that is already in a world is not added a second time.
    if (box->GetWorld() == nullptr && joined_ == nullptr) {
        qzGeometry* geometry = box.get();
        if (qzEntity* game = GameObjectOf(GetManager())) {
            SendMessageTo(game, qzMessages::qzGeometryAdd, &geometry);
        } else if (owner != nullptr && owner->physicsWorld != nullptr) {
            owner->physicsWorld->AddGeometry(geometry);
            // Set for the direct route alone; OnSceneDel reads it to decide whether to leave the
            // world itself or to ask the game object.
            joined_ = owner->physicsWorld;
        }
    }
    if (engineSound != nullptr) {
        engineSound->Set3DPosition(position, worldVelocity);
        engineSound->Play(true);
    }
}

void qzChopper::OnSceneDel(uint8_t*) {
    if (engineSound != nullptr) {
        engineSound->Stop();
    }
    qzGeometry* geometry = box.get();
    if (joined_ != nullptr) {
        // The box may have left this world in the meantime, so it is removed only if it is still
        // there.
        if (box->GetWorld() == joined_) {
            joined_->RemoveGeometry(geometry);
        }
        joined_ = nullptr;
    } else if (qzEntity* game = GameObjectOf(GetManager())) {
        SendMessageTo(game, qzMessages::qzGeometryDel, &geometry);
    }
}

void qzChopper::OnAITarget(qzAITargetInfo* target) {
    aiTarget = *target;
}

void qzChopper::OnTargetMessage(qzTargetMessageInfo* record) {
    record->position = position;
    record->rotation = rotation;
    record->velocity = ReportedVelocity();
    record->health = health;
    record->maxHealth = maxHealth;
    record->priority = health != 0.0f ? 1.0f : -1.0f;
}

void qzChopper::OnDamage(qzDamageMessageInfo* damage) {
    // The exact comparison works because the fatal hit below stores exactly 0. Returning here
    // keeps later hits from adding explosions, sounds or kill messages.
    if (health == 0.0f) {
        return;
    }
    float amount = damage->amount;
    // Id 0 is ruled out first, so a helicopter without an id does not match a player slot that
    // also holds 0.
    const bool playersOwn = owner != nullptr && !owner->players.empty() && GetEntityId() != 0 &&
                            owner->players[0].entityId == GetEntityId();
    // An amount of 20 at difficulty 0 becomes 16 for player 0's own helicopter and 25 for another;
    // at 2 it is the reverse. Other values leave 20.
    switch (g_Variables.Get(u"Game_Difficulty").GetInt(1)) {
        case 0:
            amount *= playersOwn ? 0.8f : 1.25f;
            break;
        case 2:
            amount *= playersOwn ? 1.25f : 0.8f;
            break;
        default:
            break;
    }
    qzAudio* audio = EngineAudio();
    // The time scale serves as the volume of hit sounds: at half speed a rocket hit plays at 0.5
    // and a bullet at 0.25.
    const float volume = g_GameTimeScale.GetScale();
    if (damage->kind == kBulletDamage && audio != nullptr) {
        audio->PlaySoundEx(kHitSounds[qz::platform::Rand() % 3], position, kHitNear, kHitFar,
                           volume * 0.5f, nullptr);
    }
    health -= ScaleDamage(amount, damage->kind, kDamageTargetAircraft);
    qzEntityManager* manager = GetManager();
    const qzVector3 at = box->GetPosition();
    if (health <= 0.0f) {
        health = 0.0f;
        if (manager != nullptr) {
            manager->AddEntity(
                new qzNewExplosion(at, GetEntityId(), damage->attacker, kExplosionEffect));
            const qzEntityKilledInfo kill{damage->attacker, GetEntityId()};
            // Loops over a copy, since a listener may add or remove listeners while it handles the
            // message, which would invalidate iterators into `listeners`. Ids whose entity is gone
            // are skipped.
            const std::vector<int32_t> told = listeners;
            for (int32_t id : told) {
                if (qzEntity* listener = manager->GetEntity(id)) {
                    // A fresh copy for each listener keeps one handler's changes from reaching the
                    // next.
                    qzEntityKilledInfo copy = kill;
                    SendMessageTo(listener, qzMessages::qzEntityKilled, &copy);
                }
            }
        }
        // Disabled rather than removed from its world, so a respawn only has to enable it. This
        // happens without a manager too.
        box->Disable();
    }
    // Also reached after the fatal step, so a rocket that destroys the helicopter adds two
    // explosions, while a bullet adds one and only when it kills.
    if (damage->kind == kRocketDamage) {
        if (audio != nullptr) {
            audio->PlaySoundEx(kRocketHitSound, position, kHitNear, kHitFar, volume, nullptr);
        }
        if (manager != nullptr) {
            manager->AddEntity(
                new qzNewExplosion(at, GetEntityId(), damage->attacker, kExplosionEffect));
        }
    }
}

void qzChopper::OnVisTest(qzVisTest* test) {
    qzBox bounds{};
    box->GetBoundingBox(bounds);
    // The collision box doubles as the culling volume. `visible` is only ever set here, never
    // cleared, so the sender must start it at its "no" value.
    if (test->camera == nullptr || test->camera->frustum.IntersectsBox(bounds)) {
        test->visible = 1;
    }
}

void qzChopper::OnRender(qzRender* request) {
    if (model == nullptr) {
        return;
    }
    model->Render(MatrixFromQuaternionPosition(rotation, position), request->pass,
                  static_cast<uint32_t>(request->techniqueOverride), nullptr);
}

void qzChopper::OnAddEntityListener(int32_t* id) {
    listeners.push_back(*id);
}

void qzChopper::OnDelEntityListener(int32_t* id) {
    // Removes a single entry: an id added twice is told twice and has to be removed twice. An
    // unknown id is ignored.
    const auto found = std::find(listeners.begin(), listeners.end(), *id);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}

// The caller borrows the box; the helicopter keeps ownership and frees it in its destructor.
void qzChopper::OnGetGeometry(qzGeometry** out) {
    *out = box.get();
}

qzChopper* MakeChopper(qzLevelMLP* level, const qzChopperSpawnData& record) {
    // Looked up before anything is allocated, so a failure leaves nothing to free.
    qzChopperType* type = FindChopperType(record.typeName);
    if (type == nullptr) {
        return nullptr;
    }
    return new qzChopper(level, record, type);
}

qzEntity* qzChopperMaker::MakeChopper(const qzChopperSpawnData& record, qzLevelMLP* owner,
                                      qzEntityManager*) {
    // The leading `::` selects the free function; without it the name would resolve to this
    // member, which takes other parameters.
    return ::MakeChopper(owner, record);
}
