/*
 * Tests a character's action set from the XML text to the key press that fires an event. The
 * ActionFiles tests write or pass a text, let the loader fill a bare character and check its
 * states, events, links and frame windows, for good, damaged and odd input. The fuzz test feeds
 * cut and altered copies of a real file to the reader. KeySequences and FrameEvent skip the loader
 * and drive one event by hand, frame by frame. The key bindings live in the global variables, so
 * that fixture sets them before each test and overwrites them afterwards.
 */
#include "characters/action_set.h"
#include "characters/character.h"
#include "fuzz/action_set_fuzz_entries.h"
#include "input/input.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tests/vehicles/test_keys.h"
#include "tools/demo_figure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::u16string U(const qzSharedString& text) {
    return std::u16string(text.View());
}

// The type's name picks the action file, Actions\Walker.qzAction, and its folder is put in front
// of the animation names. The character needs its type before a file is loaded.
class ActionFiles : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        type.name = u"Walker";
        type.folder = u"Characters\\Walker";
        character.type = &type;
        for (const auto& [name, bytes] : DemoDriverAnimations()) {
            // Two of the demo driver's animations are enough: they are the ones kGoodSet names.
            if (name == "Steer.QZA" || name == "Hit.QZA") {
                WriteHostFile(folder_ / "Characters" / "Walker" / name,
                              std::string(bytes.begin(), bytes.end()));
            }
        }
    }
    void WriteActions(const std::string& text) {
        WriteHostFile(folder_ / "Actions" / "Walker.qzAction", text);
    }
    qzActionState* State(const char16_t* name) {
        // Gives the first match in file order, or null. Names that differ just in case cannot be
        // told apart here, so a test with such names goes by index.
        for (auto& state : character.states) {
            if (state->name.EqualsNoCase(name)) {
                return state.get();
            }
        }
        return nullptr;
    }
    qzAnimationEvent* Event(const char16_t* name) {
        for (qzAnimationEvent* event : character.events) {
            if (event->name.EqualsNoCase(name)) {
                return event;
            }
        }
        return nullptr;
    }

    // Declared before the character, which points at it, and so destroyed after it.
    qzCharacterType type;
    qzCharacter character{nullptr};
};

// The names are spelled with differing case on purpose ("stand" and "Stand", "HIT" and "Hit",
// "jab" and "Jab"), "0.25s" carries a unit, and "Lost" is a state that does not exist.
constexpr const char* kGoodSet = R"(<?xml version="1.0"?>
<Actions>
  <BeginState name="stand"/>
  <ComboKeys name="Jab">
    <ComboKey keyControl="Punch" keyState="down" maxElapsedTime="0.5" operator="NEXT"/>
    <ComboKey keyControl="Kick" keyState="up"/>
  </ComboKeys>
  <State name="Stand" file="Steer.QZA">
    <FrameStart frameIndex="2" stackMustBeFree="false"/>
    <Event name="Hit" gotoState="HIT" keyControl="Fire" keyState="notpressed" comboKey="jab"
           stateAction="REMOVE" blendTimeIn="0.25s" blendTimeOut="2" startBlend="0.5"
           endBlend="0.75" loopCount="3" startBlendOut="0.1" resetFromStateTo="4"/>
    <FrameEnd frameIndex="9"/>
    <Event name="Idle"/>
  </State>
  <State name="Hit" file="Hit.QZA" triggerEventWhenFinished="Back">
    <Event name="Back" gotoState="Stand" stateAction="CHANGE"/>
    <Event name="Nowhere" gotoState="Lost"/>
  </State>
</Actions>
)";

TEST_F(ActionFiles, AGoodFileGivesStatesEventsCombosAndTheBeginState) {
    WriteActions(kGoodSet);
    LogCapture log;
    ASSERT_TRUE(LoadActionFile(&character, nullptr));
    // The text after << is evaluated when the check fails, so the first line is not asked for
    // while the log is empty.
    EXPECT_TRUE(log.Lines().empty()) << std::string(log.Lines()[0].begin(), log.Lines()[0].end());

    ASSERT_EQ(character.states.size(), 2u);
    qzActionState* stand = State(u"Stand");
    qzActionState* hit = State(u"Hit");
    ASSERT_NE(stand, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(character.states[0].get(), stand);  // file order
    EXPECT_TRUE(stand->active);
    EXPECT_FALSE(hit->active);
    ASSERT_NE(stand->animation, nullptr);
    EXPECT_GT(stand->animation->FrameCount(), 0);
    ASSERT_NE(character.beginEvent, nullptr);
    EXPECT_EQ(U(character.beginEvent->name), u"Begin State");
    EXPECT_EQ(character.beginEvent->targetState, stand);
    // The begin state comes in at full strength with no blend, unlike an ordinary event, whose
    // blend-in time is 1 when the file gives none.
    EXPECT_EQ(character.beginEvent->blendTimeIn, 0.0f);
    EXPECT_EQ(character.beginEvent->startBlend, 1.0f);

    // Two events from each state. The begin event is made by the loader and is not counted among
    // them.
    ASSERT_EQ(character.events.size(), 4u);
    qzAnimationEvent* toHit = Event(u"Hit");
    ASSERT_NE(toHit, nullptr);
    EXPECT_EQ(toHit->owningState, stand);
    EXPECT_EQ(toHit->targetState, hit);
    EXPECT_EQ(toHit->stateAction, qzAnimationEvent::Remove);
    EXPECT_EQ(toHit->blendTimeIn, 0.25f);  // the numeric prefix
    EXPECT_EQ(toHit->blendTimeOut, 2.0f);
    EXPECT_EQ(toHit->startBlend, 0.5f);
    EXPECT_EQ(toHit->endBlend, 0.75f);
    EXPECT_EQ(toHit->loopCount, 3);
    EXPECT_EQ(toHit->startBlendOut, 0.1f);
    EXPECT_EQ(toHit->resetFromStateTo, 4);
    // Its own key first, then the combo's, names matched without regard to case.
    ASSERT_EQ(toHit->keySequence.size(), 3u);
    EXPECT_EQ(U(toHit->keySequence[0].keyControl), u"Fire");
    EXPECT_EQ(toHit->keySequence[0].keyState, qzActionKey::NotPressed);
    // "Fire" has no operator in the file, and a missing one counts as And.
    EXPECT_EQ(toHit->keySequence[0].op, qzActionKey::And);
    EXPECT_EQ(U(toHit->keySequence[1].keyControl), u"Punch");
    EXPECT_EQ(toHit->keySequence[1].keyState, qzActionKey::Down);
    EXPECT_EQ(toHit->keySequence[1].maxElapsedTime, 0.5f);
    EXPECT_EQ(toHit->keySequence[1].op, qzActionKey::Next);
    EXPECT_EQ(toHit->keySequence[2].keyState, qzActionKey::Up);

    qzAnimationEvent* idle = Event(u"Idle");
    ASSERT_NE(idle, nullptr);
    // This event has nothing but a name, so it shows the values used for missing attributes.
    EXPECT_TRUE(idle->keySequence.empty());
    EXPECT_EQ(idle->stateAction, qzAnimationEvent::Add);
    EXPECT_EQ(idle->blendTimeIn, 1.0f);
    EXPECT_EQ(idle->loopCount, -1);
    EXPECT_EQ(idle->resetFromStateTo, -1);
    // A target that cannot be found leaves the event in place with a null link, so code that
    // follows targetState has to check it.
    EXPECT_EQ(Event(u"Nowhere")->targetState, nullptr);

    // Each event enters its state when read and again when the links are made.
    EXPECT_EQ(stand->events.size(), 4u);
    EXPECT_EQ(hit->events.size(), 4u);
    ASSERT_EQ(stand->incomingEvents.size(), 1u);
    EXPECT_EQ(U(stand->incomingEvents[0]->name), u"Back");
    ASSERT_EQ(hit->incomingEvents.size(), 1u);
    EXPECT_EQ(hit->incomingEvents[0], toHit);
    // The state names its finish event before that event has been read, so this link can be made
    // only after the events are there.
    ASSERT_NE(hit->finishEvent, nullptr);
    EXPECT_EQ(U(hit->finishEvent->name), u"Back");
    EXPECT_EQ(stand->finishEvent, nullptr);

    // The window closed by "frameEnd" holds the event read inside it.
    ASSERT_EQ(stand->frameWindows.size(), 1u);
    EXPECT_EQ(stand->frameWindows[0].startFrame, 2);
    EXPECT_EQ(stand->frameWindows[0].endFrame, 9);
    EXPECT_FALSE(stand->frameWindows[0].stackMustBeFree);
    // "Idle" stands after the FrameEnd in the file and is therefore not in the window.
    ASSERT_EQ(stand->frameWindows[0].events.size(), 1u);
    EXPECT_EQ(stand->frameWindows[0].events[0], toHit);
}

TEST_F(ActionFiles, MissingFileAndMissingAnimationsAreSaid) {
    {
        LogCapture log;
        // No action file has been written yet, and the character must come out of the failed load
        // unchanged.
        EXPECT_FALSE(LoadActionFile(&character, nullptr));
        EXPECT_EQ(log.Count(u"Can not find qzAction-file: Actions\\Walker.qzAction"), 1u);
        EXPECT_TRUE(character.states.empty());
        EXPECT_EQ(character.beginEvent, nullptr);
    }
    WriteActions(
        "<a><beginstate name='S'/><state name='S' file='Gone.QZA'/>"
        "<state name='T'/></a>");
    LogCapture log;
    // Missing animations do not make the load fail. State T has no file at all, so the path in its
    // message ends with the folder.
    EXPECT_TRUE(LoadActionFile(&character, nullptr));
    EXPECT_EQ(log.Count(u"qzAnimationLoader: Error loading animationfile "
                        u"Characters\\Walker\\Gone.QZA"),
              1u);
    EXPECT_EQ(log.Count(u"qzAnimationLoader: Error loading animationfile Characters\\Walker\\"),
              1u);
    ASSERT_EQ(character.states.size(), 2u);
    EXPECT_EQ(character.states[0]->animation, nullptr);  // kept without its animation
    EXPECT_TRUE(character.states[0]->active);
}

TEST_F(ActionFiles, ADamagedFileKeepsWhatWasReadBeforeTheDamage) {
    const std::string good = kGoodSet;
    // Keeps the whole first state and then breaks off inside the name of the second, so the reader
    // meets the end of the text in the middle of an attribute.
    const std::string cut = good.substr(0, good.find("<State name=\"Hit\"")) + "<State name=\"H";
    WriteActions(cut);
    LogCapture log;
    EXPECT_TRUE(LoadActionFile(&character, nullptr));
    EXPECT_EQ(log.Count(u"Error reading qzAction-file"), 1u);
    // The state whose tag was cut off is not made. The first one is complete, with both its
    // events, and is still started.
    ASSERT_EQ(character.states.size(), 1u);
    EXPECT_TRUE(character.states[0]->active);
    EXPECT_EQ(character.events.size(), 2u);
    EXPECT_EQ(Event(u"Hit")->targetState, nullptr);  // its target was never read
}

TEST_F(ActionFiles, UnknownWordsAndABrokenOrderAreReadSafely) {
    LogCapture log;
    // The elements before the first state have nothing to belong to. After it come unknown words,
    // a second frameStart without an end, a number that is none and a frameEnd without an index.
    const std::string text =
        "<a><frameStart frameIndex='1'/><frameEnd frameIndex='2'/>"
        "<event name='Early' keyControl='X'/><comboKey keyControl='Stray'/><beginstate/>"
        "<Mystery name='S' colour='red'/>"
        "<STATE NAME='S'/><frameStart frameIndex='1' stackMustBeFree='false'/>"
        "<frameStart frameIndex='3' stackMustBeFree='maybe'/>"
        "<EVENT NAME='E' KEYCONTROL='K' KEYSTATE='sideways' STATEACTION='EXPLODE' "
        "COMBOKEY='Nothing' loopCount='x'/>"
        "<comboKey keyControl='L' operator='XOR' maxElapsedTime='-1'/>"
        "<frameEnd/><state name='T'/></a>";
    ReadActionText(&character, u"Walker", text.data(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(log.Count(u"qzAction-file of Walker has an event outside a state"), 1u);
    EXPECT_EQ(log.Count(u"Error reading qzAction-file"), 0u);
    ASSERT_EQ(character.states.size(), 2u);
    EXPECT_FALSE(character.states[0]->active);  // "beginstate" without attributes names none
    EXPECT_FALSE(character.states[1]->active);
    EXPECT_EQ(character.beginEvent, nullptr);
    // "Early" stood outside a state and was dropped, so E is the one event left.
    ASSERT_EQ(character.events.size(), 1u);
    qzAnimationEvent* event = character.events[0];
    EXPECT_EQ(event->stateAction, qzAnimationEvent::Add);
    // A text without digits reads as 0. That differs from a missing attribute, which gives -1.
    EXPECT_EQ(event->loopCount, 0);
    // K is the event's own key, and L comes from the comboKey that follows the event.
    ASSERT_EQ(event->keySequence.size(), 2u);  // no combo of that name adds nothing
    // Unknown words fall back to fixed values: "sideways" to Pressed and "XOR" to And. The
    // negative time below is kept as written.
    EXPECT_EQ(event->keySequence[0].keyState, qzActionKey::Pressed);
    EXPECT_EQ(event->keySequence[1].op, qzActionKey::And);
    EXPECT_EQ(event->keySequence[1].maxElapsedTime, -1.0f);
    // "maybe" keeps "false"; the open window goes to S when T begins.
    ASSERT_EQ(character.states[0]->frameWindows.size(), 1u);
    // The second frameStart replaced the window of the first, so 3 stands and 1 is gone; the
    // frameEnd without an index left the end at -1.
    EXPECT_EQ(character.states[0]->frameWindows[0].startFrame, 3);
    EXPECT_EQ(character.states[0]->frameWindows[0].endFrame, -1);
    EXPECT_FALSE(character.states[0]->frameWindows[0].stackMustBeFree);
}

TEST_F(ActionFiles, TwoBeginStatesAreBothActiveAndTheSecondMakesTheBeginEvent) {
    // "S" matches both states because case is ignored. The begin event can point at one state, and
    // the later one wins.
    const std::string text = "<a><beginstate name='S'/><state name='S'/><state name='s'/></a>";
    ReadActionText(&character, u"Walker", text.data(), static_cast<int32_t>(text.size()));
    ASSERT_EQ(character.states.size(), 2u);
    EXPECT_TRUE(character.states[0]->active);
    EXPECT_TRUE(character.states[1]->active);
    ASSERT_NE(character.beginEvent, nullptr);
    EXPECT_EQ(character.beginEvent->targetState, character.states[1].get());
}

TEST(ActionSetFuzz, DamagedFilesAreReadSafely) {
    std::ifstream in(std::string(QZ_DATA_DIR) + "/Actions/Driver.qzAction", std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without the file both loops would run on nothing, and the modulo below would divide by zero.
    ASSERT_FALSE(seed.empty());
    LogCapture quiet;
    const auto* bytes = reinterpret_cast<const uint8_t*>(seed.data());
    // Starts with an empty input and grows by 7 bytes each time. There is nothing to compare: the
    // test passes if the reader returns from every cut.
    for (size_t cut = 0; cut <= seed.size(); cut += 7) {
        action_set_fuzz::ActionSet(bytes, cut);
    }
    uint32_t random = 11;
    // A fixed start value gives the same damage in each run, so a failure can be repeated. The
    // unsigned product wraps by definition. The lowest bits of such a generator repeat quickly,
    // hence the shifts where it is used.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (int round = 0; round < 128; ++round) {
        std::string mutated = seed;
        // Flips one to four single bits. Each round starts from the good text, so the damage does
        // not pile up.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            mutated[(next() >> 8) % mutated.size()] ^= static_cast<char>(1 << ((next() >> 16) % 8));
        }
        action_set_fuzz::ActionSet(reinterpret_cast<const uint8_t*>(mutated.data()),
                                   mutated.size());
    }
}

// ---- key tests and key sequences

class KeySequences : public ::testing::Test {
protected:
    void SetUp() override {
        // A binding's name is made of the device, the control and the slot, so with this device
        // the control "A" is looked up as Pad_A_0 and Pad_A_1.
        g_Variables.Set(u"InputDevice", u"Pad", true);
        Bind(u"Pad_A_0", u"QZK_A");
        Bind(u"Pad_B_1", u"QZK_B");  // the second slot counts as much as the first
        Bind(u"Pad_C_0", u"QZK_C");
        ASSERT_TRUE(FindKeyCode(keys, u"QZK_A", a));
        ASSERT_TRUE(FindKeyCode(keys, u"QZK_B", b));
        ASSERT_TRUE(FindKeyCode(keys, u"QZK_C", c));
        // An event fires just while its state is active, and it reaches the counting character
        // through the state's owner.
        state.active = true;
        state.owner = &character;
        event.owningState = &state;
    }
    void TearDown() override {
        // The variables are global and outlive the fixture, so the bindings are overwritten before
        // other tests run.
        for (const char16_t* name : {u"InputDevice", u"Pad_A_0", u"Pad_B_1", u"Pad_C_0"}) {
            g_Variables.Set(name, u"", true);
        }
    }
    void Bind(const char16_t* binding, const char16_t* key) { g_Variables.Set(binding, key, true); }
    // Replaces the keys but leaves the event's position and timer alone, so a test can change them
    // between two frames.
    void Keys(std::initializer_list<qzActionKey> sequence) { event.keySequence = sequence; }
    // The operator says how this key is joined to the one after it, while the time limit belongs
    // to the key itself and runs from the key before.
    static qzActionKey Key(const char16_t* control, int32_t keyState, uint8_t op,
                           float maxElapsed = 0.0f) {
        qzActionKey key;
        key.keyControl = control;
        key.keyState = keyState;
        key.op = op;
        key.maxElapsedTime = maxElapsed;
        return key;
    }
    // One frame: the event's input step, then the time the character adds.
    bool Frame(float dt = 0.1f) {
        float step = dt;
        const int32_t before = character.fired;
        // The input is tested before the time is added, so a key pressed in the frame after a
        // match is tested at 0.1 s and not at 0.2 s. NextFrame comes last; after it a fresh press
        // is merely a held key.
        event.OnUserInput(&step);
        event.keyTimer += dt;
        keys.NextFrame();
        return character.fired != before;
    }

    // Takes the place of a real character and counts the events that reach it.
    class Counting : public qzCharacter {
    public:
        Counting() : qzCharacter(nullptr) {}
        void OnActionEvent(qzAnimationEvent*) override { ++fired; }
        int32_t fired = 0;
    };

    TestKeys keys;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    Counting character;
    qzActionState state;
    qzAnimationEvent event;
};

TEST_F(KeySequences, KeyStatesReadBothBindingsOfTheDevice) {
    EXPECT_TRUE(qzAnimationEvent::TestKey(u"A", qzActionKey::NotPressed));
    keys.Press(b);
    EXPECT_TRUE(qzAnimationEvent::TestKey(u"B", qzActionKey::Down));
    EXPECT_TRUE(qzAnimationEvent::TestKey(u"B", qzActionKey::Pressed));
    EXPECT_FALSE(qzAnimationEvent::TestKey(u"B", qzActionKey::NotPressed));
    // 7 is no key state, and an unknown one does not hold, even with the key down.
    EXPECT_FALSE(qzAnimationEvent::TestKey(u"B", 7));
    EXPECT_FALSE(qzAnimationEvent::TestKey(u"Unbound", qzActionKey::Pressed));
    keys.NextFrame();
    keys.LetGo(b);
    EXPECT_TRUE(qzAnimationEvent::TestKey(u"B", qzActionKey::Up));
    // A binding to an unknown key name makes the control dead: pressing its former key no longer
    // counts.
    Bind(u"Pad_A_0", u"QZK_NO_SUCH_KEY");
    keys.Press(a);
    EXPECT_FALSE(qzAnimationEvent::TestKey(u"A", qzActionKey::Pressed));
}

TEST_F(KeySequences, DownFiresOncePerPressAndPressedEveryFrame) {
    Keys({Key(u"A", qzActionKey::Down, qzActionKey::And)});
    keys.Press(a);
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(Frame());  // still held
    Keys({Key(u"A", qzActionKey::Pressed, qzActionKey::And)});
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
    state.active = false;  // only while the owning state is active
    EXPECT_FALSE(Frame());
}

TEST_F(KeySequences, AndKeysMustHoldInTheSameFrame) {
    Keys({Key(u"A", qzActionKey::Pressed, qzActionKey::And),
          Key(u"B", qzActionKey::Pressed, qzActionKey::And)});
    keys.Press(a);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(event.keyIndex, 0);  // the second key failed after an AND: start again
    // A is still held from before, so both keys hold in this frame. After firing, the sequence
    // stands at its first key again.
    keys.Press(b);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(event.keyIndex, 0);
}

TEST_F(KeySequences, NextKeysFollowWithinTheirTimeOrTheSequenceStartsAgain) {
    Keys({Key(u"A", qzActionKey::Down, qzActionKey::Next),
          Key(u"B", qzActionKey::Down, qzActionKey::And, 0.5f)});
    keys.Press(a);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(event.keyIndex, 1);
    EXPECT_FALSE(Frame());  // nothing yet, 0.2 s since A
    keys.Press(b);
    EXPECT_TRUE(Frame());  // B within 0.5 s

    // Both keys have to be let go first, as a held key gives no new Down.
    keys.Release(a);
    keys.Release(b);
    keys.Press(a);
    EXPECT_FALSE(Frame());
    // The timer was at 0.1 s after A, so these six frames test B at 0.1 to 0.6 s, and the last of
    // them is past the limit of 0.5.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(Frame());
    }
    EXPECT_EQ(event.keyIndex, 0);  // too late: back to the first key
    // B alone fires nothing now, because the sequence waits for A again.
    keys.Press(b);
    EXPECT_FALSE(Frame());
}

TEST_F(KeySequences, OrKeysAreAlternatives) {
    Keys({Key(u"A", qzActionKey::Down, qzActionKey::Or),
          Key(u"C", qzActionKey::Down, qzActionKey::And)});
    // A does not hold, but the Or after it lets the sequence go on to C in the same frame.
    keys.Press(c);
    EXPECT_TRUE(Frame());
    keys.Press(a);
    EXPECT_TRUE(Frame());
    // A and C are both still held, but neither was pressed in this frame.
    EXPECT_FALSE(Frame());
    EXPECT_EQ(event.keyIndex, 0);
}

TEST(FrameEvent, FiresWhenTheAnimationPassesItsFrameTimeAndAfterAWrap) {
    qzActionState state;
    qzAnimationPlay play;
    qzFrameEvent event;
    event.owningState = &state;
    event.play = &play;
    event.frameTime = 0.5f;
    struct Step {
        bool active;
        float time;
        int32_t fired;  // in total after the step
    };
    // Before the frame, across it, past it, wrapped to the start, across it again; an
    // inactive state stops the cue but not the memory of the last time.
    const Step steps[] = {{true, 0.2f, 0}, {true, 0.6f, 1},  {true, 0.9f, 1}, {true, 0.1f, 1},
                          {true, 0.5f, 2}, {false, 0.7f, 2}, {true, 0.8f, 2}, {true, 0.55f, 3}};
    // Reaching the frame time exactly counts, as in the step from 0.1 to 0.5. A wrap counts if the
    // new time is already past it, as from 0.8 to 0.55, but not if it is still before it, as from
    // 0.9 to 0.1.
    for (const Step& step : steps) {
        state.active = step.active;
        // The cue goes by this time and not by the dt it is handed, which stays at 0.1 however far
        // the time jumps.
        play.elapsed = step.time;
        float dt = 0.1f;
        event.OnUpdate(&dt);
        EXPECT_EQ(event.fired, step.fired) << step.time;
    }
}

}  // namespace
