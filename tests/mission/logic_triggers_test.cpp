// The logic triggers, the time trigger, the trigger target and the script parameter: their
// firing tables, their texts, and their records through mission scripts.
#include "mission/objects/logic_triggers.h"
#include "mission/core/trigger_target.h"
#include "mission/objects/script_parameter.h"
#include "mission/objects/time_trigger.h"
#include "platform/text/random.h"
#include "tests/log_capture.h"
#include "tests/mission/object_fixture.h"

#include <algorithm>
#include <set>

using namespace mission_test;

namespace {

using Strings = std::vector<std::string>;

// Which of `pulses` pulses a count trigger passes on (1-based).
std::vector<int> FiringPulses(ObjectTest& test, qzCountTrigger* trigger, Probe* probe, int pulses) {
    // The trigger must already have a target that writes to the log. The count is not reset here,
    // so a second call goes on from where the first one stopped, and afterwards the log holds the
    // last pulse only.
    std::vector<int> fired;
    for (int i = 1; i <= pulses; ++i) {
        // Emptied before each pulse, so a line found after it can only come from this pulse.
        Log().clear();
        int32_t sender = 5;
        SendMessageTo(trigger, qzMessages::qzTriggerMessage, &sender);
        if (!Log().empty()) {
            fired.push_back(i);
        }
    }
    (void)test;
    (void)probe;
    return fired;
}

// Adds nothing to ObjectTest; the separate name gives these tests a suite of their own.
class LogicTest : public ObjectTest {};

TEST_F(LogicTest, CountTriggerOperatorsDecideWhichPulsesPassOn) {
    // The comparison uses the count as it stood before the pulse, and each pulse then adds one
    // whether or not it passed. Pulse n therefore sees initial + n - 1: with "==" from 0 and limit
    // 2 it is pulse 3 that fires, and with ">=" from 1 and limit 3 it is pulse 3 again, followed
    // by all later ones.
    struct Case {
        const char* text;
        int32_t initial, limit;
        std::vector<int> fired;  // of six pulses
    };
    // Modulo passes a pulse when the remainder is zero. From -3 with limit -2 the six counts are
    // -3, -2, -1, 0, 1 and 2, so pulses 2, 4 and 6 fire; with limit -1 no count leaves a remainder
    // and every pulse does.
    const Case cases[] = {
        {"<", 0, 0, {}},  // a new count trigger never fires
        {"<", 0, 3, {1, 2, 3}},
        {"==", 0, 2, {3}},
        {"!=", 0, 2, {1, 2, 4, 5, 6}},
        {">", 0, 2, {4, 5, 6}},
        {"<=", 0, 2, {1, 2, 3}},
        {">=", 1, 3, {3, 4, 5, 6}},
        {"%", 0, 2, {1, 3, 5}},
        {"%", 0, 0, {}},  // no division by zero: never fires
        {"%", -3, -2, {2, 4, 6}},
        {"%", 0, -1, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.limit));
        auto* trigger = Add<qzCountTrigger>();
        Probe* probe = Add<Probe>("p");
        trigger->Targets() = {probe->GetEntityId()};
        // Going through the parser makes each row test the operator's text as well as its effect.
        // Widening the characters one by one is enough because the operators are plain ASCII.
        trigger->op = qzCountTrigger::ParseOperator(qzSharedString(
            std::u16string(c.text, c.text + std::char_traits<char>::length(c.text)).c_str()));
        trigger->initialCount = c.initial;
        // Writing initialCount does not move the running count; a reset or a load does that. Set
        // by hand, both fields have to be given the same value.
        trigger->count = c.initial;
        trigger->limit = c.limit;
        EXPECT_EQ(FiringPulses(*this, trigger, probe, 6), c.fired);
    }
    // An unknown operator code never fires.
    auto* unknown = Add<qzCountTrigger>();
    Probe* probe = Add<Probe>("p");
    unknown->Targets() = {probe->GetEntityId()};
    unknown->op = 9;
    // With so high a limit, treating code 9 as "<" would fire on all three pulses, so the empty
    // result rules that fallback out.
    unknown->limit = 100;
    EXPECT_TRUE(FiringPulses(*this, unknown, probe, 3).empty());
}

TEST_F(LogicTest, CountTriggerResetsCountsOnlyWhenEnabledAndTellsItsTexts) {
    auto* trigger = Add<qzCountTrigger>();
    Probe* probe = Add<Probe>("p");
    trigger->Targets() = {probe->GetEntityId()};
    trigger->limit = 3;
    // The trigger keeps counting after it stops firing. Five pulses bring the count to 5 although
    // only three passed, which is what the texts below report.
    EXPECT_EQ(FiringPulses(*this, trigger, probe, 5), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Text(trigger, 0), "5");
    // What is left is limit minus count, 3 - 5, and it is not held at zero.
    EXPECT_EQ(Text(trigger, 1), "-2");  // more pulses than the limit
    EXPECT_EQ(Text(trigger, 2), "5/3");
    EXPECT_EQ(Text(trigger, 7), "unchanged");
    uint8_t unused = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerReset, &unused);
    // Passing one pulse also brings the count back up to 1, which the disabled reset below needs
    // in order to have something to clear.
    EXPECT_EQ(FiringPulses(*this, trigger, probe, 1), (std::vector<int>{1}));

    SendMessageTo(trigger, qzMessages::qzTriggerDisable, nullptr);
    SendMessageTo(trigger, qzMessages::qzTriggerReset, &unused);  // resets while disabled too
    EXPECT_TRUE(FiringPulses(*this, trigger, probe, 2).empty());
    // Zero proves two things at once: without the reset the count would still be 1, and had the
    // two pulses been counted after it, it would be 2.
    EXPECT_EQ(Text(trigger, 0), "0");  // disabled: no counting
}

TEST_F(LogicTest, CountTriggerOperatorTexts) {
    EXPECT_EQ(qzCountTrigger::ParseOperator(qzSharedString(u">=")), 5);
    // The two directions have separate fallbacks. Text that is no operator parses to code 0, while
    // a code without an operator is shown as "==", even though a trigger holding such a code does
    // not fire.
    EXPECT_EQ(qzCountTrigger::ParseOperator(qzSharedString(u"=>")), 0);
    EXPECT_EQ(qzCountTrigger::ParseOperator(qzSharedString(u"%")), 6);
    EXPECT_EQ(std::u16string(qzCountTrigger::OperatorText(9)), u"==");
    EXPECT_EQ(std::u16string(qzCountTrigger::OperatorText(4)), u"<=");
}

TEST_F(LogicTest, TargetsAreServedInListOrderWithDelayTriggersLast) {
    qzTrigger* source = Add<qzTrigger>();
    auto* delay = Add<qzDelayTrigger>();
    auto* dummy = Add<qzDummyTrigger>();
    Probe* late = Add<Probe>("late");
    Probe* a = Add<Probe>("a");
    Probe* b = Add<Probe>("b");
    Probe* c = Add<Probe>("c");
    delay->Targets() = {late->GetEntityId()};
    dummy->Targets() = {c->GetEntityId()};
    // The delay trigger comes first in the list, so serving by list order alone would log "late"
    // first. The dummy sits between a and b to show that its whole branch is finished before b is
    // served.
    source->Targets() = {delay->GetEntityId(), a->GetEntityId(), dummy->GetEntityId(),
                         b->GetEntityId()};
    // 77 is no object's id here. Finding it in every line shows that dummy and delay hand on the
    // sender they were given and do not put in their own id.
    source->FireTargetsAs(77, 0);
    // The dummy passes the pulse on as the sender it received; the delay trigger runs last.
    EXPECT_EQ(Log(), (Strings{"a pulse 77", "c pulse 77", "b pulse 77", "late pulse 77"}));

    // A disabled delay or dummy trigger passes nothing on.
    Log().clear();
    SendMessageTo(delay, qzMessages::qzTriggerDisable, nullptr);
    SendMessageTo(dummy, qzMessages::qzTriggerDisable, nullptr);
    source->FireTargetsAs(77, 0);
    EXPECT_EQ(Log(), (Strings{"a pulse 77", "b pulse 77"}));
}

TEST_F(LogicTest, DummyTriggerPassesResetsToTheWholeBranch) {
    auto* dummy = Add<qzDummyTrigger>();
    auto* inner = Add<qzDummyTrigger>();
    auto* counter = Add<qzCountTrigger>();
    // Only initialCount is set, so a running count of 4 can come from nothing but the reset, which
    // has to pass through both dummies to get there.
    counter->initialCount = 4;
    dummy->Targets() = {inner->GetEntityId()};
    inner->Targets() = {counter->GetEntityId()};
    SendMessageTo(dummy, qzMessages::qzTriggerDisable, nullptr);  // resets pass anyway
    uint8_t unused = 0;
    SendMessageTo(dummy, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(counter->count, 4);
}

TEST_F(LogicTest, SwitchesActDirectlyAlsoOnANetworkClient) {
    game.client = true;  // a client fires nothing by itself
    auto* disable = Add<qzDisableTrigger>();
    auto* enable = Add<qzEnableTrigger>();
    Probe* a = Add<Probe>("a");
    Probe* b = Add<Probe>("b");
    // The id in the middle names no object. It has to be skipped without ending the walk,
    // otherwise b would stay enabled.
    disable->Targets() = {a->GetEntityId(), 0x7777, b->GetEntityId()};
    enable->Targets() = {a->GetEntityId()};
    Pulse(disable, 1);
    EXPECT_FALSE(a->IsEnabledFlag());
    EXPECT_FALSE(b->IsEnabledFlag());
    Pulse(enable, 1);
    EXPECT_TRUE(a->IsEnabledFlag());
    // The probes log each pulse they receive, so an empty log shows that the switches change the
    // flag without sending one.
    EXPECT_TRUE(Log().empty());  // no pulse reached the targets

    // A disabled switch switches nothing.
    SendMessageTo(enable, qzMessages::qzTriggerDisable, nullptr);
    Pulse(enable, 1);
    EXPECT_FALSE(b->IsEnabledFlag());
}

TEST_F(LogicTest, ServerMirrorsTheCounterTimerAndSwitchesButNotTheRelays) {
    game.server = true;
    auto* count = Add<qzCountTrigger>();
    auto* time = Add<qzTimeTrigger>();
    auto* disable = Add<qzDisableTrigger>();
    auto* delay = Add<qzDelayTrigger>();
    auto* dummy = Add<qzDummyTrigger>();
    auto* parameter = Add<qzScriptParameter>();
    for (qzEntity* object :
         std::initializer_list<qzEntity*>{count, time, disable, delay, dummy, parameter}) {
        // None of these objects has targets, so whatever is sent to the clients was sent by the
        // pulsed object itself.
        Pulse(object, 9);
    }
    std::vector<int32_t> mirrored;
    for (const Game::Sent& sent : game.sent) {
        EXPECT_EQ(sent.message, qzMessages::qzTriggerMessage.Id());
        // The mirrored message carries the sender that came in, not the id of the object that
        // mirrors it.
        EXPECT_EQ(sent.sender, 9);
        mirrored.push_back(sent.target);
    }
    // The order is that of the pulses above, with delay and dummy left out. An object that starts
    // or stops mirroring must change this list.
    EXPECT_EQ(mirrored, (std::vector<int32_t>{count->GetEntityId(), time->GetEntityId(),
                                              disable->GetEntityId(), parameter->GetEntityId()}));
}

TEST_F(LogicTest, RandomTriggerReachesDistinctEnabledTargets) {
    // A fixed seed makes every run draw the same choices, so a failure can be repeated.
    qz::platform::SeedRand(1);
    auto* random = Add<qzRandomTrigger>();
    Probe* a = Add<Probe>("a");
    Probe* b = Add<Probe>("b");
    Probe* c = Add<Probe>("c");
    qzTrigger* plain = Add<qzTrigger>();
    random->count = 2;
    random->Targets() = {a->GetEntityId(), b->GetEntityId(), c->GetEntityId()};
    for (int round = 0; round < 20; ++round) {
        Log().clear();
        Pulse(random, 3);
        // Fatal on purpose: the next line reads both entries.
        ASSERT_EQ(Log().size(), 2u);
        // Both lines carry the same sender, so they differ exactly when the probes do.
        EXPECT_NE(Log()[0], Log()[1]);
    }
    // A disabled target is never chosen; one enabled target is fired once.
    SendMessageTo(a, qzMessages::qzTriggerDisable, nullptr);
    SendMessageTo(c, qzMessages::qzTriggerDisable, nullptr);
    // The count is still 2 with one enabled target left, so the trigger must settle for fewer.
    // Several rounds are run because a single draw could miss a disabled target by luck.
    for (int round = 0; round < 5; ++round) {
        Log().clear();
        Pulse(random, 3);
        EXPECT_EQ(Log(), (Strings{"b pulse 3"}));
    }
    // No target, or none that answers the enabled query: nothing, no crash.
    random->Targets() = {};
    // The log is not cleared from here on. The one line expected at the end is left from the last
    // round above, and these two pulses must add nothing to it.
    Pulse(random, 3);
    random->Targets() = {0x7777};
    Pulse(random, 3);
    EXPECT_EQ(Log(), (Strings{"b pulse 3"}));
    (void)plain;
}

TEST_F(LogicTest, RandomChoicesFollowTheRunTimeSequence) {
    auto* random = Add<qzRandomTrigger>();
    std::vector<Probe*> probes;
    for (int i = 0; i < 5; ++i) {
        probes.push_back(Add<Probe>(std::to_string(i)));
        random->Targets().push_back(probes.back()->GetEntityId());
    }
    random->count = 3;
    qz::platform::SeedRand(7);
    // The choices the run-time sequence gives from seed 7: index = r % candidates left.
    qz::platform::SeedRand(7);
    // A model of the trigger's draw: pick an index, take that entry out, and draw again from the
    // rest. The probes are named after their positions so that the numbers can be turned into log
    // lines.
    std::vector<int> left = {0, 1, 2, 3, 4};
    Strings expected;
    for (int i = 0; i < 3; ++i) {
        // The divisor shrinks with the list: 5, then 4, then 3. Each choice uses one number of the
        // sequence.
        const size_t index = static_cast<size_t>(qz::platform::Rand()) % left.size();
        expected.push_back(std::to_string(left[index]) + " pulse 1");
        // The remaining entries keep their order, and the result depends on it. After index 1 is
        // taken from 0, 1, 2, 3, 4, index 1 means target 2; filling the gap with the last entry
        // would make it 4.
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // The model has used up three numbers, so the sequence is started again. Nothing that draws a
    // random number may come between this and the pulse.
    qz::platform::SeedRand(7);
    Pulse(random, 1);
    EXPECT_EQ(Log(), expected);
}

TEST_F(LogicTest, RandomTriggerPassesTheQueryToDistinctTargets) {
    qz::platform::SeedRand(3);
    auto* random = Add<qzRandomTrigger>();
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) {
        auto* target = Add<qzTriggerTarget>();
        // Unlike a pulse, the query for targets does not look at the enabled flag, so four
        // disabled targets still give a full answer.
        SendMessageTo(target, qzMessages::qzTriggerDisable, nullptr);  // no test for queries
        ids.push_back(target->GetEntityId());
    }
    random->Targets() = ids;
    random->count = 3;
    std::vector<int32_t> answer = TargetsOf(random);
    ASSERT_EQ(answer.size(), 3u);
    // A set drops duplicates, so three entries left in it mean three different targets.
    EXPECT_EQ(std::set<int32_t>(answer.begin(), answer.end()).size(), 3u);
    for (int32_t id : answer) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
    }
    // Random triggers asking each other in a circle stop.
    auto* other = Add<qzRandomTrigger>();
    // Each trigger now has only the other to ask, and neither has a real target to report. The
    // right answer is therefore an empty list, and the point is that the query returns at all.
    other->Targets() = {random->GetEntityId()};
    random->Targets() = {other->GetEntityId()};
    EXPECT_TRUE(TargetsOf(random).empty());
    // Naming the other twice: the rest of the query stops with the circle.
    random->Targets() = {other->GetEntityId(), other->GetEntityId()};
    // The count must be 2 on both sides for both entries to be followed. The calls would then grow
    // as 2, 4, 8 and so on, which stopping only the deepest one would not bring to an end.
    random->count = 2;
    other->Targets() = {random->GetEntityId(), random->GetEntityId()};
    other->count = 2;
    EXPECT_TRUE(TargetsOf(random).empty());
}

// Objects that pass pulses or resets straight on, without a delivery, stop when they reach
// themselves, with the delivery's one line. Lists name the member twice: the rest of the
// cascade must stop too, or the work doubles at every level and never ends.
TEST_F(LogicTest, DirectPulsesAndResetsThatReachThemselvesStop) {
    // The whole text is compared, so a change to the message or to the limit of 256 has to be made
    // here too.
    const std::u16string line =
        u"Mission objects fire one another without end: firing stopped after 256 nested "
        u"deliveries";
    {
        // Opened anew in each block, before the pulse, so that each count covers one cascade only.
        LogCapture console;
        auto* random = Add<qzRandomTrigger>();
        random->Targets() = {random->GetEntityId(), random->GetEntityId()};
        random->count = 2;
        Pulse(random, 1);
        // Many branches are still open when the limit is reached, yet the line may appear only
        // once.
        EXPECT_EQ(console.Count(line), 1u);
    }
    {
        LogCapture console;
        auto* dummy = Add<qzDummyTrigger>();
        dummy->Targets() = {dummy->GetEntityId(), dummy->GetEntityId()};
        uint8_t payload = 0;
        // Resets take the dummy's direct path, which needs the same guard as pulses.
        SendMessageTo(dummy, qzMessages::qzTriggerReset, &payload);
        EXPECT_EQ(console.Count(line), 1u);
    }
    {
        // Two random triggers that pulse each other.
        LogCapture console;
        auto* first = Add<qzRandomTrigger>();
        auto* second = Add<qzRandomTrigger>();
        // Here neither trigger names itself, so a check for an object in its own target list would
        // not find the circle.
        first->Targets() = {second->GetEntityId()};
        second->Targets() = {first->GetEntityId()};
        Pulse(first, 1);
        EXPECT_EQ(console.Count(line), 1u);
    }
}

TEST_F(LogicTest, TimeTriggerCountsDownAndFiresOnce) {
    auto* timer = Add<qzTimeTrigger>();
    Probe* probe = Add<Probe>("p");
    timer->Targets() = {probe->GetEntityId()};
    // The message carries the address of the elapsed seconds; the lambda's parameter stays alive
    // for the whole call.
    auto update = [&](float elapsed) { SendMessageTo(timer, qzMessages::qzUpdate, &elapsed); };

    // Duration 0: fires on the next update, not at once.
    Pulse(timer, 1);
    EXPECT_TRUE(Log().empty());
    update(0.016f);
    EXPECT_EQ(Log().size(), 1u);

    // Duration 5, pulses at 0 and 3: one firing, at 8.
    Log().clear();
    timer->duration = 5.0f;
    Pulse(timer, 1);
    update(3.0f);
    // The second pulse starts the countdown afresh and does not add a second one. At 3 seconds 2
    // are left; the pulse makes that 5, the update of 4.5 leaves 0.5, and the last 0.5 brings it
    // to zero, which is enough to fire.
    Pulse(timer, 1);
    update(4.5f);
    EXPECT_TRUE(Log().empty());
    update(0.5f);
    EXPECT_EQ(Log().size(), 1u);
    // Once fired, the timer stands still until the next pulse, however much time passes.
    update(10.0f);
    EXPECT_EQ(Log().size(), 1u);

    // A reset prevents the firing; disabling during the countdown does not.
    Log().clear();
    Pulse(timer, 1);
    uint8_t unused = 0;
    SendMessageTo(timer, qzMessages::qzTriggerReset, &unused);
    // Six seconds are more than the duration of 5, so a countdown that was still running would
    // fire in this update.
    update(6.0f);
    EXPECT_TRUE(Log().empty());
    Pulse(timer, 1);
    SendMessageTo(timer, qzMessages::qzTriggerDisable, nullptr);
    update(6.0f);
    EXPECT_EQ(Log().size(), 1u);
    Pulse(timer, 1);  // a disabled timer does not start
    update(6.0f);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(LogicTest, TimeTriggerTexts) {
    // The three kinds are elapsed time, time left, and elapsed over duration. The duration alone
    // picks the format: 10 seconds of 60.5 read "0:10", while 12 of 30 read "12.0", and exactly 60
    // still counts as short. Minutes and seconds drop the fraction, so 50.5 left reads "0:50".
    struct Case {
        float duration, elapsed;
        const char *kind0, *kind1, *kind2;
    };
    const Case cases[] = {
        {30.0f, 12.0f, "12.0", "18.0", "12.0/30.0"},    {90.0f, 65.0f, "1:05", "0:25", "1:05/1:30"},
        {60.0f, 0.0f, "60.0", "0.0", "60.0/60.0"},    // before the first pulse: the duration
        {60.5f, 10.0f, "0:10", "0:50", "0:10/1:00"},  // above a minute: minutes and seconds
        {600.0f, 0.0f, "10:00", "0:00", "10:00/10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        auto* timer = Add<qzTimeTrigger>();
        timer->duration = c.duration;
        // Rows with no elapsed time are never pulsed. Nothing is left on such a timer, so elapsed,
        // taken as duration minus what is left, comes out as the full duration.
        if (c.elapsed > 0.0f) {
            Pulse(timer, 1);
            float elapsed = c.elapsed;
            SendMessageTo(timer, qzMessages::qzUpdate, &elapsed);
        }
        EXPECT_EQ(Text(timer, 0), c.kind0);
        EXPECT_EQ(Text(timer, 1), c.kind1);
        EXPECT_EQ(Text(timer, 2), c.kind2);
        EXPECT_EQ(Text(timer, 3), "unchanged");
    }
    EXPECT_EQ(std::string(FormatMinutesSeconds(-5.0f).NewNarrow().get()), "0:00");
    // Converting NaN to an integer is undefined in C++, as it is for a value far out of range such
    // as 1e30. NaN must read as zero; for the huge value only some text is asked for, not a
    // particular one.
    EXPECT_EQ(std::string(FormatMinutesSeconds(std::nanf("")).NewNarrow().get()), "0:00");
    EXPECT_EQ(std::string(FormatMinutesSeconds(1e30f).NewNarrow().get()).empty(), false);
}

TEST_F(LogicTest, TriggerTargetPlacementFollowsItsAnchor) {
    auto* anchor = Add<qzTriggerTarget>();
    auto* target = Add<qzTriggerTarget>();
    anchor->position = {100.0f, 0.0f, 0.0f};
    target->position = {0.0f, 0.0f, 5.0f};
    target->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);

    // No anchor: the stored placement and zero velocity.
    qzCarPlacement placement;
    placement.velocity = {};
    EXPECT_EQ(SendOrientation(manager, target->GetEntityId(), &placement, 0), 1);
    EXPECT_EQ(placement.position, qzVector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(placement.rotation, target->rotation);
    EXPECT_EQ(placement.velocity, qzVector3());

    target->anchor = anchor->GetEntityId();
    placement = {};
    SendOrientation(manager, target->GetEntityId(), &placement, 0);
    // The anchor is not turned yet, so the target's position is simply added to it: (100, 0, 0)
    // plus (0, 0, 5).
    EXPECT_EQ(placement.position, qzVector3(100.0f, 0.0f, 5.0f));
    EXPECT_EQ(placement.rotation, target->rotation);

    // A turned anchor at the origin: the rotations compose, the anchor's acting last.
    anchor->position = {};
    anchor->rotation = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, 1.0f);
    // With both positions at zero the placement depends on the rotations alone.
    target->position = {};
    SendOrientation(manager, target->GetEntityId(), &placement, 0);
    const qzQuaternion expected = QuaternionMultiply(target->rotation, anchor->rotation);
    // Turns about y and z do not commute. Swapping the two factors leaves w as it is and flips the
    // sign of x, so x is the component that catches a wrong order.
    EXPECT_NEAR(placement.rotation.x, expected.x, 1e-6f);
    EXPECT_NEAR(placement.rotation.w, expected.w, 1e-6f);

    // Its own queries: its id, its stored placement.
    EXPECT_EQ(TargetsOf(target), (std::vector<int32_t>{target->GetEntityId()}));
    qzTriggerOrientation stored;
    // The anchor is still set and turned, yet this message must answer with the target's own
    // rotation, not the composed one.
    SendMessageTo(target, qzMessages::qzTriggerOrientation, &stored);
    EXPECT_EQ(stored.rotation, target->rotation);

    qzTargetMessageInfo info;
    SendMessageTo(target, qzMessages::qzTargetMessage, &info);
    EXPECT_EQ(info.health, 1.0f);
    EXPECT_EQ(info.priority, 1.0f);
    EXPECT_EQ(info.maxHealth, 0.0f);

    // A disabled target passes nothing on.
    Probe* probe = Add<Probe>("p");
    target->Targets() = {probe->GetEntityId()};
    Pulse(target, 4);
    EXPECT_EQ(Log(), (Strings{"p pulse 4"}));
    SendMessageTo(target, qzMessages::qzTriggerDisable, nullptr);
    Pulse(target, 4);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(LogicTest, RecordsRoundTripInBothByteOrders) {
    auto* count = Add<qzCountTrigger>();
    count->initialCount = 2;
    count->limit = 7;
    count->op = qzCountTrigger::kModulo;
    auto* random = Add<qzRandomTrigger>();
    random->count = 3;
    auto* timer = Add<qzTimeTrigger>();
    timer->duration = 12.5f;
    auto* parameter = Add<qzScriptParameter>();
    parameter->name = u"Laps";
    auto* target = Add<qzTriggerTarget>();
    target->position = {1.0f, 2.0f, 3.0f};
    // A unit quaternion, since 0.36 + 0.64 is 1, so the exact comparison below would not be upset
    // by a reader that normalises.
    target->rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    // References to other objects are part of the test: the anchor and the parameter's targets
    // must lead to copies of the right class after loading.
    target->anchor = count->GetEntityId();
    parameter->Targets() = {random->GetEntityId(), timer->GetEntityId()};
    target->SetBoxRect({1, 2, 3, 4});

    auto* countCopy = RoundTrip(count);
    ASSERT_NE(countCopy, nullptr);
    EXPECT_EQ(countCopy->initialCount, 2);
    // The running count was never set on the source, so the 2 shows that loading starts it from
    // initialCount.
    EXPECT_EQ(countCopy->count, 2);
    EXPECT_EQ(countCopy->limit, 7);
    EXPECT_EQ(countCopy->op, qzCountTrigger::kModulo);
    EXPECT_EQ(RoundTrip(random)->count, 3);
    auto* timerCopy = RoundTrip(timer);
    EXPECT_EQ(timerCopy->duration, 12.5f);
    EXPECT_EQ(timerCopy->remaining, 0.0f);  // loading does not start the timer
    auto* parameterCopy = RoundTrip(parameter);
    EXPECT_TRUE(parameterCopy->name.EqualsNoCase(u"LAPS"));
    ASSERT_EQ(parameterCopy->Targets().size(), 2u);
    // Looked up through the copy's own list and judged by class, not by comparing ids with the
    // source. The timer was listed second and has to be second again.
    EXPECT_NE(dynamic_cast<qzTimeTrigger*>(copies->GetEntity(parameterCopy->Targets()[1])),
              nullptr);
    auto* targetCopy = RoundTrip(target);
    EXPECT_EQ(targetCopy->position, qzVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(targetCopy->rotation, target->rotation);
    EXPECT_NE(dynamic_cast<qzCountTrigger*>(copies->GetEntity(targetCopy->anchor)), nullptr);
    EXPECT_EQ(targetCopy->GetBoxRect(), target->GetBoxRect());
    for (qzEntity* object : std::initializer_list<qzEntity*>{
             RoundTrip(Add<qzDelayTrigger>()), RoundTrip(Add<qzEnableTrigger>()),
             RoundTrip(Add<qzDisableTrigger>()), RoundTrip(Add<qzDummyTrigger>())}) {
        EXPECT_NE(object, nullptr);
    }
    // A fired parameter fires none of its targets.
    Pulse(parameterCopy, 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(LogicTest, OldTriggerTargetRecordsHaveTheIdentityRotation) {
    auto* target = Add<qzTriggerTarget>();
    auto* anchor = Add<qzTrigger>();
    target->position = {4.0f, 5.0f, 6.0f};
    target->anchor = anchor->GetEntityId();
    // A data version 14 record: position, anchor, base fields.
    Bytes bytes = DumpRoots(manager, {target->GetEntityId()}, false, 14);
    // Cut the rotation (16 bytes after the instance number, class id and position).
    const size_t rotationAt = 19 + 8 + 12;
    // Removes bytes 39 to 54, the four floats of the rotation, so that the anchor follows the
    // position directly. A cut in the wrong place would garble the position or the anchor, which
    // the last two checks would notice.
    bytes.erase(bytes.begin() + rotationAt, bytes.begin() + rotationAt + 16);
    const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game);
    ASSERT_EQ(roots.size(), 1u);
    auto* copy = dynamic_cast<qzTriggerTarget*>(copies->GetEntity(roots[0]));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->rotation, qzQuaternion());
    EXPECT_EQ(copy->position, qzVector3(4.0f, 5.0f, 6.0f));
    EXPECT_NE(copies->GetEntity(copy->anchor), nullptr);
}

TEST_F(LogicTest, ScriptParameterHandsItsTargetsToImplementationsOfItsName) {
    // Being both an entity and an implementation is what makes this work: the registry keeps only
    // ids, and the object found under an id is then asked for its parameter name.
    struct Implementation : public Probe, public qzScriptParameterImplementation {
        const qzSharedString& ParameterName() const override { return parameterName; }
        void ApplyParameter(const std::vector<int32_t>& targets) override { given = targets; }
        // Lower case here and upper case in the parameter below, so the names match only if case
        // is ignored.
        qzSharedString parameterName{u"laps"};
        std::vector<int32_t> given;
    };
    auto* implementation = new Implementation;
    manager->AddEntity(implementation);
    RegisterScriptParameterImplementation(0x7777);  // names nothing: dropped by the walk
    RegisterScriptParameterImplementation(implementation->GetEntityId());
    auto* parameter = Add<qzScriptParameter>();
    parameter->name = u"LAPS";
    parameter->Targets() = {11, 12};
    Pulse(parameter, 1);
    // 11 and 12 name no objects. The list is handed over as it stands, without looking the targets
    // up.
    EXPECT_EQ(implementation->given, (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(ScriptParameterImplementations().size(), 1u);
    // The implementation pointer must not be used after this. Its id is still registered, and the
    // next pulse has to drop it without calling it.
    implementation->DestroyViaEntity();
    Pulse(parameter, 1);
    // The registry is reached through free functions and does not belong to the fixture, so ending
    // with it empty also keeps this test's ids away from later ones.
    EXPECT_TRUE(ScriptParameterImplementations().empty());
}

}  // namespace

namespace {

TEST_F(LogicTest, TenThousandObjectsLoadAndFire) {
    // One root, 100 relays and 100 times 99 counters make 10001 objects. The tree is only three
    // levels deep, so it tests breadth and stays far from the limit of 256 nested deliveries.
    auto* root = Add<qzDummyTrigger>();
    for (int relay = 0; relay < 100; ++relay) {
        auto* dummy = Add<qzDummyTrigger>();
        root->Targets().push_back(dummy->GetEntityId());
        for (int leaf = 0; leaf < 99; ++leaf) {
            auto* count = Add<qzCountTrigger>();
            count->limit = 1;
            dummy->Targets().push_back(count->GetEntityId());
        }
    }
    // Only the root is named; all the others must get into the record because they can be reached
    // through target lists.
    const Bytes bytes = DumpRoots(manager, {root->GetEntityId()}, false);
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
    ASSERT_TRUE(whole);
    ASSERT_EQ(roots.size(), 1u);
    Pulse(copies->GetEntity(roots[0]), 0);
    int counted = 0;
    int objects = 0;
    // The second manager is expected to hand out ids in one unbroken run from 0x10000, so this
    // range covers every loaded object.
    for (int32_t id = 0x10000; id < 0x10000 + 10001; ++id) {
        if (auto* count = dynamic_cast<qzCountTrigger*>(copies->GetEntity(id))) {
            // One pulse at the root must reach each counter once, which makes the sum equal to the
            // number of counters, 9900.
            counted += count->count;
        }
        objects += copies->GetEntity(id) != nullptr;
    }
    EXPECT_EQ(objects, 10001);
    EXPECT_EQ(counted, 9900);
}

}  // namespace
