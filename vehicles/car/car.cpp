// The car's life: construction, scene add and removal, the damage-stage model, respawn, kill,
// destruction, and what exists of its update.
#include "vehicles/car/car.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/console.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/car/car_side_ram.h"
#include "vehicles/car/car_special.h"
#include "vehicles/types/car_type.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

namespace {

// Null when the engine's audio object is missing or is not a qzAudio. Scene add and removal test
// this before they touch the sounds.
qzAudio* CarAudio() {
    return dynamic_cast<qzAudio*>(g_Engine.Audio());
}

// Case-insensitive prefix test of a node name.
bool NameStartsWith(const qzSharedString& name, std::u16string_view prefix) {
    const std::u16string_view text = name.View();
    // The length test keeps the loop from reading past the end of a short name. An empty prefix
    // matches every name, so callers must rule that out themselves.
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towupper(text[i]) != std::towupper(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

qzCar::qzCar() {
    BuildMembers();
}

qzCar::qzCar(qzLevelMLP* level, qzCarType* type, const qzCarSetup& setupBlock) {
    // The spheres and wheels have to exist before Init is handed the level, type and setup.
    BuildMembers();
    Init(level, type, setupBlock);
}

void qzCar::BuildMembers() {
    for (int i = 0; i < kCornerSpheres; ++i) {
        corners_[i] = std::make_unique<qzSphereGeometry>(6.0f);
    }
    for (int i = 0; i < kWheels; ++i) {
        wheels_[i] = std::make_unique<Wheel>(1.0f);
    }
    setup = qzCarSetup(0);
    // A function-local static is initialised once, so the message names are registered by the
    // first car built and not again by later ones.
    static const bool registered = [] {
        RegisterCarMessageNames();
        return true;
    }();
    (void)registered;
}

qzCar::~qzCar() {
    ReleaseSounds();
    DestroyDamageObjects();
    boost_.reset();
    DestroySpecial();
    // The model instances leave their manager with the car; those that never joined one are
    // deleted here.
    for (qzAdvancedMesh* model : damageStages_) {
        if (model->GetManager() != nullptr) {
            model->GetManager()->RemoveEntity(model, 1);
        }
        delete model;
    }
    damageStages_.clear();
    // currentModel_ only points at one of the damage stages deleted above, so it is cleared and
    // not deleted a second time. The turret list is filled from a stage's node entities and is
    // dropped for the same reason.
    currentModel_ = nullptr;
    turrets_.clear();
    for (qzStaticMesh* mesh : staticMeshes_) {
        delete mesh;
    }
    staticMeshes_.clear();
    ReleaseCarRenderResources(this, plateTexture_, plateShader_);
    ReleaseShadowResources();
    plateTexture_ = nullptr;
    plateShader_ = nullptr;
    // The geometries leave the world as members; the body goes after them.
    for (auto& wheel : wheels_) {
        wheel->sphere.SetBody(nullptr);
    }
    for (auto& corner : corners_) {
        corner->SetBody(nullptr);
    }
    chassisBox_.SetBody(nullptr);
}

qzPhysicsWorld* qzCar::PhysicsWorld() const {
    return level_ != nullptr ? level_->physicsWorld : nullptr;
}

// The manager the car has already joined wins. The level's manager is the fallback for a car that
// has not been added yet, which is what lets the static Spawn find one.
qzEntityManager* qzCar::Manager() const {
    if (GetManager() != nullptr) {
        return GetManager();
    }
    return level_ != nullptr ? level_->entityManager : nullptr;
}

float qzCar::VariableFloat(qzCarVar variable, float fallback) const {
    qzVariable* v = variables_[static_cast<size_t>(variable)];
    // An unset variable and one with empty text both give the fallback, so an empty text is not
    // read as zero.
    return v != nullptr && !v->Text().View().empty() ? v->GetFloat(fallback) : fallback;
}

int32_t qzCar::VariableInt(qzCarVar variable, int32_t fallback) const {
    qzVariable* v = variables_[static_cast<size_t>(variable)];
    return v != nullptr && !v->Text().View().empty() ? v->GetInt(fallback) : fallback;
}

// Read afresh at scene add and again at scene removal. Both must see the same value, or the corner
// spheres are not added and removed in pairs.
bool qzCar::CornerSpheresInWorld() const {
    return VariableInt(qzCarVar::NoLineCollision, 0) != 0;
}

// Joins the car to its manager first and then places it through a respawn message, so that a new
// car and a respawned one share the same placement code in OnRespawnMessage. An id of 0 asks the
// manager for a new one. Returns 0 without a manager, otherwise the result of sending the message.
int32_t qzCar::Spawn(qzCar* car, const qzVector3& position, const qzQuaternion& rotation,
                     const qzVector3& velocity, int32_t id) {
    qzEntityManager* manager = car->Manager();
    if (manager == nullptr) {
        ConsolePrintf(&g_Console, "^1A car was spawned without an entity manager");
        return 0;
    }
    if (id == 0) {
        manager->AddEntity(car);
    } else {
        manager->AddEntityWithId(car, id);
    }
    qzRespawnMessageInfo message = MakeRespawnRequest(position, rotation, velocity);
    return SendMessageTo(car, qzMessages::qzRespawnMessage, &message);
}

void qzCar::OnSceneAdd(uint8_t*) {
    // Must be set before UpdateDamageModel, which adds the model to the manager only while the car
    // is in the scene. Clearing currentModel_ makes whichever stage is chosen count as a change,
    // so turrets and damage objects are rebuilt. Clearing modelsClassified_ lets that rebuild
    // reset the wheel nodes.
    inScene_ = true;
    creditedCarId = GetEntityId();
    currentModel_ = nullptr;
    modelsClassified_ = false;
    UpdateDamageModel();

    qzEntityManager* manager = Manager();
    if (type_ != nullptr) {
        // A type with police lights gets the siren special, and other types get a horn built from
        // their own sound and distances. The special is a separate entity, so it also has to join
        // the manager.
        if (!type_->policeLights.empty()) {
            SetSpecial(new qzCarCop(u"Audio\\Vehicles\\Police.wav"));
        } else {
            SetSpecial(new qzCarHorn(type_->hornSound, type_->soundDistances[10],
                                     type_->soundDistances[11]));
        }
        if (manager != nullptr) {
            manager->AddEntity(special_);
        }
    }
    boost_ = std::make_unique<qzCarBoost>(level_);
    boost_->Bind(this);
    sideRam = std::make_unique<qzCarSideRam>();
    sideRam->Bind(this);

    qzPhysicsWorld* world = PhysicsWorld();
    if (world != nullptr) {
        chassisBox_.AddToWorld(world);
        for (auto& wheel : wheels_) {
            wheel->sphere.AddToWorld(world);
        }
        if (CornerSpheresInWorld()) {
            for (auto& corner : corners_) {
                corner->AddToWorld(world);
            }
        }
        sensorSphere_.AddToWorld(world);
        sightRay_.AddToWorld(world);
        // Traffic cars go without the bounding sphere. OnSceneDel repeats this condition, so
        // trafficCar must not change while the car is in the scene.
        if (!trafficCar) {
            boundingSphere_.AddToWorld(world);
        }
    }
    if (CarAudio() != nullptr) {
        // The sounds start at zero volume, so they run unheard until something raises it. The
        // burnout and skid sounds may be null, but the entries of engineSounds are used untested
        // and must not be.
        for (qzSound* sound : {burnoutSound, skidSound}) {
            if (sound != nullptr) {
                sound->SetVolume(0.0f);
                sound->Play(true);
            }
        }
        for (qzSound* sound : engineSounds) {
            sound->SetVolume(0.0f);
            sound->Play(true);
        }
    }
    comboTimer = 5.0f;
    respawnPending = false;
    visible = false;
    jumpTimer = 0.0f;
    score = 0.0f;
    timeSinceScoring = 1000.0f;
    nearMisses = 0;
    jumps = 0;
    hornTimer = 0.0f;
}

// Undoes OnSceneAdd while keeping the car reusable: the damage stages stay in damageStages_, and
// the current one only leaves its manager. The boost and side ram objects also stay until the next
// scene add replaces them.
void qzCar::OnSceneDel(uint8_t*) {
    inScene_ = false;
    qzPhysicsWorld* world = PhysicsWorld();
    if (world != nullptr) {
        chassisBox_.RemoveFromWorld(world);
        for (auto& wheel : wheels_) {
            wheel->sphere.RemoveFromWorld(world);
        }
        if (CornerSpheresInWorld()) {
            for (auto& corner : corners_) {
                corner->RemoveFromWorld(world);
            }
        }
        sensorSphere_.RemoveFromWorld(world);
        sightRay_.RemoveFromWorld(world);
        if (!trafficCar) {
            boundingSphere_.RemoveFromWorld(world);
        }
    }
    // The body is only switched off here. OnRespawnMessage switches it on again.
    body_.Disable();
    DestroySpecial();
    if (CarAudio() != nullptr) {
        for (qzSound* sound : {burnoutSound, skidSound}) {
            if (sound != nullptr) {
                sound->SetVolume(0.0f);
                sound->StopAndRewind();
            }
        }
        for (qzSound* sound : engineSounds) {
            sound->SetVolume(0.0f);
            sound->StopAndRewind();
        }
    }
    if (currentModel_ != nullptr && currentModel_->GetManager() != nullptr) {
        currentModel_->GetManager()->RemoveEntity(currentModel_, 1);
    }
    currentModel_ = nullptr;
    DestroyDamageObjects();
}

void qzCar::DestroySpecial() {
    qzCarSpecial* special = special_;
    // The car's link is cleared before the special is destroyed, so nothing that runs during
    // Destroy can reach the dying object through the car.
    SetSpecial(nullptr);
    if (special != nullptr) {
        special->Destroy(1);
    }
}

void qzCar::DestroyDamageObjects() {
    damageObjects_.clear();
}

// Picks the damage stage for the present health, swaps models if the stage changed, and then
// refreshes which weapon nodes are shown. The last step runs even without a swap, so a changed
// weapon selection shows up on the next call.
void qzCar::UpdateDamageModel() {
    if (type_ == nullptr || damageStages_.empty()) {
        return;
    }
    // A maxHealth of 0 counts as no health left, which also avoids a division by zero.
    const float f = maxHealth > 0.0f ? std::clamp(health / maxHealth, 0.0f, 1.0f) : 0.0f;
    // The last stage is the default and its own band is not tested. With three stages and bands
    // 0.66 to 1 and 0.33 to 0.66, health 50 of 100 gives 0.5 and picks stage 1, while 0.1 matches
    // neither and falls to stage 2. The lower bound is exclusive and the upper one inclusive, so
    // bands that meet do not overlap.
    size_t stage = damageStages_.size() - 1;
    for (size_t i = 0; i + 1 < damageStages_.size() && i < type_->chassisModels.size(); ++i) {
        const qzCarChassisModel& entry = type_->chassisModels[i];
        if (entry.minHP < f && f <= entry.maxHP) {
            stage = i;
            break;
        }
    }
    qzAdvancedMesh* model = damageStages_[stage];
    if (model != currentModel_) {
        qzEntityManager* manager = Manager();
        if (currentModel_ != nullptr && currentModel_->GetManager() != nullptr) {
            currentModel_->GetManager()->RemoveEntity(currentModel_, 1);
        }
        // The new model joins the manager before its turrets are collected, because the collection
        // is given the model's own manager.
        if (manager != nullptr && inScene_) {
            manager->AddEntity(model);
        }
        currentModel_ = model;
        turrets_.clear();
        CollectEntitiesOfType(model->nodeEntities, model->GetManager(), kTurretTypeId, turrets_);
        DestroyDamageObjects();
        if (model->mesh != nullptr) {
            BuildDamageObjects(*model->mesh);
        }
    }
    // Weapon nodes: the selected weapon's, or the last fired one's while its timer runs.
    if (currentModel_ != nullptr && currentModel_->mesh != nullptr) {
        for (qzSubmesh& submesh : currentModel_->mesh->submeshes) {
            const int32_t kind = ClassifyCarNode(submesh.name, *type_);
            if (kind >= kCarNodeWeapon) {
                const int32_t slot = kind - kCarNodeWeapon;
                // A node of kind kCarNodeWeapon + 2 belongs to weapon slot 2. It is visible if
                // slot 2 is selected, or if it fired last and weaponTimer is still above zero.
                submesh.hidden =
                    !(slot == selectedWeapon || (slot == lastFiredWeapon && weaponTimer > 0.0f));
            }
        }
    }
}

void qzCar::BuildDamageObjects(qzStaticMesh& mesh) {
    DestroyDamageObjects();
    if (type_ == nullptr) {
        return;
    }
    for (size_t node = 0; node < mesh.submeshes.size(); ++node) {
        qzSubmesh& submesh = mesh.submeshes[node];
        const int32_t kind = ClassifyCarNode(submesh.name, *type_);
        // Only the first build after a scene add clears the wheel rotations. Later stage changes
        // leave them as they are.
        if (kind >= 1 && kind <= 4 && !modelsClassified_) {
            submesh.rotation = qzQuaternion();  // wheel nodes are posed from their rest
        }
        if (kind == kCarNodeDoor || kind == kCarNodeLoosePart) {
            // The node's third vector is its pivot offset.
            auto object = std::make_unique<DamageObject>();
            // The object is told its node by index into the submesh list.
            object->SetUp(this, static_cast<int32_t>(node), submesh.position, submesh.rotation,
                          submesh.third, kind == kCarNodeDoor, PhysicsWorld());
            damageObjects_.push_back(std::move(object));
        }
    }
    modelsClassified_ = true;
}

// The first matching prefix wins, so the order of the tests matters: DAMAGE_DOOR must come before
// DAMAGE_, and FAKEWHEEL_1 before FAKEWHEEL_, or the shorter prefix would take both. The result is
// 1 to 4 for wheels and 0 for a node with no special role.
int32_t ClassifyCarNode(const qzSharedString& name, const qzCarType& type) {
    for (int32_t wheel = 1; wheel <= 4; ++wheel) {
        // The digit is built from the loop counter, so wheel 3 gives WHEEL_3. The closing 0 ends
        // the string for its conversion to a view.
        const char16_t text[] = {
            u'W', u'H', u'E', u'E', u'L', u'_', static_cast<char16_t>(u'0' + wheel), 0};
        if (NameStartsWith(name, text)) {
            return wheel;
        }
    }
    if (NameStartsWith(name, u"DAMAGE_DOOR")) {
        return kCarNodeDoor;
    }
    if (NameStartsWith(name, u"DAMAGE_")) {
        return kCarNodeLoosePart;
    }
    if (NameStartsWith(name, u"FAKEWHEEL_1")) {
        return 7;
    }
    if (NameStartsWith(name, u"FAKEWHEEL_")) {
        return 8;
    }
    if (NameStartsWith(name, u"REAL")) {
        return 9;
    }
    for (size_t j = 0; j < type.weapons.size(); ++j) {
        const qzSharedString& show = type.weapons[j].showObject;
        // An empty showObject would match every node, hence the first test. If one weapon's name
        // is a prefix of another's, the earlier weapon in the list takes the nodes of both.
        if (!show.View().empty() && NameStartsWith(name, show.View())) {
            return kCarNodeWeapon + static_cast<int32_t>(j);
        }
    }
    return 0;
}

void qzCar::PlaceBody(const qzVector3& position, const qzQuaternion& rotation) {
    qzVector3 lift;
    if (type_ != nullptr) {
        // Raises the body so that the underside of its box ends one wheel radius above the given
        // position. With radius 5, box centre 8 and half height 6, the underside is at 2 and the
        // lift is 3, which brings it to 5.
        lift.y = type_->wheelRadii[0] - type_->bodyBoxCentre.y + type_->bodyBoxHalfSize.y;
    }
    body_.SetPosition(position + lift);
    body_.SetQuaternion(rotation);
}

void qzCar::OnRespawnMessage(qzRespawnMessageInfo* message) {
    PlaceBody(message->position, message->rotation);
    body_.SetAngularVel(kZeroVector3);
    const qzMatrix turn = QuaternionToMatrix(message->rotation);
    // The message carries the velocity in the car's own frame, and the rotation turns it into
    // world space. As forward is -z, (0, 0, -20) sends the car ahead at 20 whichever way it faces.
    const qzVector3 velocity{message->extra[0], message->extra[1], message->extra[2]};
    body_.SetLinearVel(Vector3Rotate(velocity, turn));
    body_.Enable();
    jumpTimer = 0.0f;
    respawnCountdown = 0.0f;
    respawnPending = false;
    // The requested position is stored, not the lifted one of the body. A full respawn may send it
    // through PlaceBody again, and the lift would otherwise be added twice.
    lastLivingPosition = message->position;
    lastLivingRotation = message->rotation;
}

void qzCar::ScheduleRespawn(float delay) {
    tippedTimer = 0.0f;
    // A countdown already running is kept: with 1.2 left, another call with 3 changes nothing. The
    // tipped timer is cleared in either case.
    if (respawnCountdown <= 0.0f) {
        respawnCountdown = delay;
    }
}

// A full respawn moves the car to the road node nearest its last living position. Otherwise the
// car is only set upright where it is, keeping its direction. Both are refused when the
// AllowRespawn variable is 0 or unset, or when the car has no health left.
void qzCar::Respawn(bool full) {
    if (VariableInt(qzCarVar::AllowRespawn, 0) == 0 || health <= 0.0f) {
        return;
    }
    inWater = false;
    if (full) {
        qzCarNet* roads = level_ != nullptr ? level_->roadNetworks[1] : nullptr;
        // Without a road network, or when no node is found, the index is -1 and the last living
        // position and direction are used instead.
        const int32_t index =
            roads != nullptr ? roads->FindNearestNode(lastLivingPosition, false) : -1;
        const qzVector3 livingForward =
            -MatrixAxisZ(QuaternionToMatrix(lastLivingRotation));  // forward is -z
        qzVector3 position = lastLivingPosition;
        qzVector3 heading = livingForward;
        if (index >= 0) {
            const qzRoadNode& node = roads->nodes[static_cast<uint32_t>(index)];
            position = node.position;
            if (!node.links.empty()) {
                heading = node.links[0]->position - node.position;
                // The first link may lead back the way the car came, so the heading is reversed if
                // it points against the old direction. The y part needs no change, because it is
                // zeroed below.
                if (Vector3Dot(heading, livingForward) <= 0.0f) {
                    heading.x = -heading.x;
                    heading.z = -heading.z;
                }
            }
        }
        heading.y = 0.0f;
        // A heading that was purely vertical has no length left once y is zeroed and could not be
        // normalised, so -z stands in.
        if (Vector3LengthSquared(heading) <= 0.0f) {
            heading = {0.0f, 0.0f, -1.0f};
        }
        Vector3Normalize(heading);
        // The car's forward axis is -z: a turn about y taking -z onto the heading.
        const float yaw = std::atan2(-heading.x, -heading.z);
        qzRespawnMessageInfo message =
            MakeRespawnRequest(position, QuaternionFromAxisAngle(kWorldUp, yaw), kZeroVector3);
        SendMessageTo(this, qzMessages::qzRespawnMessage, &message);
        if (qzEntity* driver = GetDriver()) {
            SendMessageTo(driver, qzMessages::qzRespawnMessage, &message);
        }
    } else {
        qzMatrix rotation = QuaternionToMatrix(GetQuaternion());
        // This is the backward axis despite the variable's name. The yaw below takes +z onto it,
        // so no signs are flipped here, unlike in the full respawn. Pitch and roll are dropped,
        // while position and velocity are left alone.
        qzVector3 forward = MatrixAxisZ(rotation);
        forward.y = 0.0f;
        if (Vector3LengthSquared(forward) <= 0.0f) {
            forward = {0.0f, 0.0f, 1.0f};
        }
        Vector3Normalize(forward);
        const float yaw = std::atan2(forward.x, forward.z);
        body_.SetQuaternion(QuaternionFromAxisAngle(kWorldUp, yaw));
        jumpTimer = 0.0f;
        respawnCountdown = 0.0f;
    }
    settleCounter = 2.0f;
}

void qzCar::Kill(const qzDamageMessageInfo* damage) {
    // Zero health also makes Respawn refuse the car from here on, until something restores it.
    health = 0.0f;
    deadTimer = 0.0f;
    CreateCarExplosion(this, GetPosition());
    // Without damage information the attacker is reported as 0.
    qzEntityKilledInfo killed{damage != nullptr ? damage->attacker : 0, GetEntityId()};
    if (qzEntityManager* manager = Manager()) {
        for (int32_t id : listeners_) {
            // Listeners are held by id and looked up at the moment of the kill, so one the manager
            // no longer knows is skipped.
            if (qzEntity* listener = manager->GetEntity(id)) {
                SendMessageTo(listener, qzMessages::qzEntityKilled, &killed);
            }
        }
    }
}
