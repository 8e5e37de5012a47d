// The entity tests and events: the comparison of two groups, the kill event and the nearness
// event.
#include "mission_actions/compare_trigger.h"
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/near_event.h"
#include "tests/mission_actions/action_fixture.h"

namespace actions_test {
namespace {

// Drives the comparison, the kill event and the nearness event with messages, and judges them by
// the lines that probes log and by the ids the events answer when asked for their targets. A
// comparison is settled within one pulse, which reaches either its normal or its alternate
// targets. The kill event needs two steps: a pulse arms it by putting victims on its watch list
// and itself among their listeners, and later deaths make it fire. The nearness event fires
// straight from the volume's message.
class CompareTest : public ActionTest {
protected:
    // A compare with group A and B standing for the given ids, its normal target "yes" and its
    // alternate "no". The log after one pulse from `sender`.
    std::vector<std::string> Outcome(int32_t op, std::vector<int32_t> a, std::vector<int32_t> b,
                                     int32_t sender = 0) {
        Log().clear();
        auto* compare = Add<qzCompareTrigger>();
        compare->op = op;
        if (!a.empty()) {
            compare->targetList = {AddStand(std::move(a))->GetEntityId()};
        }
        compare->subjectList = {AddStand(std::move(b))->GetEntityId()};
        compare->Targets() = {Add<Probe>("yes")->GetEntityId()};
        compare->alternateList = {Add<Probe>("no")->GetEntityId()};
        Pulse(compare, sender);
        std::vector<std::string> names;
        for (const std::string& line : Log()) {
            // A log line reads like "yes pulse 12", so cutting at the first space leaves the
            // probe's name.
            names.push_back(line.substr(0, line.find(' ')));
        }
        return names;
    }
    const std::vector<std::string> yes{"yes"};
    const std::vector<std::string> no{"no"};
};

TEST_F(CompareTest, OutcomesOfBothOperators) {
    struct Case {
        int32_t op;
        std::vector<int32_t> a, b;
        bool fires;  // the normal targets; else the alternates
    };
    // Operator 0 fires the normal targets when the groups share an id, operator 1 when they share
    // none. {5, 6} and {9, 6} share 6, so 0 fires and 1 does not. Two empty groups share nothing,
    // so 1 fires.
    const Case cases[] = {
        {0, {}, {}, false},   {1, {}, {}, true},         {0, {5}, {}, false},
        {1, {5}, {}, true},   {0, {5, 6}, {9, 6}, true}, {1, {5, 6}, {9, 6}, false},
        {0, {5}, {7}, false}, {1, {5}, {7}, true},       {0, {}, {5}, false},
        {1, {}, {5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "op " << c.op << " |A| " << c.a.size() << " |B| " << c.b.size());
        EXPECT_EQ(Outcome(c.op, c.a, c.b), c.fires ? yes : no);
    }
}

TEST_F(CompareTest, AnEmptyGroupATakesTheSendersEntities) {
    // The sender stands for 6, which then serves as group A and meets the 6 in B.
    Stand* sender = AddStand({6});
    EXPECT_EQ(Outcome(0, {}, {6}, sender->GetEntityId()), yes);
    EXPECT_EQ(Outcome(1, {}, {6}, sender->GetEntityId()), no);
}

TEST_F(CompareTest, NetworkGamesDisabledTestsAndUnknownOperatorsFireNothing) {
    game.server = true;
    // In a local game this same comparison logs "yes", so an empty log means that neither the
    // normal nor the alternate targets were reached.
    EXPECT_TRUE(Outcome(1, {5}, {7}).empty());
    game.server = false;
    game.client = true;
    EXPECT_TRUE(Outcome(1, {5}, {7}).empty());
    game.client = false;
    EXPECT_TRUE(Outcome(2, {5}, {7}).empty());

    auto* compare = Add<qzCompareTrigger>();
    // Both groups are empty here, which operator 1 counts as a success, so the pulse after
    // enabling gives one line.
    compare->op = 1;
    compare->Targets() = {Add<Probe>("yes")->GetEntityId()};
    compare->Disable();
    Log().clear();
    Pulse(compare, 0);
    EXPECT_TRUE(Log().empty());
    compare->Enable();
    Pulse(compare, 0);
    EXPECT_EQ(Log().size(), 1u);
}

class KilledTest : public ActionTest {
protected:
    qzEntityKilledEvent* AddEvent(int32_t checkAll, int32_t referToKiller) {
        auto* event = Add<qzEntityKilledEvent>();
        event->checkAll = checkAll;
        event->referToKiller = referToKiller;
        event->Targets() = {Add<Probe>("fired")->GetEntityId()};
        return event;
    }
};

TEST_F(KilledTest, ArmsWithTheSenderOrWithWhatItStandsFor) {
    qzEntityKilledEvent* event = AddEvent(0, 0);
    Victim* car = AddVictim();
    Pulse(event, car->GetEntityId());  // the sender takes listeners itself
    EXPECT_EQ(event->watched, (std::vector<int32_t>{car->GetEntityId()}));
    EXPECT_EQ(car->listeners, (std::vector<int32_t>{event->GetEntityId()}));

    Victim* a = AddVictim();
    Victim* b = AddVictim();
    // The spawner takes no listeners itself, so the event asks what it stands for and watches
    // those two. They are added after the car, which stays on the list.
    Stand* spawner = AddStand({a->GetEntityId(), b->GetEntityId()});
    Pulse(event, spawner->GetEntityId());
    EXPECT_EQ(event->watched,
              (std::vector<int32_t>{car->GetEntityId(), a->GetEntityId(), b->GetEntityId()}));
    EXPECT_EQ(a->listeners.size(), 1u);
    EXPECT_EQ(b->listeners.size(), 1u);
    EXPECT_TRUE(Log().empty());  // arming fires nothing

    // A disabled event still arms, but ignores kills.
    qzEntityKilledEvent* off = AddEvent(0, 0);
    off->Disable();
    Victim* c = AddVictim();
    Pulse(off, c->GetEntityId());
    EXPECT_EQ(off->watched.size(), 1u);
    c->Die(0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(off->watched.size(), 1u);
}

// The log size is noted after each of three deaths. Without checkAll it grows as 1, 2, 3; with
// checkAll it stays 0, 0 and reaches 1 when the last victim leaves the watch list. The list ends
// empty either way.
TEST_F(KilledTest, CheckAllFiresOnceOnTheLastKillElseOnEveryKill) {
    for (int32_t checkAll : {0, 1}) {
        SCOPED_TRACE(checkAll);
        Log().clear();
        qzEntityKilledEvent* event = AddEvent(checkAll, 0);
        Victim* victims[] = {AddVictim(), AddVictim(), AddVictim()};
        Pulse(event, AddStand({victims[0]->GetEntityId(), victims[1]->GetEntityId(),
                               victims[2]->GetEntityId()})
                         ->GetEntityId());
        std::vector<size_t> firedAfter;
        for (Victim* victim : victims) {
            victim->Die(0x77);
            firedAfter.push_back(Log().size());
        }
        EXPECT_EQ(firedAfter,
                  checkAll == 0 ? (std::vector<size_t>{1, 2, 3}) : (std::vector<size_t>{0, 0, 1}));
        EXPECT_TRUE(event->watched.empty());
    }
}

TEST_F(KilledTest, ReportsTheKillerOrTheKilledAfterAKill) {
    qzEntityKilledEvent* killer = AddEvent(0, 1);
    qzEntityKilledEvent* killed = AddEvent(0, 0);
    Victim* car = AddVictim();
    Pulse(killer, car->GetEntityId());
    Pulse(killed, car->GetEntityId());
    // Before a kill there is nobody to report, so the answer is empty.
    EXPECT_TRUE(TargetsOf(killer).empty());
    // Both events listen to the same car, so one death reaches both and they differ just in whom
    // they report.
    car->Die(0x55);
    EXPECT_EQ(TargetsOf(killer), (std::vector<int32_t>{0x55}));
    EXPECT_EQ(TargetsOf(killed), (std::vector<int32_t>{car->GetEntityId()}));
}

TEST_F(KilledTest, AnIdWatchedTwiceNeedsTwoKillsToEmptyTheList) {
    qzEntityKilledEvent* event = AddEvent(1, 0);
    Victim* car = AddVictim();
    Stand* spawner = AddStand({car->GetEntityId()});
    Pulse(event, spawner->GetEntityId());
    Pulse(event, spawner->GetEntityId());
    EXPECT_EQ(event->watched.size(), 2u);
    // The message is sent by hand, naming the car as killed, so that each send counts as one kill.
    // The first takes one of the two entries off the list, and the second empties it and fires.
    qzEntityKilledInfo kill{0, car->GetEntityId()};
    SendMessageTo(event, qzMessages::qzEntityKilled, &kill);
    EXPECT_TRUE(Log().empty());
    SendMessageTo(event, qzMessages::qzEntityKilled, &kill);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ActionTest, NearEventReportsTheChosenWordAndFires) {
    struct Case {
        int32_t referToTarget;
        int32_t reported;
    };
    // With 1 the event reports the notice's first word, 0x21, and with 0 the second, 0x22. Another
    // value such as 5 reports nothing, yet the event still fires its targets.
    for (const Case& c : {Case{1, 0x21}, Case{0, 0x22}, Case{5, 0}}) {
        SCOPED_TRACE(c.referToTarget);
        Log().clear();
        auto* near = Add<qzNearEvent>();
        near->referToTarget = c.referToTarget;
        near->Targets() = {Add<Probe>("near")->GetEntityId()};
        qzVolumeNearInfo notice{0x21, 0x22};
        SendMessageTo(near, qzMessages::qzVolumeNear, &notice);
        EXPECT_EQ(Log().size(), 1u);
        EXPECT_EQ(TargetsOf(near),
                  c.reported != 0 ? std::vector<int32_t>{c.reported} : std::vector<int32_t>{});
        near->Disable();
        // The log must stay at the one line from before, since a disabled event ignores the
        // notice.
        SendMessageTo(near, qzMessages::qzVolumeNear, &notice);
        EXPECT_EQ(Log().size(), 1u);
    }
}

}  // namespace
}  // namespace actions_test
