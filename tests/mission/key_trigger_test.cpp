// The key trigger: arming, its key tests by mode and for any key, what stops it, the firing
// passed to clients and to the replay, and its record through mission scripts.
#include "mission/objects/key_trigger.h"
#include "input/key_names.h"
#include "menu/menu_function.h"
#include "menu/player_controls.h"
#include "tests/mission/object_fixture.h"
#include "tests/vehicles/test_keys.h"

using namespace mission_test;

namespace {

// Drives a key trigger through simulated input frames and judges it by what reaches the target it
// fires. The fixture binds one menu key to a known code, and the firing tests then follow one
// path: a pulse arms the trigger, a key goes down, and one frame of input lets the trigger test
// it. The target writes to a shared log, so a firing shows as a line there. Two further paths are
// checked without keys: a firing that arrives as a message, and the trigger's saved record.
constexpr int32_t kReturn = 28;
constexpr int32_t kSpace = 57;

// Stands in for the replay recording: it supplies a settable clock and keeps the events handed to
// it, so a test can compare them field by field.
class Recorder final : public qzReplayRecording {
public:
    void Advance(float step) override { time += step; }
    float Time() const override { return time; }
    int32_t RecordEventAt(float at, int32_t receiver, int32_t message, const void* payload,
                          int32_t length, int32_t) override {
        // Stays -1 unless the payload is exactly four bytes, so an event of another size cannot
        // pass for one carrying a time.
        float value = -1.0f;
        if (length == 4) {
            std::memcpy(&value, payload, 4);
        }
        events.push_back({at, receiver, message, value});
        return 1;
    }
    struct Event {
        float time;
        int32_t receiver, message;
        float payload;
    };
    float time = 0.0f;
    std::vector<Event> events;
};

// Key bindings outlive a single test, so the fixture saves the codes of the one it changes and
// puts them back afterwards.
class KeyTriggerTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        CreatePlayerControls();
        menuKey = FindKeyControlByName(u"MenuKeys[0]");
        ASSERT_NE(menuKey, nullptr);
        savedCodes[0] = menuKey->codes[0];
        savedCodes[1] = menuKey->codes[1];
        // Both codes are overwritten, so the tests do not depend on the bindings in force and
        // kReturn is the key that works the control.
        menuKey->codes[0] = kReturn;
        menuKey->codes[1] = -1;
    }
    void TearDown() override {
        menuKey->codes[0] = savedCodes[0];
        menuKey->codes[1] = savedCodes[1];
        ObjectTest::TearDown();
    }

    // A key trigger on "MenuKeys[0]" in `mode` firing a probe.
    qzKeyTrigger* MakeTrigger(int32_t mode, const char16_t* key = u"MenuKeys[0]") {
        auto* trigger = Add<qzKeyTrigger>();
        trigger->mode = mode;
        trigger->keyName = key;
        // The probe logs the pulse it receives; without a target a firing would leave nothing for
        // Frame to see.
        trigger->Targets() = {Add<Probe>("p")->GetEntityId()};
        return trigger;
    }
    // One frame of input: the trigger's test, then the keys' next frame. True when it fired.
    bool Frame(qzKeyTrigger* trigger) {
        // Emptied first, so that lines from an earlier frame or pulse do not count as a firing in
        // this one.
        Log().clear();
        float frameTime = 0.02f;
        SendMessageTo(trigger, qzMessages::qzUserInput, &frameTime);
        // Comes after the trigger's test: a key pressed before the call is new for this one test
        // and merely held in the next.
        keys.NextFrame();
        return !Log().empty();
    }

    TestKeys keys;
    qzKeyControl* menuKey = nullptr;
    int32_t savedCodes[2] = {-1, -1};
};

TEST_F(KeyTriggerTest, EachModeFiresOnItsFrameAndOncePerPulse) {
    struct Case {
        int32_t mode;
        // What the key does before each of four frames: 'p' press, 'h' hold, 'r' let go.
        const char* keys;
        // One expected result for each character of the key string.
        std::vector<bool> fired;
    };
    const Case cases[] = {
        {qzKeyTrigger::kPressed, "phhr", {true, false, false, false}},
        {qzKeyTrigger::kReleased, "phhr", {false, false, false, true}},
        {qzKeyTrigger::kHeld, "phhr", {true, false, false, false}},
        {7, "-phr", {false, true, false, false}},  // any other mode tests held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh trigger for each case, so no armed state carries over from the one before.
        qzKeyTrigger* trigger = MakeTrigger(c.mode);
        // Never pulsed: the key does nothing.
        keys.Press(kReturn);
        EXPECT_FALSE(Frame(trigger));
        keys.LetGo(kReturn);
        EXPECT_FALSE(Frame(trigger));
        keys.NextFrame();

        Pulse(trigger, 1);
        std::vector<bool> fired;
        // 'h' and '-' change nothing: the key keeps its state. In "phhr" it is down for frames one
        // to three, yet the held mode fires on the first alone, because firing disarms the
        // trigger.
        for (const char* step = c.keys; *step != '\0'; ++step) {
            if (*step == 'p') {
                keys.Press(kReturn);
            } else if (*step == 'r') {
                keys.LetGo(kReturn);
            }
            fired.push_back(Frame(trigger));
        }
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(trigger->armed, 0);
        keys.down.clear();
    }
    // Held in mode 2 across a second pulse: fires once more, right away.
    qzKeyTrigger* held = MakeTrigger(qzKeyTrigger::kHeld);
    keys.Press(kReturn);
    Pulse(held, 1);
    EXPECT_TRUE(Frame(held));
    EXPECT_FALSE(Frame(held));
    // The key is not pressed again here, so the firing that follows shows that mode 2 tests the
    // key's state and not a new press.
    Pulse(held, 1);
    EXPECT_TRUE(Frame(held));
}

TEST_F(KeyTriggerTest, AnyKeyMeansTheKeyboardAndThePadButNotTheMouse) {
    struct Case {
        int32_t code;
        bool fires;
    };
    const Case cases[] = {
        {kSpace, true},
        {qzKeys::kEscape, true},
        {qzKeys::kJoystickStart, true},        // the first pad's first button
        {qzKeys::kJoystickStart + 127, true},  // and its last
        {qzKeys::kMouse0, false},
        {qzKeys::kMouseLeft, false},
        {qzKeys::kJoystickStart + 128, false},  // an axis direction, not a button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        qzKeyTrigger* trigger = MakeTrigger(qzKeyTrigger::kPressed, u"any");
        Pulse(trigger, 1);
        keys.Press(c.code);
        EXPECT_EQ(Frame(trigger), c.fires);
        // The key is never let go in the loop, and with "any" one still down could count in the
        // next case.
        keys.down.clear();
    }
}

TEST_F(KeyTriggerTest, ANameThatIsNoKeyBindingNeverFires) {
    // Two ways for a name to fail: nothing is registered under the first, and the second finds an
    // object that is not a key control.
    qzKeyTrigger* unknown = MakeTrigger(qzKeyTrigger::kPressed, u"NoSuchKeys[0]");
    auto* other = new Probe;
    RegisterMenuFunctionByName(other, u"NotAKey");
    qzKeyTrigger* notAKey = MakeTrigger(qzKeyTrigger::kPressed, u"NotAKey");
    for (qzKeyTrigger* trigger : {unknown, notAKey}) {
        Pulse(trigger, 1);
        keys.Press(kReturn);
        EXPECT_FALSE(Frame(trigger));
        // The pulse armed it all the same; a key name that leads nowhere leaves it waiting.
        EXPECT_EQ(trigger->armed, 1);
    }
    // Before the delete, so that a lookup by name cannot reach the freed probe. The test made it
    // with plain new and deletes it itself.
    UnregisterMenuFunctionObject(other);
    delete other;
}

TEST_F(KeyTriggerTest, DisabledItIsNotArmedButAnArmedOneStillFiresAndAResetDisarms) {
    qzKeyTrigger* trigger = MakeTrigger(qzKeyTrigger::kPressed);
    trigger->Disable();
    Pulse(trigger, 1);
    keys.Press(kReturn);
    EXPECT_FALSE(Frame(trigger));

    trigger->Enable();
    Pulse(trigger, 1);
    // Disabled only after the pulse: being enabled matters when the trigger is armed, not when the
    // key is tested.
    trigger->Disable();
    keys.Press(kReturn);
    EXPECT_TRUE(Frame(trigger));

    trigger->Enable();
    Pulse(trigger, 1);
    uint8_t unused = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerReset, &unused);
    // Pressed anew, so the reset is the one thing that can keep the trigger from firing.
    keys.Press(kReturn);
    EXPECT_FALSE(Frame(trigger));
}

TEST_F(KeyTriggerTest, AReplayOrAGhostRaceIgnoresKeysButARecordedFiringFires) {
    for (bool ghost : {false, true}) {
        SCOPED_TRACE(ghost);
        // One flag at a time, replay first and then ghost, which shows that either alone shuts out
        // the keys.
        game.replay = !ghost;
        game.ghost = ghost;
        qzKeyTrigger* trigger = MakeTrigger(qzKeyTrigger::kPressed);
        Pulse(trigger, 1);
        keys.Press(kReturn);
        EXPECT_FALSE(Frame(trigger));
        Log().clear();
        float at = 4.5f;
        SendMessageTo(trigger, qzMessages::qzKeyTriggerFire, &at);
        EXPECT_EQ(Log(),
                  std::vector<std::string>{"p pulse " + std::to_string(trigger->GetEntityId())});
        EXPECT_EQ(trigger->armed, 0);
    }
}

TEST_F(KeyTriggerTest, AHostSendsTheFiringToItsClientsAndTheRecorderKeepsItAtItsTime) {
    Recorder recorder;
    // The one source of 12.25 in this test. It must come out as the payload sent to clients, as
    // the event's time and as the event's payload; it is exact in binary, so plain equality will
    // do.
    recorder.time = 12.25f;
    game.recorder = &recorder;
    game.server = true;
    qzKeyTrigger* trigger = MakeTrigger(qzKeyTrigger::kPressed);
    Pulse(trigger, 1);
    keys.Press(kReturn);
    EXPECT_TRUE(Frame(trigger));

    ASSERT_EQ(game.sent.size(), 1u);
    EXPECT_EQ(game.sent[0].target, trigger->GetEntityId());
    EXPECT_EQ(game.sent[0].message, qzMessages::qzKeyTriggerFire.Id());
    EXPECT_EQ(game.sent[0].size, 4);
    EXPECT_EQ(game.sent[0].connection, 0);
    float sentTime = 0.0f;
    std::memcpy(&sentTime, game.payloads[0].data(), 4);
    EXPECT_EQ(sentTime, 12.25f);

    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].time, 12.25f);
    EXPECT_EQ(recorder.events[0].receiver, trigger->GetEntityId());
    EXPECT_EQ(recorder.events[0].message, qzMessages::qzKeyTriggerFire.Id());
    EXPECT_EQ(recorder.events[0].payload, 12.25f);
    // The recorder lives on this test's stack, so the game must let go of it before the function
    // returns.
    game.recorder = nullptr;
}

TEST_F(KeyTriggerTest, TheRecordRoundTripsInBothByteOrders) {
    // The name differs from the default, "MenuKeys[0]", so a record that lost it would be noticed.
    qzKeyTrigger* trigger = MakeTrigger(qzKeyTrigger::kReleased, u"ForwardKey[0]");
    // Set so that the 0 in the copy shows the state was left out, not that it was 0 to begin with.
    trigger->armed = 1;
    auto* copy = RoundTrip(trigger);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mode, qzKeyTrigger::kReleased);
    EXPECT_EQ(copy->keyName.View(), u"ForwardKey[0]");
    EXPECT_EQ(copy->armed, 0);  // not saved
    EXPECT_EQ(copy->Targets().size(), 1u);
}

// Before data version 66 the record held key codes in place of the name: read and dropped.
TEST_F(KeyTriggerTest, AnOldRecordDropsItsKeyListAndKeepsTheDefaultName) {
    Bytes file = {'Q', 'Z', '2'};
    // 65 is the data version, the last one with key codes. After the type id come mode 2 and the
    // list: a count of 3, then the codes 28, 57 and 1.
    for (int32_t word : {0, 5, 65, 1, 0, qzKeyTrigger::kTypeId, 2, 3, 28, 57, 1}) {
        PutWordForTest(file, static_cast<uint32_t>(word));
    }
    // Four words for the rectangle and one for the target count. They are read correctly only if
    // the reader skipped exactly the three codes before them.
    for (int32_t word : {0, 0, 0, 0, 0}) {  // box rectangle, no targets
        PutWordForTest(file, static_cast<uint32_t>(word));
    }
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(copies, file, &game, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(roots.size(), 1u);
    auto* read = dynamic_cast<qzKeyTrigger*>(copies->GetEntity(roots[0]));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mode, 2);
    EXPECT_EQ(read->keyName.View(), u"MenuKeys[0]");
    EXPECT_TRUE(read->Targets().empty());
}

}  // namespace
