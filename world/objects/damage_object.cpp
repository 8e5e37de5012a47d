// Damage objects: damage, the break, the debris's contacts and the companion entity.
#include "world/objects/damage_object.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "video/camera.h"
#include "world/objects/world_geometry.h"

#include <algorithm>
#include <set>
#include <string>

// Takes damage for breakable placed objects, breaks them, and runs their debris until its time is
// out or the game resets. A damage message lowers the hit points; at zero the virtual Break lets
// qzDamageObject build its debris first, then the base tells the listeners and adds a companion
// entity to the manager. The companion drives UpdateDebris and answers visibility, since a broken
// qzDamageObject reports itself invisible. Handlers share two states: hit points of exactly 0 mean
// broken, and breakDone tells whether debris is still being made. Object and companion point at
// each other, and whichever goes first clears the other's pointer.
void SpawnExplosion(qzLevelMLP*, const qzVector3&, int32_t, int32_t, const char16_t* effect) {
    static std::set<std::u16string> reported;
    // A null effect becomes the empty name, so explosions without an effect share a single report.
    const std::u16string name = effect != nullptr ? effect : u"";
    if (reported.insert(name).second) {
        ConsolePrintf(&g_Console,
                      "Explosions are not available yet: this version has no weapons (%ls)",
                      name.empty() ? u"no effect" : name.c_str());
    }
}

std::vector<qzSharedString> FindSoundFiles(const qzSharedString& pattern) {
    std::vector<qzSharedString> names;
    if (!pattern.IsEmpty()) {
        FindFiles(names, pattern, true, true);
    }
    return names;
}

void PlayOneOf(const std::vector<qzSharedString>& sounds, const qzVector3& position,
               float minDistance, float maxDistance) {
    // Also keeps the modulo below from dividing by zero.
    if (sounds.empty()) {
        return;
    }
    // The draw comes before the audio check, so the random sequence advances the same with or
    // without a device. A draw of 7 among 3 sounds picks index 1.
    const qzSharedString& name = sounds[static_cast<size_t>(qz::platform::Rand()) % sounds.size()];
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundEx(name, position, minDistance, maxDistance, 1.0f, nullptr);
    }
}

void TellListenersKilled(qzEntityManager* manager, const std::vector<int32_t>& listeners,
                         int32_t attacker, int32_t victim) {
    if (manager == nullptr) {
        return;
    }
    RegisterDamageMessageNames();
    // A listener may unregister others while it is told: walk a copy.
    const std::vector<int32_t> ids = listeners;
    for (int32_t id : ids) {
        // Ids are looked up at the moment of sending, so a listener that has left the manager is
        // skipped. Each one gets a fresh record, which it may alter without affecting the next.
        if (qzEntity* listener = manager->GetEntity(id)) {
            qzEntityKilledInfo killed{attacker, victim};
            SendMessageTo(listener, qzMessages::qzEntityKilled, &killed);
        }
    }
}

// ---- qzDamageObjectBase ----

qzDamageObjectBase::~qzDamageObjectBase() {
    if (companion_ != nullptr) {
        companion_->object_ = nullptr;  // it destroys itself on its next update
    }
}

qzEntityManager* qzDamageObjectBase::Manager() const {
    // The entity's own manager wins; the level's serves an object that has not been given to one.
    if (GetManager() != nullptr) {
        return GetManager();
    }
    return level != nullptr ? level->entityManager : nullptr;
}

qzPhysicsWorld* qzDamageObjectBase::Physics() const {
    return level != nullptr ? level->physicsWorld : nullptr;
}

void qzDamageObjectBase::LoadProperties(const qzPropertyList& list) {
    properties = list;
    hitPoints = list.Get(u"HP").GetFloat(-1.0f);
    // Kept apart because damage lowers hitPoints, and a game reset restores them from this value.
    maxHitPoints = hitPoints;
    priority = list.Get(u"PR").GetFloat(0.0f);
    type = list.Get(u"TYPE").GetInt(-1);
    // Presence alone decides here, whatever value the property carries; VirtualCollision, in
    // contrast, is on when absent and off only at 0.
    explosive = list.Contains(u"EXPLOSIVE") ? 1 : 0;
    virtualCollision = list.Get(u"VirtualCollision").GetInt(1) != 0 ? 1 : 0;
    contactCfm = list.Get(u"CFM").GetFloat(0.0f);
    contactErp = list.Get(u"ERP").GetFloat(0.0f);
    contactFriction = list.Get(u"Friction").GetFloat(10.0f);
    minDamage = list.Get(u"MinDamage").GetFloat(0.0f);
    maxDamage = list.Get(u"MaxDamage").GetFloat(1e15f);
    linearDamping = list.Get(u"LinearDamping").GetFloat(0.1f);
    angularDamping = list.Get(u"AngularDamping").GetFloat(1.0f);
    // Stored squared, so the default limit of 10 becomes 100 and must be compared with a squared
    // speed.
    const float spark = list.Get(u"SparkVelLimit").GetFloat(10.0f);
    sparkSpeedLimitSquared = spark * spark;
}

void qzDamageObjectBase::OnDamageMessage(qzDamageMessageInfo* damage) {
    // An object already broken absorbs the hit and does not break, sound or notify a second time.
    if (hitPoints == 0.0f) {
        damage->absorbed = 1;
        return;
    }
    // With 100 hit points, an amount of 300 of kind 1 scales to 37.5 and leaves 62.5; the same
    // amount of kind 2 counts in full and breaks the object.
    const float scaled = ScaleDamage(damage->amount, damage->kind, kDamageTargetCar);
    if (scaled < minDamage) {
        return;
    }
    hitPoints -= std::min(scaled, maxDamage);
    if (hitPoints <= 0.0f) {
        // Broken() tests for exactly 0, so an overshoot such as -200 has to be brought back to it.
        hitPoints = 0.0f;
        Break(damage->attacker);
        damage->absorbed = 1;
        return;
    }
    if (damage->kind == kDamageKindExplosion) {
        SpawnExplosion(level, Vector3Add(position, {0.0f, 200.0f, 0.0f}), GetEntityId(),
                       damage->attacker, u"FX\\Explosion.xml");
    }
}

void qzDamageObjectBase::OnExtDamageRecord(void* payload) {
    // The static geometry's form of the message has no record: nothing to take.
    if (payload != nullptr) {
        OnExtDamage(static_cast<qzExtDamageMessageInfo*>(payload));
    }
}

void qzDamageObjectBase::Break(int32_t attacker) {
    // Repeated here so that a direct call to Break, without a damage message, also leaves the
    // object broken.
    hitPoints = 0.0f;
    PlayOneOf(breakSounds, position, 100.0f, 1000.0f);
    if (explosive != 0) {
        SpawnExplosion(level, Vector3Add(position, {0.0f, 200.0f, 0.0f}), 0, attacker, nullptr);
    }
    qzEntityManager* manager = Manager();
    TellListenersKilled(manager, listeners, attacker, GetEntityId());
    // At most one companion exists at a time. Without a manager none is made, and nothing here
    // then counts the debris time down.
    if (manager != nullptr && companion_ == nullptr) {
        companion_ = new qzDamageObjectVis(this);
        manager->AddEntity(companion_);
    }
}

void qzDamageObjectBase::UpdateDebris(float elapsed) {
    for (auto& piece : debris) {
        piece->Update(elapsed);
        if (qzBody* body = piece->body.get()) {
            // Each update moves the velocity toward zero by the fraction damping x elapsed: with
            // damping 0.1 and 0.02 seconds that is 0.002, so a speed of 10 becomes 9.98.
            body->SetLinearVel(
                Vector3LerpClamped(body->GetLinearVel(), kZeroVector3, linearDamping * elapsed));
            body->SetAngularVel(
                Vector3LerpClamped(body->GetAngularVel(), kZeroVector3, angularDamping * elapsed));
        }
    }
    if (hitPoints == 0.0f) {
        debrisTime -= elapsed;
    }
}

void qzDamageObjectBase::OnGameReset(int32_t*) {
    hitPoints = maxHitPoints;
    hidden = 0;
    debris.clear();
    // Listeners do not survive a reset and have to register again. The companion is not touched
    // here; it leaves on its own reset message.
    listeners.clear();
    debrisTime = kDebrisTime;
    debrisVisible = 1;
    seenByPlayer = 1;
}

qzDebrisPiece* qzDamageObjectBase::FindDebris(const qzGeometry* geometry) const {
    for (const auto& piece : debris) {
        if (piece->geometry != nullptr && piece->geometry.get() == geometry) {
            return piece.get();
        }
    }
    return nullptr;
}

void qzDamageObjectBase::OnTriangleContact(qzTriangleContactInfo* contact) {
    const qzGeometry* toucher = contact->otherGeometry;
    // Tested before the debris lookup, so it holds for the pieces as well as the standing
    // triangles. Bit 0x10 outweighs the others: a toucher with 0x210 is dropped although it has
    // the car bit.
    if (toucher == nullptr || toucher->GetCategoryBits() == 0 ||
        (toucher->GetCategoryBits() & 0x10) != 0) {
        contact->keep = 0;
        return;
    }
    qzDebrisPiece* piece = FindDebris(contact->geometry);
    if (piece == nullptr) {
        // One of the object's own triangles.
        if (Broken()) {
            contact->keep = 0;
        }
        return;
    }
    // Touchers without a handler share id 0 and therefore one contact entry.
    const int32_t id = contact->otherHandler != nullptr ? contact->otherHandler->GetEntityId() : 0;
    // While the break is in progress, contacts with a piece are noted once per id and dropped.
    // Afterwards only noted ids still pass through, and each contact renews their frame stamp; any
    // other toucher collides normally.
    if (breakDone == 0) {
        if (piece->FindContact(id) == nullptr) {
            piece->contacts.push_back({id, 0});
        }
        contact->keep = 0;
        return;
    }
    if (qzDebrisPiece::Contact* entry = piece->FindContact(id)) {
        entry->frame = g_Engine.FrameCounter();
        contact->keep = 0;
    }
}

void qzDamageObjectBase::OnContact(qzContactInfo* contact) {
    const qzGeometry* other = contact->otherGeometry;
    const bool otherIsCar = other != nullptr && (other->GetCategoryBits() & kCarCategory) != 0;
    // Debris is looked up first because its contacts must go on working after the break, when
    // those of the object's own triangles are dropped.
    if (FindDebris(contact->geometry) == nullptr && Broken()) {
        contact->keep = 0;  // the standing object's triangles are gone
        return;
    }
    if (virtualCollision != 0 && otherIsCar) {
        contact->soleResponse = 1;
    }
    contact->mu = contactFriction;
    contact->softErp = contactErp;
    contact->softCfm = contactCfm;
}

void qzDamageObjectBase::OnGetGeometry(qzGeometry** geometry) {
    qzEntityManager* manager = Manager();
    // The object's triangles belong to the world's collision mesh, so that entity is the answer;
    // it is null when there is no manager or no world geometry.
    qzEntity* world =
        manager != nullptr ? manager->FindEntityOfType(qzWorldGeometry::kTypeId) : nullptr;
    *geometry = world != nullptr ? static_cast<qzWorldGeometry*>(world) : nullptr;
}

void qzDamageObjectBase::OnTargetMessage(qzTargetMessageInfo* target) {
    OnGetGeometry(&target->geometry);
    target->position = position;
    target->rotation = orientation;
    target->health = hitPoints;
    target->maxHealth = maxHitPoints;
    // Half the diagonal of the local box: half extents of 3, 4 and 12 give a radius of 13.
    target->radius = meshGroup != nullptr ? Vector3Length(meshGroup->localBox.halfExtents) : 0.0f;
    target->priority = Broken() ? 0.0f : priority;
}

void qzDamageObjectBase::OnAddEntityListener(int32_t* id) {
    // Duplicates are kept: an id added twice is told twice, and each removal takes out one entry.
    listeners.push_back(*id);
}

void qzDamageObjectBase::OnDelEntityListener(int32_t* id) {
    auto found = std::find(listeners.begin(), listeners.end(), *id);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}

// ---- qzDamageObject ----

qzDamageObject::qzDamageObject(qzLevelMLP* owner, const qzSharedString& soundPattern) {
    level = owner;
    breakSounds = FindSoundFiles(soundPattern);
}

void qzDamageObject::OnGameReset(int32_t* unused) {
    qzDamageObjectBase::OnGameReset(unused);
    // Only an object that has been through Break goes on to the world object's own reset.
    if (breakDone != 0) {
        qzWorldObject::OnGameReset(unused);
    }
}

void qzDamageObject::OnVisTest(qzVisTest* test) {
    if (Broken()) {
        test->visible = 0;  // the companion answers for the broken object
        return;
    }
    qzWorldObject::OnVisTest(test);
}

void qzDamageObject::Break(int32_t attacker) {
    // Marks the break as in progress for the contact handler. The debris is made before the base
    // Break, so listeners told there already find it; without a physics world the object still
    // breaks, only without debris.
    breakDone = 0;
    if (qzPhysicsWorld* physics = Physics()) {
        debris.push_back(std::make_unique<qzObjectDebris>(physics, this, &properties));
    }
    breakDone = 1;
    qzDamageObjectBase::Break(attacker);
}

void qzDamageObject::VisTestBroken(qzVisTest* test) {
    if (debrisTime <= 0.0f) {
        // The debris has gone: nothing is drawn, watched or not.
        test->visible = 0;
        debrisVisible = 0;
        return;
    }
    // Calls the world object's test directly, because this class's own OnVisTest would answer
    // invisible for a broken object.
    qzWorldObject::OnVisTest(test);
}

// ---- qzDamageObjectVis ----

qzDamageObjectVis::qzDamageObjectVis(qzDamageObjectBase* object) : object_(object) {}

qzDamageObjectVis::~qzDamageObjectVis() {
    if (object_ != nullptr && object_->companion_ == this) {
        object_->companion_ = nullptr;
    }
}

void qzDamageObjectVis::Leave() {
    // Both pointers are cleared before Destroy, so the object can take a new companion at its next
    // break and the destructor has nothing left to undo.
    if (object_ != nullptr && object_->companion_ == this) {
        object_->companion_ = nullptr;
    }
    object_ = nullptr;
    Destroy(1);
}

void qzDamageObjectVis::OnGameReset(int32_t*) {
    Leave();
}

void qzDamageObjectVis::OnUpdate(float* elapsed) {
    if (object_ == nullptr) {
        Leave();
        return;
    }
    // The time is checked after the debris update that lowers it, so the companion leaves in the
    // same update in which the time runs out.
    object_->UpdateDebris(*elapsed);
    if (object_->debrisTime <= 0.0f) {
        Leave();
    }
}

void qzDamageObjectVis::OnVisTest(qzVisTest* test) {
    if (object_ == nullptr) {
        test->visible = 0;
        return;
    }
    object_->VisTestBroken(test);
}

void qzDamageObjectVis::OnRender(qzRender* render) {
    if (object_ != nullptr) {
        // Sent as a message because the companion knows only the base class; dispatch finds the
        // render handler of the actual object.
        SendMessageTo(object_, qzMessages::qzRender, render);
    }
}
