// The volume trigger with its detectors and events, the entity triggers, the building trigger,
// the entity cache and the network actions, and the spawning actions' records.
#include "mission/core/trigger_target.h"
#include "mission/objects/building_trigger.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/entity_detector.h"
#include "mission/objects/entity_triggers.h"
#include "mission/objects/network_actions.h"
#include "mission/objects/race_end.h"
#include "mission/objects/reset_trigger.h"
#include "mission/objects/spawning_actions.h"
#include "mission/objects/volume_events.h"
#include "mission/objects/volume_trigger.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "platform/text/random.h"
#include "tests/log_capture.h"
#include "tests/mission/object_fixture.h"

#include <memory>

using namespace mission_test;

namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<int32_t>;

// A body with a box geometry that answers the detector, the placement and damage questions
// as a car does, and logs what it is told.
class Body : public qzEntity {
    // A class answers only the messages listed here; for others SendMessageTo returns 0. The
    // listener entry matters to the damage trigger, which watches a sender that takes listeners
    // and otherwise asks it for the entities it stands for.
    QZ_CLASS_NAMED(Body, qzEntity, "qzTestBody", QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
                   QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
                   QZ_ON(qzMessages::qzAddEntityListener, OnAddListener),
                   QZ_ON(qzMessages::qzRespawnMessage, OnRespawn),
                   QZ_ON(qzMessages::qzHideEntityMessage, OnHide),
                   QZ_ON(qzMessages::qzMPActionMessage, OnAction))
public:
    explicit Body(std::string name_) : name(std::move(name_)) {
        box = std::make_unique<qzBoxGeometry>(qzVector3(1.0f, 1.0f, 2.0f));
    }
    // The position is kept twice, in the box for contact tests and in `where` for the placement
    // answer. Both must change together, or a body would be found in one place and report another.
    void MoveTo(const qzVector3& position) {
        box->SetPosition(position);
        where = position;
    }
    // Lends the box without giving it away: the pointer is good only as long as the body lives.
    void OnGetGeometry(qzGeometry** geometry) { *geometry = box.get(); }
    void OnOrientation(qzCarPlacement* placement) {
        placement->position = where;
        placement->rotation = {};
    }
    void OnAddListener(int32_t* id) { Log().push_back(name + " listener " + std::to_string(*id)); }
    // Logs x alone, cut to a whole number, which is enough to tell one respawn place from another:
    // 40.0 gives "respawn 40".
    void OnRespawn(qzRespawnRequest* request) {
        Log().push_back(name + " respawn " + std::to_string(static_cast<int>(request->position.x)));
    }
    void OnHide(uint8_t* hide) { Log().push_back(name + " hide " + std::to_string(*hide)); }
    void OnAction(qzMPActionRecord* record) {
        Log().push_back(name + " action " + std::to_string(record->action) + " " +
                        std::to_string(record->subject));
    }

    std::string name;
    std::unique_ptr<qzBoxGeometry> box;
    qzVector3 where;
};

// Stands for a fixed list of entities.
class Holder : public qzTrigger {
    QZ_CLASS_NAMED(Holder, qzTrigger, "qzTestHolder",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
                   QZ_ON(qzMessages::qzRemoveEntityMessage, OnRemove))
public:
    // Appends to the record and leaves what is there, so the answers of several holders asked in
    // turn add up.
    void OnGetTriggerTarget(qzGetTriggerTarget* record) {
        record->ids.insert(record->ids.end(), ids.begin(), ids.end());
    }
    // Only logs the request. `ids` stays as it was, so a holder goes on standing for the same
    // entities after it was told to forget one.
    void OnRemove(int32_t* id) { Log().push_back("forget " + std::to_string(*id)); }
    Ids ids;
};

// Logs the reports it is told.
class Listener : public qzTrigger {
    QZ_CLASS_NAMED(Listener, qzTrigger, "qzTestVolumeListener",
                   QZ_ON(qzMessages::qzVolumeEnter, OnEnter),
                   QZ_ON(qzMessages::qzVolumeLeave, OnLeave))
public:
    // The anchor comes before the entity in the text, and it is 0 for a volume without anchors:
    // "first enter 0 <id>".
    void OnEnter(qzVolumeReport* r) {
        Log().push_back(name + " enter " + std::to_string(r->anchor) + " " +
                        std::to_string(r->entity));
    }
    void OnLeave(qzVolumeReport* r) {
        Log().push_back(name + " leave " + std::to_string(r->anchor) + " " +
                        std::to_string(r->entity));
    }
    std::string name;
};

// Holds a list of three players.
class PlayerList : public qzTrigger, public qzPlayerListHolder {
    QZ_CLASS_NAMED(PlayerList, qzTrigger, "qzTestPlayers")
public:
    const qzSharedString& HolderName() const override { return name; }
    const std::vector<Player>& Players() const override { return list; }
    qzSharedString name{u"Lobby"};
    // Three default players, one more than the start points in the test that uses them, so the
    // points have to be handed out again.
    std::vector<Player> list = std::vector<Player>(3);
};

// Adds the physics library and the making and updating of objects to ObjectTest. A test that calls
// Frame first sets `volume` and pulses it, since the pulse is what makes the detectors.
class VolumeTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        RegisterPhysics();
    }
    // Not the mirror image of SetUp: physics goes last, so that whatever the base tears down still
    // has the library under it.
    void TearDown() override {
        ObjectTest::TearDown();
        ShutdownPhysics();
    }
    Body* AddBody(const std::string& name, const qzVector3& at) {
        auto* body = new Body(name);
        body->MoveTo(at);
        manager->AddEntity(body);
        return body;
    }
    template <class Class>
    Class* AddPlain() {
        auto* object = new Class;
        // Triggers take their owner through a setter, other entities through a plain member. With
        // `if constexpr` only the fitting branch is compiled for a class, so neither kind needs
        // what the other has.
        if constexpr (std::is_base_of_v<qzTrigger, Class>) {
            object->SetOwner(&game);
        } else {
            object->owner = &game;
        }
        manager->AddEntity(object);
        return object;
    }
    // One update of every detector.
    void Frame() {
        float elapsed = 0.02f;
        // Works on a copy of the ids and looks each one up again, because a detector may destroy
        // itself during its update and vanish from the volume's list.
        const Ids detectors = TargetsOf(volume);
        for (int32_t id : detectors) {
            if (qzEntity* detector = manager->GetEntity(id)) {
                SendMessageTo(detector, qzMessages::qzUpdate, &elapsed);
            }
        }
    }

    qzVolumeTrigger* volume = nullptr;
};

TEST_F(VolumeTest, ABodyCrossingTheVolumeEntersThenLeavesInListOrder) {
    volume = new qzVolumeTrigger;
    manager->AddEntity(volume);
    volume->position = {0.0f, 0.0f, 0.0f};
    volume->radius = 5.0f;
    Body* car = AddBody("car", {-20.0f, 0.0f, 0.0f});
    // Stays 100 units away throughout, so its only reports are those of the first update.
    Body* far = AddBody("far", {0.0f, 100.0f, 0.0f});
    auto* holder = AddPlain<Holder>();
    holder->ids = {car->GetEntityId(), far->GetEntityId()};
    auto* first = AddPlain<Listener>();
    first->name = "first";
    auto* second = AddPlain<Listener>();
    second->name = "second";
    // Stands between the two listeners in the enter list, so its pulse has to show up between
    // their lines.
    auto* enter = AddPlain<qzEnterEvent>();
    Probe* fired = Add<Probe>("fired");
    enter->Targets() = {fired->GetEntityId()};
    volume->subjects = {holder->GetEntityId()};
    volume->enterTargets = {first->GetEntityId(), enter->GetEntityId(), second->GetEntityId()};
    // The reverse of the enter order, so the log shows that each list is served in its own order.
    volume->leaveTargets = {second->GetEntityId(), first->GetEntityId()};

    Pulse(volume, 0);
    // Without anchors a pulse makes a single detector that stays at the volume's position.
    ASSERT_EQ(TargetsOf(volume).size(), 1u);
    const std::string id = std::to_string(car->GetEntityId());
    const std::string farId = std::to_string(far->GetEntityId());
    // Drive through along x: outside, inside (touching at 4 = 5 - the box's half width), out.
    // The first update tells where each watched entity starts: both outside.
    for (float x = -20.0f; x <= 20.0f; x += 2.0f) {
        // Steps of 2 are exact in float, so the loop does reach 20. Reports come from a change of
        // state, so the updates spent inside add nothing after the first.
        car->MoveTo({x, 0.0f, 0.0f});
        Frame();
    }
    // The four opening leaves are the first update: car, then far, each told to `second` before
    // `first`. Then the car's one entry runs through the enter list and its one exit through the
    // leave list.
    EXPECT_EQ(Log(),
              (Strings{"second leave 0 " + id, "first leave 0 " + id, "second leave 0 " + farId,
                       "first leave 0 " + farId, "first enter 0 " + id,
                       "fired pulse " + std::to_string(enter->GetEntityId()),
                       "second enter 0 " + id, "second leave 0 " + id, "first leave 0 " + id}));
    // With referTo left alone the event remembers the entity that entered, not the anchor.
    EXPECT_EQ(TargetsOf(enter), (Ids{car->GetEntityId()}));

    // A second pulse doubles the detectors, and each reports.
    Log().clear();
    Pulse(volume, 0);
    EXPECT_EQ(TargetsOf(volume).size(), 2u);
    // The older detector last saw the car outside; the newer one sees it for the first time,
    // already inside. Both count that as entering, which makes two equal lines.
    car->MoveTo({0.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "first enter 0 " + id), 2);

    // The volume has no switch: the enable messages are not handled.
    EXPECT_EQ(SendMessageTo(volume, qzMessages::qzTriggerDisable, nullptr), 0);
    // The return value carries the answer here: 0 means that no handler took the message.
    uint8_t enabled = 0;
    EXPECT_EQ(SendMessageTo(volume, qzMessages::qzTriggerEnabled, &enabled), 0);
}

TEST_F(VolumeTest, AnchoredDetectorsFollowTheirAnchorAndEndWithIt) {
    volume = new qzVolumeTrigger;
    manager->AddEntity(volume);
    volume->radius = 3.0f;
    // With an anchor the position is an offset from it, not a place in the world.
    volume->position = {0.0f, 0.0f, 10.0f};  // ahead of the anchor
    Body* leader = AddBody("leader", {0.0f, 0.0f, 0.0f});
    Body* other = AddBody("other", {100.0f, 0.0f, 0.0f});
    auto* anchors = AddPlain<Holder>();
    anchors->ids = {leader->GetEntityId()};
    auto* empty = AddPlain<Holder>();  // stands for nothing: no detector
    auto* subjects = AddPlain<Holder>();
    subjects->ids = {other->GetEntityId()};
    auto* enter = AddPlain<qzEnterEvent>();
    // 1 makes the event remember the anchor instead of the entity that came in.
    enter->state.referTo = 1;
    volume->anchors = {anchors->GetEntityId(), empty->GetEntityId()};
    volume->subjects = {subjects->GetEntityId()};
    volume->enterTargets = {enter->GetEntityId()};
    Pulse(volume, 0);
    // One detector for each entity the anchors stand for: one from the first holder, none from the
    // empty one.
    ASSERT_EQ(TargetsOf(volume).size(), 1u);

    // The anchor at (100, 0, -10) plus the offset (0, 0, 10) puts the centre at (100, 0, 0), where
    // `other` waits. The subject never moves: the volume comes to it.
    leader->MoveTo({100.0f, 0.0f, -10.0f});  // the sphere now sits on the other body
    Frame();
    EXPECT_EQ(TargetsOf(enter), (Ids{leader->GetEntityId()}));  // refer to the anchor

    // The anchor goes: an auto-destroying detector goes too.
    leader->DestroyViaEntity();
    // The detector learns of the loss only in its own update, so a frame has to pass before the
    // list is empty. The test never sets autoDestroy and so relies on it being on by default.
    Frame();
    EXPECT_TRUE(TargetsOf(volume).empty());
}

TEST_F(VolumeTest, ADetectorIsASensorSphereThatAnswersAsATarget) {
    qzLevelMLP level;
    // The arguments are the level, the anchor (0 for none), the centre or offset, the radius, the
    // auto-destroy flag and the watched entities.
    auto* detector = new qzEntityDetector(&level, 0, {1.0f, 2.0f, 3.0f}, 4.0f, 0, {});
    manager->AddEntity(detector);
    qzSphereGeometry* sphere = detector->Sphere();
    EXPECT_EQ(sphere->GetRadius(), 4.0f);
    EXPECT_EQ(sphere->GetCategoryBits(), 16u);
    // Compared with the mask itself, so both bits have to be set; a plain test for non-zero would
    // pass with one.
    EXPECT_EQ(sphere->flags & 0x22u, 0x22u);
    qzGeometry* geometry = nullptr;
    EXPECT_EQ(SendMessageTo(detector, qzMessages::qzGetGeometry, &geometry), 1);
    // The same sphere must come back from the geometry message and from the target message below,
    // not a copy.
    EXPECT_EQ(geometry, sphere);
    qzCarPlacement placement;
    SendMessageTo(detector, qzMessages::qzOrientationQuery, &placement);
    EXPECT_EQ(placement.position, (qzVector3{1.0f, 2.0f, 3.0f}));
    qzTargetMessageInfo target;
    SendMessageTo(detector, qzMessages::qzTargetMessage, &target);
    EXPECT_EQ(target.geometry, sphere);
    EXPECT_EQ(target.position, (qzVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(target.health, 1.0f);
    EXPECT_EQ(target.maxHealth, 0.0f);
}

TEST_F(VolumeTest, AnEntityInsideFromTheStartEntersOnceAndALostAnchorLeavesTheSphereInPlace) {
    Body* leader = AddBody("leader", {0.0f, 0.0f, 0.0f});
    Body* inside = AddBody("inside", {0.0f, 0.0f, 5.0f});
    auto* listener = AddPlain<Listener>();
    listener->name = "zone";
    // Made without a volume trigger: the anchor is at the origin, so the sphere lies around (0, 0,
    // 5), right on the watched body, and auto-destroy is off.
    auto* detector = new qzEntityDetector(nullptr, leader->GetEntityId(), {0.0f, 0.0f, 5.0f}, 2.0f,
                                          0, {inside->GetEntityId()});
    manager->AddEntity(detector);
    // Reports go to this one entity; in the other tests the detector is made by the volume, which
    // passes them on to its lists.
    detector->reportTo = listener->GetEntityId();
    float elapsed = 0.02f;
    // Three updates, one report. The first look finds the body inside and reports an entry with no
    // leave before it; the next two find nothing changed.
    for (int i = 0; i < 3; ++i) {
        SendMessageTo(detector, qzMessages::qzUpdate, &elapsed);
    }
    const std::string anchor = std::to_string(leader->GetEntityId());
    EXPECT_EQ(Log(),
              (Strings{"zone enter " + anchor + " " + std::to_string(inside->GetEntityId())}));

    // Without the auto-destroy flag the detector outlives its anchor, where it last was.
    leader->MoveTo({0.0f, 0.0f, 10.0f});
    // Needed before the anchor goes: here the centre becomes 10 + 5 = 15 along z, and that is the
    // place the detector keeps once there is nothing left to follow.
    SendMessageTo(detector, qzMessages::qzUpdate, &elapsed);
    leader->DestroyViaEntity();
    SendMessageTo(detector, qzMessages::qzUpdate, &elapsed);
    ASSERT_NE(manager->GetEntity(detector->GetEntityId()), nullptr);
    // A lost anchor becomes 0, the same as never having had one.
    EXPECT_EQ(detector->GetAnchor(), 0);
    EXPECT_EQ(detector->GetCentre(), (qzVector3{0.0f, 0.0f, 15.0f}));
}

TEST_F(VolumeTest, EventsRememberByTheirReferToValue) {
    struct Case {
        int32_t referTo;
        bool enabled;
        Ids remembered;
        size_t fired;
    };
    // For the report {11, 22}, 0 remembers the entity 22, 1 the anchor 11, and 2 nothing although
    // the event still fires. A disabled event neither remembers nor fires.
    const Case cases[] = {{0, true, {22}, 1},
                          {1, true, {11}, 1},
                          {1, true, {11}, 1},
                          {2, true, {}, 1},
                          {0, false, {}, 0}};
    for (const Case& c : cases) {
        Log().clear();
        auto* event = AddPlain<qzLeaveEvent>();
        Probe* probe = Add<Probe>("p");
        event->Targets() = {probe->GetEntityId()};
        event->state.referTo = c.referTo;
        if (!c.enabled) {
            SendMessageTo(event, qzMessages::qzTriggerDisable, nullptr);
        }
        // Anchor first, then entity. The event only stores these ids, so they need not belong to
        // anything in the manager.
        qzVolumeReport report{11, 22};
        SendMessageTo(event, qzMessages::qzVolumeLeave, &report);
        EXPECT_EQ(TargetsOf(event), c.remembered);
        EXPECT_EQ(Log().size(), c.fired);
        // An enter event does not answer leave reports.
        auto* enter = AddPlain<qzEnterEvent>();
        EXPECT_EQ(SendMessageTo(enter, qzMessages::qzVolumeLeave, &report), 0);
    }
}

TEST_F(VolumeTest, DamageTriggerWatchesAndFires) {
    Body* a = AddBody("a", {});
    Body* b = AddBody("b", {});
    auto* spawner = AddPlain<Holder>();
    // The last id belongs to no entity. It cannot take a listener, yet it is watched and has to be
    // hit like the others before the trigger fires.
    spawner->ids = {a->GetEntityId(), b->GetEntityId(), 0x7777};
    auto* damage = AddPlain<qzDamageTrigger>();
    Probe* probe = Add<Probe>("p");
    damage->Targets() = {probe->GetEntityId()};
    // Makes the trigger wait until each watched entity has taken enough damage, instead of firing
    // at the first hit.
    damage->checkAll = 1;
    damage->threshold = 10.0f;
    damage->referToKiller = 1;

    // Fired by an object that is not listened to: each entity it stands for is watched.
    Pulse(damage, spawner->GetEntityId());
    const std::string self = std::to_string(damage->GetEntityId());
    EXPECT_EQ(Log(), (Strings{"a listener " + self, "b listener " + self}));
    EXPECT_EQ(damage->watched, (Ids{a->GetEntityId(), b->GetEntityId(), 0x7777}));
    EXPECT_TRUE(TargetsOf(damage).empty());

    Log().clear();
    // 99 is the source of the damage, the id that referToKiller makes the trigger remember.
    auto hit = [&](int32_t damaged, float amount) {
        qzEntityDamagedInfo info{99, damaged, amount};
        SendMessageTo(damage, qzMessages::qzEntityDamaged, &info);
    };
    hit(a->GetEntityId(), 9.99f);  // below the threshold
    // Marks `a` as hit, since a value equal to the threshold counts. With `b` next, two of the
    // three are done, so the log must still be empty.
    hit(a->GetEntityId(), 10.0f);  // equal counts
    hit(b->GetEntityId(), 50.0f);
    EXPECT_TRUE(Log().empty());
    hit(0x7777, 50.0f);  // the third: now every watched one took damage
    EXPECT_EQ(Log().size(), 1u);
    hit(a->GetEntityId(), 50.0f);  // and again on every later one
    EXPECT_EQ(Log().size(), 2u);
    // The trigger has fired twice by now, yet 99 is held once: the remembered id is replaced, not
    // added.
    EXPECT_EQ(TargetsOf(damage), (Ids{99}));  // the source

    // Fired by a body that listens: the body alone is watched.
    Log().clear();
    auto* single = AddPlain<qzDamageTrigger>();
    // `a` answers the listener message itself, so it is not asked what it stands for.
    Pulse(single, a->GetEntityId());
    EXPECT_EQ(single->watched, (Ids{a->GetEntityId()}));
    SendMessageTo(single, qzMessages::qzTriggerDisable, nullptr);
    qzEntityDamagedInfo info{1, a->GetEntityId(), 100.0f};
    SendMessageTo(single, qzMessages::qzEntityDamaged, &info);
    EXPECT_EQ(single->watched.size(), 1u);  // disabled: ignored
}

TEST_F(VolumeTest, RespawnRemoveAndHideActOnTheEntitySets) {
    // Fixes the random sequence, so that a run can be repeated.
    qz::platform::SeedRand(5);
    Body* a = AddBody("a", {});
    Body* b = AddBody("b", {});
    auto* set = AddPlain<Holder>();
    set->ids = {a->GetEntityId(), b->GetEntityId(), 0x7777};
    auto* place = AddPlain<qzTriggerTarget>();
    place->position = {40.0f, 0.0f, 0.0f};
    Probe* probe = Add<Probe>("done");

    auto* respawn = AddPlain<qzRespawnEntity>();
    respawn->targetLinks = {set->GetEntityId()};
    respawn->Targets() = {probe->GetEntityId()};
    // The link is there but leads to no object, which counts the same as having no place.
    respawn->subjectLinks = {0x7777};  // no place at all: nothing, not even firing
    Pulse(respawn, 3);
    EXPECT_TRUE(Log().empty());
    respawn->subjectLinks = {place->GetEntityId()};
    Pulse(respawn, 3);
    // Both bodies go to the one place at x = 40 and the firing comes last, with the original
    // sender. The unknown third id is passed over.
    EXPECT_EQ(Log(), (Strings{"a respawn 40", "b respawn 40", "done pulse 3"}));

    Log().clear();
    auto* first = AddPlain<Holder>();
    auto* second = AddPlain<Holder>();
    auto* remove = AddPlain<qzRemoveEntity>();
    remove->subjectLinks = {first->GetEntityId(), second->GetEntityId()};
    Pulse(remove, set->GetEntityId());  // no target links: the sender's set
    const std::string ia = std::to_string(a->GetEntityId());
    const std::string ib = std::to_string(b->GetEntityId());
    const std::string ic = std::to_string(0x7777);
    // The outer walk is over the entities, the inner one over the two holders, hence the equal
    // pairs. The id 0x7777 is sent too: forgetting needs only the number, not a living entity.
    EXPECT_EQ(Log(), (Strings{"forget " + ia, "forget " + ia, "forget " + ib, "forget " + ib,
                              "forget " + ic, "forget " + ic}));

    Log().clear();
    auto* hide = AddPlain<qzHideEntity>();
    hide->targetLinks = {set->GetEntityId()};
    // The byte is handed on as it stands, so the bodies log 0.
    hide->hide = 0;
    Pulse(hide, 1);
    EXPECT_EQ(Log(), (Strings{"a hide 0", "b hide 0"}));
}

TEST_F(VolumeTest, EntityCacheCollectsForgetsAndResets) {
    auto* spawner = AddPlain<Holder>();
    spawner->ids = {5, 6};
    auto* cache = AddPlain<qzEntityCache>();
    Pulse(cache, spawner->GetEntityId());
    // The cache does not look for duplicates: a second pulse from the same spawner adds 5 and 6
    // again.
    Pulse(cache, spawner->GetEntityId());
    EXPECT_EQ(TargetsOf(cache), (Ids{5, 6, 5, 6}));
    int32_t forget = 6;
    SendMessageTo(cache, qzMessages::qzRemoveEntityMessage, &forget);
    // Only the first match goes: 5, 6, 5, 6 without the first 6 is 5, 5, 6.
    EXPECT_EQ(TargetsOf(cache), (Ids{5, 5, 6}));
    uint8_t unused = 0;
    SendMessageTo(cache, qzMessages::qzTriggerReset, &unused);
    EXPECT_TRUE(TargetsOf(cache).empty());
}

TEST_F(VolumeTest, MPActionReportsToReceiversOnEveryMachine) {
    game.server = true;
    Body* a = AddBody("a", {});
    Body* b = AddBody("b", {});
    auto* subject = AddPlain<Holder>();
    // The order matters: both reports below name `a`, the last of the two ids, as the subject.
    subject->ids = {b->GetEntityId(), a->GetEntityId()};
    auto* receivers = AddPlain<Holder>();
    receivers->ids = {b->GetEntityId()};
    auto* action = AddPlain<qzMPAction>();
    action->source = subject->GetEntityId();
    action->action = qzMPAction::kAddKill;

    // No receivers: the sender, which handles the report, and the clients are told.
    Pulse(action, a->GetEntityId());
    EXPECT_EQ(Log(), (Strings{"a action 4 " + std::to_string(a->GetEntityId())}));
    ASSERT_EQ(game.sent.size(), 1u);
    EXPECT_EQ(game.sent[0].target, a->GetEntityId());
    // The clients receive the whole record, 12 bytes, addressed to the same entity that was told
    // here.
    EXPECT_EQ(game.sent[0].size, 12);

    // A receiver that does not handle it: each entity it stands for.
    Log().clear();
    // This holder has no handler for the report, so the entity behind it, `b`, is told instead.
    // The sender is 0 this time, so the subject can only come from `source`.
    action->receivers = {receivers->GetEntityId()};
    Pulse(action, 0);
    EXPECT_EQ(Log(), (Strings{"b action 4 " + std::to_string(a->GetEntityId())}));
    // The last entry, because the message from the first pulse is still in the list.
    EXPECT_EQ(game.sent.back().target, b->GetEntityId());
}

TEST_F(VolumeTest, MPCreateCarOnAClientIgnoresIdsItDoesNotKnow) {
    LogCapture capture;
    auto* create = AddPlain<qzMPCreateCar>();
    qzMPCreateCarRecord record;
    // 0x7777 is 30583 in decimal, the number the log line must show.
    record.holder = 0x7777;
    record.cars[0] = 0x8888;
    // Sent straight to the object, the way a client would get it from its server. The unknown
    // holder ends the work before any car is made.
    SendMessageTo(create, qzMessages::qzMPCreateCarMessage, &record);
    EXPECT_TRUE(create->cars.empty());
    EXPECT_EQ(capture.Count(u"qzMPCreateCar: player list 30583 is not known here; no cars made"),
              1u);

    // Scores.
    qzMPActionRecord add{qzMPAction::kAddScore, 5, 0};
    SendMessageTo(create, qzMessages::qzMPActionMessage, &add);
    qzMPActionRecord take{qzMPAction::kDelScore, 2, 0};
    SendMessageTo(create, qzMessages::qzMPActionMessage, &take);
    qzMPActionRecord kill{qzMPAction::kAddKill, 9, 0};
    SendMessageTo(create, qzMessages::qzMPActionMessage, &kill);
    // 5 added and 2 taken away leave 3: the kill report with its 9 does not touch the score.
    EXPECT_EQ(create->score, 3);

    // Fired without a player list on a server: no cars, the clients are told of none.
    game.server = true;
    Pulse(create, 0x7777);
    ASSERT_EQ(game.sent.size(), 1u);
    // The record has a fixed size, so an empty one is as long as a full one.
    EXPECT_EQ(game.sent[0].size, 260);
    EXPECT_EQ(game.sent[0].target, create->GetEntityId());
}

TEST_F(VolumeTest, MPCreateCarUsesUpItsStartPointsAndRefillsThem) {
    // Three players; with no vehicle type in the catalogue no car can be built, but the start
    // points are still handed out and sent to the clients.
    game.server = true;
    auto* players = AddPlain<PlayerList>();
    auto* first = AddPlain<qzTriggerTarget>();
    auto* second = AddPlain<qzTriggerTarget>();
    auto* create = AddPlain<qzMPCreateCar>();
    // Two points for three players. Once both are used up the list is filled again, so the third
    // player gets the first point.
    create->startPoints = {first->GetEntityId(), second->GetEntityId()};
    Pulse(create, players->GetEntityId());
    // The name comes from the player list, "Lobby", and is compared without regard to case.
    EXPECT_TRUE(create->holderName.EqualsNoCase(u"lobby"));
    ASSERT_EQ(game.payloads.size(), 1u);
    qzMPCreateCarRecord record;
    ASSERT_EQ(game.payloads[0].size(), sizeof(record));
    // Copied out, because a byte vector may not simply be read as a record. The size check before
    // it keeps the copy within the payload.
    std::memcpy(&record, game.payloads[0].data(), sizeof(record));
    EXPECT_EQ(record.holder, players->GetEntityId());
    EXPECT_EQ(record.startPoints[0], first->GetEntityId());
    EXPECT_EQ(record.startPoints[1], second->GetEntityId());
    EXPECT_EQ(record.startPoints[2], first->GetEntityId());
    // There is no fourth player, so that slot stays 0.
    EXPECT_EQ(record.startPoints[3], 0);
}

TEST_F(VolumeTest, BuildingTriggerCollectsByPrefix) {
    // Two names begin with the prefix when case is ignored. "oldbank" has it only at its end and
    // "ba" is shorter than the prefix, so a comparison must not run past the end of a name.
    const std::vector<qzBuildingList::Building> world = {{qzSharedString(u"bank_main"), 1},
                                                         {qzSharedString(u"Bank2"), 2},
                                                         {qzSharedString(u"oldbank"), 3},
                                                         {qzSharedString(u"ba"), 4}};
    auto* building = AddPlain<qzBuildingTrigger>();
    building->namePrefix = u"BANK";
    qzGetTriggerTarget query;
    // Starts with an id in it, to show that this trigger clears the record where Holder would add
    // to it.
    query.ids = {42};
    SendMessageTo(building, qzMessages::qzGetTriggerTarget, &query);
    EXPECT_TRUE(query.ids.empty());  // before the precache: empties the record
    // No video device (a server): the precache collects nothing.
    uint8_t unused = 0;
    SendMessageTo(building, qzMessages::qzTriggerPreCache, &unused);
    EXPECT_TRUE(building->buildings.empty());
    // Called directly with a made-up world, since the precache has nothing to walk here.
    building->CollectBuildings(world);
    EXPECT_EQ(TargetsOf(building), (Ids{1, 2}));
    building->namePrefix = u"";
    // Emptied by hand, so that the count of 4 cannot include the two found before.
    building->buildings.clear();
    building->CollectBuildings(world);
    EXPECT_EQ(building->buildings.size(), 4u);
    // A disabled building trigger still passes pulses on.
    Probe* probe = Add<Probe>("p");
    building->Targets() = {probe->GetEntityId()};
    SendMessageTo(building, qzMessages::qzTriggerDisable, nullptr);
    Pulse(building, 1);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(VolumeTest, SpawningActionsSayOnceWhatIsMissingAndFireAnyway) {
    LogCapture capture;
    auto* ship = AddPlain<qzCreateShip>();
    Probe* probe = Add<Probe>("p");
    ship->Targets() = {probe->GetEntityId()};
    SendMessageTo(ship, qzMessages::qzTriggerDisable, nullptr);  // spawns whether enabled or not
    // Two pulses on a disabled action: the probe is reached both times, but the line about the
    // missing ship is written once.
    Pulse(ship, 1);
    Pulse(ship, 1);
    EXPECT_EQ(capture.Count(u"The ship (qzShip) is not available yet: qzCreateShip spawns nothing"),
              1u);
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_TRUE(TargetsOf(ship).empty());
    EXPECT_TRUE(ship->IsKindOf(qzCreateEntityBase::kTypeId));
    EXPECT_EQ(ship->GetTypeId(), HashName("qzCreateShip"));
}

TEST_F(VolumeTest, RecordsOfEveryClassRoundTrip) {
    // Hides the fixture's member of the same name, which stays null here: Frame cannot be used in
    // this test.
    auto* volume = AddPlain<qzVolumeTrigger>();
    auto* enter = AddPlain<qzEnterEvent>();
    enter->state.referTo = 1;
    auto* leave = AddPlain<qzLeaveEvent>();
    volume->volumeType = 2;
    volume->position = {1.0f, 2.0f, 3.0f};
    volume->radius = 7.5f;
    volume->autoDestroy = 0;
    volume->boxRect = {5, 6, 7, 8};
    volume->enterTargets = {enter->GetEntityId()};
    // `enter` is in both lists. The writer refers to one object twice, and the reader must make
    // one copy, so both lists end up with the same new id.
    volume->leaveTargets = {leave->GetEntityId(), enter->GetEntityId()};
    auto* v = RoundTrip(volume);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->radius, 7.5f);
    EXPECT_EQ(v->volumeType, 2);
    EXPECT_EQ(v->autoDestroy, 0);
    EXPECT_EQ(v->boxRect, volume->boxRect);
    ASSERT_EQ(v->leaveTargets.size(), 2u);
    EXPECT_EQ(v->leaveTargets[1], v->enterTargets[0]);
    // The events are not passed to RoundTrip themselves: they arrive in `copies` because the
    // volume refers to them, and their own fields come along.
    EXPECT_EQ(dynamic_cast<qzEnterEvent*>(copies->GetEntity(v->enterTargets[0]))->state.referTo, 1);

    auto* damage = AddPlain<qzDamageTrigger>();
    damage->referToKiller = 1;
    // Neither 0 nor 1, to show that the byte itself is kept and not turned into a yes or no.
    damage->checkAll = 3;
    damage->threshold = 2.5f;
    auto* d = RoundTrip(damage);
    EXPECT_EQ(d->checkAll, 3);
    EXPECT_EQ(d->threshold, 2.5f);
    auto* respawn = AddPlain<qzRespawnEntity>();
    respawn->targetLinks = {damage->GetEntityId()};
    // A 0 link is written as a null reference and comes back as 0, so the list keeps its length
    // and the places of its entries.
    respawn->subjectLinks = {enter->GetEntityId(), 0};
    auto* r = RoundTrip(respawn);
    EXPECT_EQ(r->subjectLinks.size(), 2u);
    EXPECT_EQ(r->subjectLinks[1], 0);
    auto* remove = AddPlain<qzRemoveEntity>();
    remove->subjectLinks = {leave->GetEntityId()};
    EXPECT_EQ(RoundTrip(remove)->subjectLinks.size(), 1u);
    auto* hide = AddPlain<qzHideEntity>();
    hide->hide = 0;
    EXPECT_EQ(RoundTrip(hide)->hide, 0);
    auto* building = AddPlain<qzBuildingTrigger>();
    building->namePrefix = u"Tower";
    EXPECT_TRUE(RoundTrip(building)->namePrefix.EqualsNoCase(u"tower"));
    auto* cache = AddPlain<qzEntityCache>();
    cache->cached = {1, 2};
    EXPECT_TRUE(RoundTrip(cache)->cached.empty());  // not saved
    auto* action = AddPlain<qzMPAction>();
    action->receivers = {hide->GetEntityId()};
    action->source = building->GetEntityId();
    action->action = 6;
    // Negative on purpose: the sign has to survive.
    action->amount = -4;
    auto* a = RoundTrip(action);
    EXPECT_EQ(a->amount, -4);
    EXPECT_EQ(a->receivers.size(), 1u);
    auto* create = AddPlain<qzMPCreateCar>();
    // Points at a real object, because links are saved as references to objects and not as bare
    // ids.
    create->startPoints = {AddPlain<qzTriggerTarget>()->GetEntityId()};
    create->velocity = {0.0f, 0.0f, 30.0f};
    create->driver = u"Driver.QZM";
    create->randomLocations = 1;
    create->horn = 1;
    auto* c = RoundTrip(create);
    EXPECT_EQ(c->velocity.z, 30.0f);
    EXPECT_EQ(c->randomLocations, 1);
    EXPECT_EQ(c->startPoints.size(), 1u);

    auto* chopper = AddPlain<qzCreateChopper>();
    chopper->data.typeName = u"Hawk";
    // The last of the three slots, so the slots before it have to be counted correctly.
    chopper->data.ammo[2] = 9;
    chopper->data.lastValue = 0xABCD;
    auto* ch = RoundTrip(chopper);
    EXPECT_EQ(ch->data.ammo[2], 9);
    EXPECT_EQ(ch->data.lastValue, 0xABCDu);
    auto* character = AddPlain<qzCreateCharacter>();
    character->data.scale = 2.0f;
    character->data.allowOffsets = 1;
    character->data.secondName = u"Second";
    auto* cc = RoundTrip(character);
    EXPECT_EQ(cc->data.scale, 2.0f);
    EXPECT_EQ(cc->data.allowOffsets, 1);
    auto* ship = AddPlain<qzCreateShip>();
    ship->data.health = 3.0f;
    EXPECT_EQ(RoundTrip(ship)->data.health, 3.0f);
    auto* plane = AddPlain<qzCreateAirplane>();
    plane->data.maxHealth = 4.0f;
    auto* p = RoundTrip(plane);
    EXPECT_EQ(p->data.maxHealth, 4.0f);
    EXPECT_EQ(p->GetTypeId(), HashName("qzCreateAirplane"));
}

TEST_F(VolumeTest, OlderRecordsLeaveOutTheFieldsTheirVersionLacks) {
    // A chopper of version 62 has neither the ammunition nor the last value; 55 both; 45 the
    // ammunition alone. Written at the version, a record holds every field, so the test writes
    // the newest layout and cuts what the version lacks.
    struct Case {
        int32_t version;
        bool ammo, last;
    };
    // The higher version is the one that lacks both fields, so the reader cannot decide with a
    // single "from version N on" test.
    for (const Case& c : {Case{62, false, false}, Case{55, true, true}, Case{45, true, false}}) {
        SCOPED_TRACE(c.version);
        auto* chopper = AddPlain<qzCreateChopper>();
        chopper->data.ammo[0] = 7;
        chopper->data.lastValue = 8;
        // The version goes into the header, where the reader looks for it, while the body has the
        // newest layout. Only after the cuts below do the two agree.
        Bytes bytes = DumpRoots(manager, {chopper->GetEntityId()}, false, c.version);
        // Header 19, reference 8, empty name 4, first value 4, health 8, position 12,
        // rotation 16: the ammunition at 71, the last value at 83.
        if (!c.last) {
            // The later field is cut first: taking out the 12 bytes of ammunition before it would
            // move the last value from 83 to 71.
            bytes.erase(bytes.begin() + 83, bytes.begin() + 87);
        }
        if (!c.ammo) {
            bytes.erase(bytes.begin() + 71, bytes.begin() + 83);
        }
        Manager* fresh = new Manager;
        const Ids roots = ReadWithFactory(fresh, bytes, &game);
        // at() throws if nothing was read, where plain indexing into an empty list would be
        // undefined.
        auto* copy = dynamic_cast<qzCreateChopper*>(fresh->GetEntity(roots.at(0)));
        ASSERT_NE(copy, nullptr);
        // A field missing from the record stays 0, not the 7 that the source object held.
        EXPECT_EQ(copy->data.ammo[0], c.ammo ? 7 : 0);
        EXPECT_EQ(copy->data.lastValue, c.last ? 8u : 0u);
        fresh->Release();
    }
    // A character of version 74 takes angles 0, scale 1 and no offsets.
    auto* character = AddPlain<qzCreateCharacter>();
    // Differs from the 1 and 0 expected after reading, so a value that still came from the record
    // would show. The cut below takes 17 bytes: 12 of angles, 4 of scale and the one offsets byte.
    character->data.scale = 3.0f;
    character->data.allowOffsets = 1;
    Bytes bytes = DumpRoots(manager, {character->GetEntityId()}, false, 74);
    // Header 19, reference 8, name 4, health 8, position 12, rotation 16, first 4, name 4 = 75.
    bytes.erase(bytes.begin() + 75, bytes.begin() + 75 + 17);
    Manager* fresh = new Manager;
    const Ids roots = ReadWithFactory(fresh, bytes, &game);
    auto* copy = dynamic_cast<qzCreateCharacter*>(fresh->GetEntity(roots.at(0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->data.scale, 1.0f);
    EXPECT_EQ(copy->data.allowOffsets, 0);
    fresh->Release();

    // A qzMPAction of version 18 holds one receiver reference; no object gives no receiver.
    auto* action = AddPlain<qzMPAction>();
    // An empty list is written as a single count word of 0, at offsets 27 to 30, which is easy to
    // exchange for the old form.
    action->receivers = {};
    bytes = DumpRoots(manager, {action->GetEntityId()}, false, 18);
    // Header 19, reference 8: the count 0 becomes one null reference (instance 1, class 0).
    Bytes old(bytes.begin(), bytes.begin() + 27);
    PutWordForTest(old, 1);
    PutWordForTest(old, 0);
    // Resumes at 31, past the four count bytes, so the rest of the record follows the null
    // reference unchanged.
    old.insert(old.end(), bytes.begin() + 31, bytes.end());
    fresh = new Manager;
    const Ids actionRoots = ReadWithFactory(fresh, old, &game);
    auto* actionCopy = dynamic_cast<qzMPAction*>(fresh->GetEntity(actionRoots.at(0)));
    ASSERT_NE(actionCopy, nullptr);
    // The null reference must be dropped. Kept as an entry of 0, it would count as a receiver, and
    // a pulse would no longer fall back to its sender.
    EXPECT_TRUE(actionCopy->receivers.empty());
    fresh->Release();
}

}  // namespace

namespace {

TEST_F(ObjectTest, TheSpawningBaseHasNoCreatorAndStopsTheRead) {
    LogCapture capture;
    Bytes bytes = {'Q', 'Z', '2'};
    // A dump by hand: after the signature come four header words, the third being version 75, then
    // the reference with instance 0 and the class id, and then words for the body. The class id is
    // known to the code, but no creator is registered for it.
    for (uint32_t word : {0u, 5u, 75u, 1u, 0u, static_cast<uint32_t>(qzCreateEntityBase::kTypeId),
                          1u, 2u, 3u, 4u, 0u}) {
        PutWordForTest(bytes, word);
    }
    // Starts as true, so the false below must have been set by the read.
    bool whole = true;
    const Ids roots = ReadWithFactory(copies, bytes, &game, &whole);
    EXPECT_FALSE(whole);
    // The root keeps its place in the list, with 0 for the object that could not be made. Code
    // that walks the roots has to expect that.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], 0);
    EXPECT_EQ(capture.Count(u"Unknown ClassID while reading Test.qzScript"), 1u);
}

}  // namespace

#include "mission/core/start_trigger.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/script_parameter.h"
#include "mission/objects/time_trigger.h"
#include "tools/demo_missions.h"

#include <set>

namespace {

TEST_F(ObjectTest, TheSampleScriptHoldsEveryClassAndFiresNone) {
    bool whole = false;
    const Ids roots = ReadWithFactory(copies, MissionObjectsSampleMission(), &game, &whole);
    ASSERT_TRUE(whole);
    std::set<int32_t> types;
    // Looks through 256 ids from 0x10000 up instead of following links, so objects that nothing
    // points to are found too. A larger sample would need a wider range.
    for (int32_t id = 0x10000; id < 0x10100; ++id) {
        if (qzEntity* entity = copies->GetEntity(id)) {
            types.insert(entity->GetTypeId());
        }
    }
    for (int32_t type :
         {qzStartTrigger::kTypeId,    qzTriggerTarget::kTypeId,   qzCountTrigger::kTypeId,
          qzDelayTrigger::kTypeId,    qzDisableTrigger::kTypeId,  qzEnableTrigger::kTypeId,
          qzDummyTrigger::kTypeId,    qzRandomTrigger::kTypeId,   qzTimeTrigger::kTypeId,
          qzScriptParameter::kTypeId, qzVolumeTrigger::kTypeId,   qzEnterEvent::kTypeId,
          qzLeaveEvent::kTypeId,      qzEntityCache::kTypeId,     qzMPCreateCar::kTypeId,
          qzMPAction::kTypeId,        qzBuildingTrigger::kTypeId, qzCreateChopper::kTypeId,
          qzCreateShip::kTypeId,      qzCreateAirplane::kTypeId,  qzCreateCharacter::kTypeId,
          qzDamageTrigger::kTypeId,   qzRespawnEntity::kTypeId,   qzRemoveEntity::kTypeId,
          qzHideEntity::kTypeId,      qzCheckpoint::kTypeId,      qzRushEndGame::kTypeId,
          qzResetTrigger::kTypeId}) {
        EXPECT_EQ(types.count(type), 1u) << type;
    }
    // Works in the other direction: the sample may hold no type beyond the registered ones and
    // must hold as many. A class that gets a creator has to be added to the sample and to the list
    // above.
    EXPECT_EQ(types.size(), static_cast<size_t>(MissionObjectCreatorCount()));
    // Pulsing the root reaches the catalogue, which passes nothing on: nothing spawns or says so.
    const qzMissionStartSettings settings = g_MissionStartSettings;
    // Starts after the read, so only lines caused by the pulse count.
    LogCapture capture;
    Pulse(copies->GetEntity(roots.at(0)), 0);
    for (const std::u16string& line : capture.Lines()) {
        // Each line becomes a failure that shows its text. Narrowing it character by character
        // keeps plain ASCII intact.
        ADD_FAILURE() << std::string(line.begin(), line.end());
    }
    // The sample contains a start trigger, and one that is pulsed publishes into this global, so
    // the earlier settings are put back for the tests that follow.
    g_MissionStartSettings = settings;
}

}  // namespace
