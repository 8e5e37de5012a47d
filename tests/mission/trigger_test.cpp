// The mission object base: enable state, the order of the two delivery passes, the network
// gate and the mirroring to clients, and firing while handlers change the mission.
#include "tests/log_capture.h"
#include "tests/mission/mission_fixture.h"

using namespace mission_test;

namespace {

using Strings = std::vector<std::string>;

// Sends messages to triggers built by the MissionTest fixture and reads the effects from two
// places. Probe targets append a line to Log() for what they receive, and `game` plays the owner,
// with plain flags for the network role and a list, `sent`, of what went out to clients. Firing
// runs from a source's target list, by id through the manager, to the handlers of each target,
// which may fire further. Log() and `sent` keep growing within a test, so steps that count entries
// clear them or allow for the earlier ones.
TEST_F(MissionTest, EnableStateFollowsTheSwitchesAndTheTypeIsOnlyItsOwn) {
    qzTrigger* trigger = Add<qzTrigger>();
    // Neither 0 nor 1, so the check below proves that the handler wrote the byte.
    uint8_t enabled = 9;
    EXPECT_EQ(SendMessageTo(trigger, qzMessages::qzTriggerEnabled, &enabled), 1);
    EXPECT_EQ(enabled, 1);
    SendMessageTo(trigger, qzMessages::qzTriggerDisable, nullptr);
    SendMessageTo(trigger, qzMessages::qzTriggerEnabled, &enabled);
    EXPECT_EQ(enabled, 0);
    SendMessageTo(trigger, qzMessages::qzTriggerEnable, nullptr);
    SendMessageTo(trigger, qzMessages::qzTriggerEnabled, &enabled);
    EXPECT_EQ(enabled, 1);

    EXPECT_EQ(trigger->GetTypeId(), HashName("qzTrigger"));
    EXPECT_TRUE(trigger->IsKindOf(HashName("qzTrigger")));
    // The kind test ends at qzTrigger: the entity class beneath it does not count as a kind.
    EXPECT_FALSE(trigger->IsKindOf(HashName("qzEntity")));
    Relay* relay = Add<Relay>();
    EXPECT_TRUE(relay->IsKindOf(qzTrigger::kTypeId));
    // The base answers no pulse and no delay probe: only the classes that declare them do.
    EXPECT_FALSE(trigger->HandlesMessage(qzMessages::qzTriggerMessage.Id()));
    EXPECT_FALSE(relay->HandlesMessage(qzMessages::qzTriggerDelay.Id()));
}

TEST_F(MissionTest, DestroyMessageTakesTheObjectOutOfItsManager) {
    qzTrigger* trigger = Add<qzTrigger>();
    // Taken first, because the object must not be touched after the destroy message.
    const int32_t id = trigger->GetEntityId();
    SendMessageTo(trigger, qzMessages::qzTriggerDestroy, nullptr);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
}

TEST_F(MissionTest, DelayTargetsAreServedAfterEveryOtherTargetInListOrder) {
    qzTrigger* source = Add<qzTrigger>();
    DelayProbe* wait = Add<DelayProbe>("wait");
    Probe* a = Add<Probe>("a");
    Probe* b = Add<Probe>("b");
    const int32_t s = source->GetEntityId();
    const std::string from = std::to_string(s);
    // An unknown id is skipped; an id listed twice is served twice.
    source->Targets() = {wait->GetEntityId(), a->GetEntityId(), 0x7777, b->GetEntityId(),
                         a->GetEntityId()};
    source->FireTargets(0);
    // The first pass walks the list: `wait` answers the delay probe and is put off, while a, b and
    // a again get their pulse. The second pass probes once more and pulses only `wait`. The
    // unknown 0x7777 leaves no trace.
    EXPECT_EQ(Log(), (Strings{"wait delay 0", "a pulse " + from, "b pulse " + from,
                              "a pulse " + from, "wait delay 0", "wait pulse " + from}));

    Log().clear();
    // The alternate list goes through the same two passes, but sends the else message and names
    // the given sender, 42, instead of the source.
    source->FireAlternateListAs(42, {wait->GetEntityId(), b->GetEntityId()}, 1);
    EXPECT_EQ(Log(), (Strings{"wait delay 1", "b else 42", "wait delay 1", "wait else 42"}));
}

TEST_F(MissionTest, NetworkClientsFireOnlyWhenForced) {
    struct Case {
        const char* role;
        bool server, client, hasContext;
        bool list;  // FireTargetList, which ignores the force-fire byte
        uint8_t force, forceFire;
        bool delivered;
    };
    // Only a machine that is a client and not also a server holds back. There the force argument
    // opens the gate for both forms, and the force-fire byte for FireTargets alone.
    const Case cases[] = {
        {"local", false, false, true, false, 0, 0, true},
        {"no session", false, false, false, false, 0, 0, true},
        {"server", true, false, true, false, 0, 0, true},
        {"server that also joined", true, true, true, false, 0, 0, true},
        {"client", false, true, true, false, 0, 0, false},
        {"client, forced", false, true, true, false, 1, 0, true},
        {"client, force-fire byte", false, true, true, false, 0, 1, true},
        {"client, list form ignores the byte", false, true, true, true, 0, 1, false},
        {"client, list form forced", false, true, true, true, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        game.server = c.server;
        game.client = c.client;
        game.gameContext = c.hasContext ? &game : nullptr;
        // New objects in each round, so no force-fire byte or target list carries over from the
        // case before.
        qzTrigger* source = Add<qzTrigger>();
        Probe* target = Add<Probe>("t");
        source->SetForceFire(c.forceFire);
        source->Targets() = {target->GetEntityId()};
        Log().clear();
        if (c.list) {
            source->FireTargetList(source->Targets(), c.force);
        } else {
            source->FireTargets(c.force);
        }
        EXPECT_EQ(Log().size(), c.delivered ? 1u : 0u);
    }
}

// The byte is copied from the global switch when an object is made: turning the switch off later
// does not change `late`.
TEST_F(MissionTest, ObjectsMadeWhileTheSwitchIsOnCarryTheForceFireByte) {
    g_TriggerForceFire = 1;
    qzTrigger* late = Add<qzTrigger>();
    g_TriggerForceFire = 0;
    EXPECT_EQ(late->GetForceFire(), 1);
    EXPECT_EQ(Add<qzTrigger>()->GetForceFire(), 0);
}

TEST_F(MissionTest, WithoutOwnerNothingIsDeliveredOrMirrored) {
    qzTrigger* source = Add<qzTrigger>();
    Probe* target = Add<Probe>("t");
    // Forced firing and the server role would each let something through, so the missing owner
    // must outweigh both.
    source->SetOwner(nullptr);
    source->Targets() = {target->GetEntityId()};
    game.server = true;
    source->FireTargets(1);
    source->ReplicateToClients(target->GetEntityId(), 5);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(game.sent.empty());
}

TEST_F(MissionTest, ServersMirrorPulsesToEveryClientUnlessAReplayPlays) {
    Relay* relay = Add<Relay>();
    const int32_t id = relay->GetEntityId();
    relay->ReplicateToClients(id, 7);  // local game
    game.client = true;
    relay->ReplicateToClients(id, 7);  // client
    EXPECT_TRUE(game.sent.empty());

    game.client = false;
    game.server = true;
    int32_t sender = 7;
    // Goes through the relay's own pulse handler, which mirrors what it receives: the payload is
    // the four-byte sender id, 7.
    SendMessageTo(relay, qzMessages::qzTriggerMessage, &sender);
    ASSERT_EQ(game.sent.size(), 1u);
    EXPECT_EQ(game.sent[0].target, id);
    EXPECT_EQ(game.sent[0].message, qzMessages::qzTriggerMessage.Id());
    EXPECT_EQ(game.sent[0].sender, 7);
    EXPECT_EQ(game.sent[0].size, 4);
    EXPECT_EQ(game.sent[0].connection, 0);
    // The id that travels must be one the message table knows by name.
    ASSERT_NE(FindMessageName(qzMessages::qzTriggerMessage.Id()), nullptr);

    game.replay = true;
    relay->ReplicateToClients(id, 7);
    EXPECT_EQ(game.sent.size(), 1u);
}

TEST_F(MissionTest, HandlersMayChangeTheListAndDestroyTheFiringObject) {
    Relay* source = Add<Relay>();
    Probe* first = Add<Probe>("first");
    Probe* added = Add<Probe>("added");
    Probe* last = Add<Probe>("last");
    const int32_t sourceId = source->GetEntityId();
    source->Targets() = {first->GetEntityId(), last->GetEntityId()};
    // Runs in the middle of the source's delivery loop, so that loop may hold no reference into
    // the list across a call and must outlast the removal of its owner.
    first->onPulse = [&](Probe*) {
        // The list grows (and may move) while it is served, then its owner is destroyed.
        for (int i = 0; i < 64; ++i) {
            source->Targets().push_back(added->GetEntityId());
        }
        manager->DestroyEntityById(sourceId, 1);
    };
    int32_t sender = 1;
    SendMessageTo(source, qzMessages::qzTriggerMessage, &sender);
    EXPECT_EQ(manager->GetEntity(sourceId), nullptr);
    // 1 for `first`, 1 for `last` and the 64 appended while the list was being served.
    ASSERT_EQ(Log().size(), 66u);
    EXPECT_EQ(Log()[1], "last pulse " + std::to_string(sourceId));
    EXPECT_EQ(Log()[65], "added pulse " + std::to_string(sourceId));
}

TEST_F(MissionTest, ObjectsFiringOneAnotherInACircleStopWithOneLine) {
    LogCapture console;
    Relay* a = Add<Relay>();
    Relay* b = Add<Relay>();
    Probe* seen = Add<Probe>("seen");
    // `b` stands before `seen`, so the circle is followed to its end before any plain target is
    // served.
    a->Targets() = {b->GetEntityId(), seen->GetEntityId()};
    b->Targets() = {a->GetEntityId()};
    a->FireTargets(0);
    EXPECT_EQ(console.Count(u"Mission objects fire one another without end: firing stopped "
                            u"after 256 nested deliveries"),
              1u);
    // Every level that was delivered served its plain target on the way back.
    EXPECT_EQ(Log().size(), static_cast<size_t>(kMaxFiringDepth / 2));
    // A list naming the circle twice: once the circle is found the rest of the cascade is
    // dropped, instead of the work doubling at every level.
    Log().clear();
    // Two branches per level would mean about 2 to the power of the depth deliveries; with the
    // rest dropped, `seen` is served once per level. The console count of 2 includes the line from
    // the first circle.
    a->Targets() = {a->GetEntityId(), a->GetEntityId(), seen->GetEntityId()};
    a->FireTargets(0);
    EXPECT_EQ(console.Count(u"Mission objects fire one another without end: firing stopped "
                            u"after 256 nested deliveries"),
              2u);
    EXPECT_EQ(Log().size(), static_cast<size_t>(kMaxFiringDepth));
}

}  // namespace
