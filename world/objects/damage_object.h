// Breakable placed objects: hit points, the damage that takes them, the break into debris and the
// game reset that stands them up again.
//
// A damage object stands in the level as an ordinary static world object whose triangles are
// part of the world's collision mesh. `qzDamageMessage` lowers its hit points by the car row of
// the damage-scale table (damage_messages.h), capped per message by "MaxDamage" and ignored below
// "MinDamage"; at zero it breaks: a break sound (one of the files the "SND" pattern finds), an
// explosion when it is "EXPLOSIVE", `qzEntityKilled` to its listeners, and debris
// (debris_piece.h) that tumbles under the object's damping for ten seconds, while its own
// triangles stop colliding. A `qzDamageObjectVis` companion entity carries the broken object's
// updates and visibility until its debris time has run out; `qzGameReset` stands the object up
// again with full hit points.
//
//     qzDamageObject* crate = new qzDamageObject(level, u"Sounds\\Crate*.wav");
//     crate->LoadProperties(list);   // "HP", "MinDamage", "Friction", ...
//     ... placed by the loader ...
//     qzDamageMessageInfo damage;
//     damage.amount = 300.0f;
//     damage.kind = 2;
//     SendMessageTo(crate, qzMessages::qzDamageMessage, &damage);   // breaks: 300 >= HP 100
//
// Contacts: a car (category 0x200) meets the standing object one-sidedly while
// "VirtualCollision" is on (the default): the contact acts on the car's side only, and since the
// world's mesh has no body, the car drives through the triangles it breaks and pushes the debris
// without being held back. Bodies that touched the object as it broke pass through its debris as
// long as they keep touching it. A toucher without category bits, or with bit 0x10, never
// collides with it.
//
// What this version leaves out, each saying so once on the console where it matters: the
// explosion entity (weapons are not built), the ghost race that breaks objects on touch (races
// record no ghost yet), and the visibility-node test of the broken object (the view frustum
// alone decides).
//
// Lifetimes: the entity manager owns the object and its companion; the object owns its debris.
// The companion reaches its object only through a pointer the object clears when it goes, and
// the object forgets a companion that goes first, so neither can outlive the other with a
// dangling pointer, whichever the manager destroys first. Contact lists keep entity ids, never
// pointers. Main thread only.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "model/physics/physics_messages.h"
#include "world/objects/damage_messages.h"
#include "world/objects/debris_piece.h"
#include "world/objects/world_messages.h"
#include "world/objects/world_object.h"

#include <memory>
#include <vector>

class qzLevelMLP;
class qzDamageObjectVis;

// Says once per kind that the explosion entity is not built, and what would have exploded.
void SpawnExplosion(qzLevelMLP* level, const qzVector3& position, int32_t cause, int32_t attacker,
                    const char16_t* effect);
// The sound files a pattern such as "Sounds\\Crash*.wav" finds (none for an empty pattern).
std::vector<qzSharedString> FindSoundFiles(const qzSharedString& pattern);
// Plays one of the sounds, chosen by the run-time sequence, at a position (nothing without
// sounds or an audio device).
void PlayOneOf(const std::vector<qzSharedString>& sounds, const qzVector3& position,
               float minDistance, float maxDistance);
// Sends every listener (by id, through the manager) `qzEntityKilled`.
void TellListenersKilled(qzEntityManager* manager, const std::vector<int32_t>& listeners,
                         int32_t attacker, int32_t victim);

class qzDamageObjectBase : public qzWorldObject {
    QZ_CLASS(qzDamageObjectBase, qzWorldObject, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact),
             QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzDamageMessage, OnDamageMessage),
             QZ_ON(qzMessages::qzExtDamageMessage, OnExtDamageRecord),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener))
public:
    static constexpr float kDebrisTime = 10.0f;
    static constexpr uint32_t kCarCategory = 0x200;

    qzDamageObjectBase() = default;
    ~qzDamageObjectBase() override;

    void OnGameReset(int32_t* unused) override;
    virtual void LoadProperties(const qzPropertyList& list);
    virtual void Break(int32_t attacker);
    // The broken object's visibility, asked by its companion.
    virtual void VisTestBroken(qzVisTest* test) = 0;
    virtual void OnSceneAdd(uint8_t* flag) {}
    virtual void OnSceneDel(uint8_t* flag) {}
    virtual void UpdateDebris(float elapsed);
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);
    virtual void OnContact(qzContactInfo* contact);
    virtual void OnGetGeometry(qzGeometry** geometry);
    virtual void OnTargetMessage(qzTargetMessageInfo* target);
    // The extended record begins with a damage record, which is handed on.
    virtual void OnExtDamage(qzExtDamageMessageInfo* damage) { OnDamageMessage(&damage->damage); }
    virtual void OnDamageMessage(qzDamageMessageInfo* damage);
    virtual void OnAddEntityListener(int32_t* id);
    virtual void OnDelEntityListener(int32_t* id);

    bool Broken() const { return hitPoints == 0.0f; }
    // The piece whose geometry this is, or null.
    qzDebrisPiece* FindDebris(const qzGeometry* geometry) const;
    qzEntityManager* Manager() const;
    qzPhysicsWorld* Physics() const;
    qzDamageObjectVis* Companion() const { return companion_; }

    qzLevelMLP* level = nullptr;  // not owned
    std::vector<std::unique_ptr<qzDebrisPiece>> debris;
    std::vector<int32_t> listeners;
    qzPropertyList properties;  // the entity record's, for the debris ("Mass")
    uint8_t breakDone = 0;
    uint8_t seenByPlayer = 1;
    float hitPoints = -1.0f;
    float maxHitPoints = -1.0f;
    float priority = 0.0f;
    float debrisTime = kDebrisTime;
    float minDamage = 0.0f;
    float maxDamage = 1e15f;
    uint8_t debrisVisible = 1;
    std::vector<qzSharedString> breakSounds;
    int32_t type = -1;
    uint8_t explosive = 0;
    uint8_t virtualCollision = 1;
    float contactCfm = 0.0f;
    float contactErp = 0.0f;
    float contactFriction = 10.0f;
    float linearDamping = 0.1f;
    float angularDamping = 1.0f;
    float sparkSpeedLimitSquared = 100.0f;

private:
    friend class qzDamageObjectVis;
    void OnExtDamageRecord(void* payload);

    qzDamageObjectVis* companion_ = nullptr;  // owned by the manager
};

// Breaks into one piece: the whole object.
class qzDamageObject : public qzDamageObjectBase {
    QZ_CLASS(qzDamageObject, qzDamageObjectBase, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzVisTest, OnVisTest))
public:
    // The sounds are the files the "SND" pattern finds.
    qzDamageObject(qzLevelMLP* level, const qzSharedString& soundPattern);
    qzDamageObject() = default;

    void OnGameReset(int32_t* unused) override;
    void OnVisTest(qzVisTest* test) override;
    void Break(int32_t attacker) override;
    void VisTestBroken(qzVisTest* test) override;
};

// Carries a broken object's updates and visibility until its debris has gone; destroys itself
// then, and on a game reset.
class qzDamageObjectVis : public qzEntity {
    QZ_CLASS(qzDamageObjectVis, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    explicit qzDamageObjectVis(qzDamageObjectBase* object);
    ~qzDamageObjectVis() override;

    void OnGameReset(int32_t* unused);
    void OnUpdate(float* elapsed);
    void OnVisTest(qzVisTest* test);
    // Hands the whole request to the object, which draws what it asked for.
    void OnRender(qzRender* render);

    qzDamageObjectBase* Object() const { return object_; }

private:
    friend class qzDamageObjectBase;
    void Leave();

    qzDamageObjectBase* object_;  // cleared when the object goes first
};
