/*
 * Drives the menu's motion and list functions without a screen: each test builds a property list
 * as a menu file would give it, sends the function the same messages an element sends, and
 * compares the answer with numbers worked out by hand. A position query comes before the updates,
 * because it gives a named element the state that the updates then advance. That state is kept by
 * name outside the elements, in the slide states or in the function object itself, so tests clear
 * it before they rely on it. Clicks and activations change it from outside. The list tests also
 * load a real list, since a request takes effect in the list's own update.
 */
#include "menu/functions/engine_menu_functions.h"
#include "menu/functions/scaling_functions.h"
#include "menu/functions/sliding_function.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu_fixture.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using Parameters = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

// The pairs are copied into the list before the call returns, since an initializer list only
// refers to an array that does not outlive the calling expression.
qzPropertyList List(Parameters parameters) {
    qzPropertyList list;
    for (const auto& [name, value] : parameters) {
        list.Set(name, value);
    }
    return list;
}

// The sliding, scaling and automatic-click functions, driven with fixed frame times as an
// element's bindings drive them.
class MotionFunctionsTest : public MenuTest {
protected:
    // The functions are registered before any test looks one up by name. The slide states are
    // shared by all tests, so a name used by an earlier one must not bring its old position along.
    void SetUp() override {
        MenuTest::SetUp();
        RegisterEngineMenuFunctions();
        SlideStates().clear();
    }
    // Puts "Widescreen" back to 0 for the test that turns it on; otherwise later tests would slide
    // to their wide positions.
    void TearDown() override {
        SlideStates().clear();
        g_Variables.Set(u"Widescreen", u"0");
        UnregisterEngineMenuFunctions();
        MenuTest::TearDown();
    }
    // Finds a function only while the set-up's registration stands. Tests that look into a
    // function's own state cast the result to its type, so the name and the type must agree.
    static qzEntity* Function(const char16_t* name) { return FindMenuFunctionByName(name); }

    // The position the function gives an element laid out at (x, y).
    std::pair<float, float> Pos(const char16_t* function, qzPropertyList parameters, float x,
                                float y) {
        // The message carries the layout position in and the answer out in the same two fields, so
        // a function that leaves them alone gives back (x, y).
        qzMenuPosMsg query;
        query.parameters = parameters;
        query.x = x;
        query.y = y;
        SendMessageTo(Function(function), qzMessages::qzMenuPos, &query);
        return {query.x, query.y};
    }
    // The message points at the caller's parameters instead of copying them, so they must outlive
    // the call. The item matters where the active flag is read, the stack where the top element
    // is.
    void Update(const char16_t* function, qzPropertyList& parameters, float dt,
                qzGameMenuItem* item = nullptr, qzDialogStack* stack = nullptr) {
        qzGameMenuUpdateMsg update(stack);
        update.item = item;
        update.frameTime = dt;
        update.parameters = &parameters;
        SendMessageTo(Function(function), qzMessages::qzGameMenuUpdate, &update);
    }
    void Event(const qzMessageKind<qzMenuMessage>& kind, const char16_t* function,
               qzPropertyList parameters) {
        qzMenuMessage message(nullptr);
        message.parameters = parameters;
        SendMessageTo(Function(function), kind, &message);
    }
    qzSlideState& Slide(const char16_t* name) { return SlideStates()[qzSharedString(name)]; }
};

// The step is t times the distance, raised to the lowest step, capped at the highest and cut to
// the distance left. From 0 to -100 at t 0.5 it would be 50, the cap makes it 5, and the sign of
// the distance gives -5.
TEST_F(MotionFunctionsTest, LerpStepCoversItsFractionWithinItsLimitsAndNeverOvershoots) {
    const struct {
        float current, target, t, lowest, highest, expected;
    } kCases[] = {
        {0, 100, 0.1f, 0.2f, 1000, 10},     // a tenth of the way
        {0, 1, 0.1f, 0.2f, 1000, 0.2f},     // at least the lowest step
        {0, 0.1f, 0.1f, 0.2f, 1000, 0.1f},  // closer than the lowest step: arrived
        {0, -100, 0.5f, 0.2f, 5, -5},       // at most the highest step, either way
        {0, 100, 3.0f, 0, 1000, 100},       // t is clamped to 1
        {7, 7, 0.5f, 0.2f, 1000, 7},
    };
    for (const auto& c : kCases) {
        EXPECT_FLOAT_EQ(LerpStep(c.current, c.target, c.t, c.lowest, c.highest), c.expected)
            << c.target;
    }
    // Halfway the smooth curve meets the straight line, so 0.5 gives 15; a t beyond 1 counts as 1
    // and gives the end.
    EXPECT_FLOAT_EQ(SmoothStep(10, 20, 0.5f), 15);
    EXPECT_FLOAT_EQ(SmoothStep(10, 20, 2.0f), 20);
}

TEST_F(MotionFunctionsTest, ASmoothRunEndsAtTheEndAndStartsAgainOnceForgotten) {
    qzPropertyList update = List({{u"Name", u"S"},
                                  {u"Interpolator", u"smooth"},
                                  {u"x0", u"0"},
                                  {u"y0", u"0"},
                                  {u"x1", u"100"},
                                  {u"y1", u"50"},
                                  {u"Time", u"0.5"}});
    const qzPropertyList pos = List({{u"Name", u"S"}});
    // No state yet: the element stands at its layout position on the first frame.
    EXPECT_EQ(Pos(u"qzSlidingFunc", pos, 30, 40), std::make_pair(30.0f, 40.0f));
    // A quarter of a second out of half a second is half the run, and half of (100, 50) is (50,
    // 25). The layout position (30, 40) no longer counts.
    Update(u"qzSlidingFunc", update, 0.25f);
    EXPECT_EQ(Pos(u"qzSlidingFunc", pos, 30, 40), std::make_pair(50.0f, 25.0f));
    // Ten more updates add a whole second, twice the run's length; the position must stop at the
    // end and hold there.
    for (int frame = 0; frame < 10; ++frame) {
        Update(u"qzSlidingFunc", update, 0.1f);
    }
    EXPECT_EQ(Pos(u"qzSlidingFunc", pos, 30, 40), std::make_pair(100.0f, 50.0f));
    // The name is given in lower case on purpose: "s" finds the state of "S". Forgetting it makes
    // the next query answer with the layout position again.
    Event(qzMessages::qzMenuActivate, u"qzSlidingFunc",
          List({{u"Name", u"s"}, {u"ClearReference", u"1"}}));
    EXPECT_EQ(Pos(u"qzSlidingFunc", pos, 30, 40), std::make_pair(30.0f, 40.0f));
    // The same first update gives the same halfway point, so the elapsed time was forgotten along
    // with the position.
    Update(u"qzSlidingFunc", update, 0.25f);
    EXPECT_EQ(Pos(u"qzSlidingFunc", pos, 30, 40), std::make_pair(50.0f, 25.0f));

    // No time at all is instant.
    qzPropertyList instant = update;
    instant.Set(u"Time", u"0");
    // Without a "Name" the command forgets every state, not just one.
    Event(qzMessages::qzMenuClicked, u"qzSlidingFunc", List({{u"ClearReference", u"1"}}));
    EXPECT_TRUE(SlideStates().empty());
    // The query makes the state anew; the instant update below then has something to move.
    Pos(u"qzSlidingFunc", pos, 0, 0);
    Update(u"qzSlidingFunc", instant, 0.01f);
    EXPECT_EQ(Pos(u"qzSlidingFunc", pos, 0, 0), std::make_pair(100.0f, 50.0f));
}

TEST_F(MotionFunctionsTest, LerpApproachesThePositionOfTheActiveFlagAtFiftyFramesASecond) {
    qzGameMenuItem element;
    qzPropertyList update = List({{u"Name", u"L"},
                                  {u"Interpolator", u"Lerp"},
                                  {u"x0", u"0"},
                                  {u"x1", u"100"},
                                  {u"y1", u"10"},
                                  {u"Mult", u"5"}});
    // "y0" is left out below and counts as 0. The query at (0, 0) places the state at the start,
    // so the first step covers the full distance.
    Pos(u"qzSlidingFunc", List({{u"Name", u"L"}}), 0, 0);
    qzDialogStack stack;
    // The active flag picks the target: position 1 while the element is active, position 0 once it
    // is not.
    element.Activate(&stack);
    // The fraction is frame time times "Mult": 0.02 * 5 = 0.1, so x goes from 0 to 10 and y from 0
    // to 1.
    Update(u"qzSlidingFunc", update, 0.02f, &element);
    EXPECT_FLOAT_EQ(Slide(u"L").x, 10.0f);  // a tenth of the way
    EXPECT_FLOAT_EQ(Slide(u"L").y, 1.0f);
    // Each update takes a share of what is left, so the steps shrink on the way. The limit is
    // checked in every frame because a passing overshoot would not show at the end.
    for (int frame = 0; frame < 200; ++frame) {
        Update(u"qzSlidingFunc", update, 0.02f, &element);
        ASSERT_LE(Slide(u"L").x, 100.0f);
    }
    EXPECT_FLOAT_EQ(Slide(u"L").x, 100.0f);
    element.Deactivate(&stack);
    Update(u"qzSlidingFunc", update, 0.02f, &element);
    EXPECT_FLOAT_EQ(Slide(u"L").x, 90.0f);  // back toward position 0
}

TEST_F(MotionFunctionsTest, IndexCommandsWrapBothWays) {
    // Sends one click that carries the command as a property, then returns the index it left. The
    // wrap of 3 allows the indexes 0 to 2.
    const auto step = [&](const char16_t* command) {
        Event(qzMessages::qzMenuClicked, u"qzSlidingFunc",
              List({{u"Name", u"I"}, {command, u"1"}, {u"Wrap", u"3"}}));
        return Slide(u"I").index;
    };
    Event(qzMessages::qzMenuClicked, u"qzSlidingFunc",
          List({{u"Name", u"I"}, {u"SetIndex", u"1"}}));
    EXPECT_EQ(Slide(u"I").index, 0);
    // A braced list evaluates its elements from left to right, so the three clicks happen in the
    // order written: 0 to 1, 2, and round to 0.
    EXPECT_EQ((std::vector<int>{step(u"IncIndex"), step(u"IncIndex"), step(u"IncIndex")}),
              (std::vector<int>{1, 2, 0}));
    // Backward from 0 the first step wraps to the last index, 2.
    EXPECT_EQ((std::vector<int>{step(u"DecIndex"), step(u"DecIndex"), step(u"DecIndex")}),
              (std::vector<int>{2, 1, 0}));
    // A state made by an index command is not positioned: the next query positions it.
    SlideStates().clear();
    step(u"IncIndex");
    EXPECT_FALSE(Slide(u"I").positioned);
    EXPECT_EQ(Pos(u"qzSlidingFunc", List({{u"Name", u"I"}}), 5, 6), std::make_pair(5.0f, 6.0f));
    EXPECT_TRUE(Slide(u"I").positioned);
}

TEST_F(MotionFunctionsTest, LinearRunsAtConstantSpeedAndRepeatsWithWideScreenPositions) {
    qzPropertyList update = List({{u"Name", u"T"},
                                  {u"Interpolator", u"Linear"},
                                  {u"x0", u"0"},
                                  {u"x1", u"100"},
                                  {u"wx1", u"200"},
                                  {u"Time", u"1"}});
    Pos(u"qzSlidingFunc", List({{u"Name", u"T"}}), 0, 0);
    Update(u"qzSlidingFunc", update, 0.5f);
    EXPECT_FLOAT_EQ(Slide(u"T").x, 50.0f);
    // This update reaches the end exactly, one second of one; only the next one passes it.
    Update(u"qzSlidingFunc", update, 0.5f);
    Update(u"qzSlidingFunc", update, 0.25f);  // at the end it runs on past it ...
    EXPECT_FLOAT_EQ(Slide(u"T").x, 125.0f);
    Update(u"qzSlidingFunc", update, 0.25f);  // ... and the update after that starts again
    EXPECT_FLOAT_EQ(Slide(u"T").x, 0.0f);
    // Wide screen: "wx1" replaces x1, and x0 stays where no "wx0" is given.
    g_Variables.Set(u"Widescreen", u"1");
    // The run stands at its start again, so half a second covers half of the way from 0 to 200.
    Update(u"qzSlidingFunc", update, 0.5f);
    EXPECT_FLOAT_EQ(Slide(u"T").x, 100.0f);
    // No time at all stands at the end.
    update.Set(u"Time", u"0");
    // With a time of 0 there is no fraction to work out; the position is the wide end at once.
    Update(u"qzSlidingFunc", update, 0.5f);
    EXPECT_FLOAT_EQ(Slide(u"T").x, 200.0f);
}

TEST_F(MotionFunctionsTest, GrowingScalesOverTheTimeAndStartsAgainAfterItEnds) {
    auto& scaling = *static_cast<qzScalingFunc*>(Function(u"qzScalingFunc"));
    // The states belong to the function object and the set-up does not clear them, while this test
    // counts them.
    scaling.states.clear();
    qzPropertyList update =
        List({{u"Name", u"G"}, {u"Type", u"Grow"}, {u"Offset", u"false"}, {u"Time", u"2"}});
    const qzPropertyList pos = List({{u"Name", u"g"}});  // another element of the same name
    Update(u"qzScalingFunc", update, 0.25f);
    EXPECT_TRUE(scaling.states.empty());  // nothing before the first position query
    Pos(u"qzScalingFunc", pos, 0, 0);
    // Four updates of 0.25 make one second of two, so the scale is 0.5.
    for (int frame = 0; frame < 4; ++frame) {
        Update(u"qzScalingFunc", update, 0.25f);
    }
    EXPECT_FLOAT_EQ(scaling.states.begin()->second.scaleX, 0.5f);
    for (int frame = 0; frame < 4; ++frame) {
        Update(u"qzScalingFunc", update, 0.25f);
    }
    EXPECT_FLOAT_EQ(scaling.states.begin()->second.scaleY, 1.0f);
    // The state outlives the end by one update and is removed by the one after, so the full scale
    // is still there to read in between.
    Update(u"qzScalingFunc", update, 0.25f);  // the time has run out
    ASSERT_EQ(scaling.states.size(), 1u);
    Update(u"qzScalingFunc", update, 0.25f);
    EXPECT_TRUE(scaling.states.empty());
    Pos(u"qzScalingFunc", pos, 0, 0);
    Update(u"qzScalingFunc", update, 0.25f);
    // 0.25 of 2 seconds: the new run counts from zero.
    EXPECT_FLOAT_EQ(scaling.states.begin()->second.scaleX, 0.125f);
}

TEST_F(MotionFunctionsTest, ShrinkingMovesTheOffsetAndNoTimeIsInstant) {
    auto& scaling = *static_cast<qzScalingFunc*>(Function(u"qzScalingFunc"));
    scaling.states.clear();
    qzPropertyList update = List({{u"Name", u"K"},
                                  {u"Type", u"Shrink"},
                                  {u"Offset", u"true"},
                                  {u"Time", u"1"},
                                  {u"ImageSizeX", u"10"},
                                  {u"ImageSizeY", u"4"}});
    Pos(u"qzScalingFunc", List({{u"Name", u"K"}}), 0, 0);
    Update(u"qzScalingFunc", update, 0.25f);
    // A reference into the function's own states; it must not be read after the clear below.
    const qzScaleState& state = scaling.states.begin()->second;
    // A quarter of the time leaves a scale of 1 - 0.25 = 0.75. The offset is minus the scale times
    // the image size: -0.75 * 10 = -7.5 and -0.75 * 4 = -3.
    EXPECT_FLOAT_EQ(state.scaleX, 0.75f);
    EXPECT_FLOAT_EQ(state.offsetX, -7.5f);
    EXPECT_FLOAT_EQ(state.offsetY, -3.0f);

    scaling.states.clear();
    update.Set(u"Time", u"0");
    Pos(u"qzScalingFunc", List({{u"Name", u"K"}}), 0, 0);
    Update(u"qzScalingFunc", update, 0.25f);
    EXPECT_FLOAT_EQ(scaling.states.begin()->second.scaleX, 0.0f);
    // A time of 0 must not leak a division by zero into the offset.
    EXPECT_TRUE(std::isfinite(scaling.states.begin()->second.offsetX));
}

TEST_F(MotionFunctionsTest, ListButtonsStepTheListInTheirFrameAndGreyOutAtTheEnd) {
    RegisterMenuElementKinds();
    auto& updater = *static_cast<qzListUpdater*>(Function(u"qzListUpdater"));
    const struct {
        const char* wrap;
        std::vector<int> indexes;  // after each of six "Next" clicks
    } kCases[] = {
        {"0", {1, 2, 3, 4, 4, 4}},
        {"1", {1, 2, 3, 4, 0, 1}},
    };
    for (const auto& c : kCases) {
        // Requests are kept by name and both cases use "L", so the first list's row would carry
        // over into the second.
        updater.requests.clear();
        WriteMenu("L.qzMenu", std::string("<qzMultiList><Size x=\"100\" y=\"40\"/>") +
                                  "<Update Name=\"L\" Wrap=\"" + c.wrap +
                                  "\" Func=\"qzListUpdater\"/>" +
                                  "<qzTestBox/><qzTestBox/><qzTestBox/><qzTestBox/><qzTestBox/>" +
                                  "</qzMultiList>");
        std::vector<qzGameMenuItem*> roots = Load(u"L.qzMenu", false);
        ASSERT_EQ(roots.size(), 1u);
        auto* list = static_cast<qzMultiList*>(roots[0]);
        ASSERT_EQ(list->Rows().size(), 5u);
        qzDialogStack stack{list};
        // One update of the list, sent with the stack as a menu would. The list's "Update" binding
        // passes it on to the updater under the name "L".
        const auto frame = [&] {
            qzGameMenuUpdateMsg update(&stack);
            update.frameTime = 0.02f;
            SendMessageTo(list, qzMessages::qzGameMenuUpdate, &update);
        };
        frame();
        EXPECT_EQ(list->GetSelectedIndex(), 0);
        const qzPropertyList next = List({{u"Name", u"L"}, {u"Action", u"Next"}});
        std::vector<int> indexes;
        for (int click = 0; click < 6; ++click) {
            // The click only leaves a request under the name; the list takes it up in the update
            // that follows within the same engine frame.
            Event(qzMessages::qzMenuClicked, u"qzListUpdater", next);
            frame();
            indexes.push_back(list->GetSelectedIndex());
        }
        EXPECT_EQ(indexes, c.indexes) << c.wrap;
        DeleteMenuRoot(list);
    }
    // The last list stands on row 1; at the last row a "Next" button is disabled and greyed,
    // a "Prev" button only at the first.
    qzListRequest& request = updater.requests.begin()->second;
    request.index = 4;
    qzMenuEnabledMsg enabled;
    enabled.parameters = List({{u"Name", u"L"}, {u"Action", u"Next"}});
    SendMessageTo(&updater, qzMessages::qzMenuEnabled, &enabled);
    EXPECT_EQ(enabled.enabled, 0);
    qzMenuColorMsg colour;
    // The action is written "next" here and "Next" above; both must match.
    colour.parameters =
        List({{u"Name", u"L"}, {u"Action", u"next"}, {u"DisabledColor", u"0.5,0,0,1"}});
    SendMessageTo(&updater, qzMessages::qzMenuColor, &colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.colour.g, 0.0f);
    // The last row is not the first, so going back stays possible.
    qzMenuEnabledMsg previous;
    previous.parameters = List({{u"Name", u"L"}, {u"Action", u"Prev"}});
    SendMessageTo(&updater, qzMessages::qzMenuEnabled, &previous);
    EXPECT_EQ(previous.enabled, 1);
}

TEST_F(MotionFunctionsTest, AListRequestOfAnEarlierFrameIsNotApplied) {
    RegisterMenuElementKinds();
    auto& updater = *static_cast<qzListUpdater*>(Function(u"qzListUpdater"));
    updater.requests.clear();
    WriteMenu("L.qzMenu",
              "<qzMultiList><Size x=\"100\" y=\"40\"/><Update Name=\"L\" Func=\"qzListUpdater\"/>"
              "<qzTestBox/><qzTestBox/><qzTestBox/></qzMultiList>");
    std::vector<qzGameMenuItem*> roots = Load(u"L.qzMenu", false);
    ASSERT_EQ(roots.size(), 1u);
    auto* list = static_cast<qzMultiList*>(roots[0]);
    qzDialogStack stack{list};
    // The list has had no update yet, so the request waits.
    Event(qzMessages::qzMenuClicked, u"qzListUpdater",
          List({{u"Name", u"L"}, {u"Action", u"Next"}}));
    g_Engine.ExecutePendingCommands();  // the engine's frame moves on
    qzGameMenuUpdateMsg update(&stack);
    // In the test above the same click and update move the list, with no engine frame between
    // them. Here the request is a frame old and the list stays on row 0.
    SendMessageTo(list, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    DeleteMenuRoot(list);
}

TEST_F(MotionFunctionsTest, AutoClickClicksOnlyOnTopAndWhileItsConditionHolds) {
    qzGameMenuItem top, below;
    // The last entry is the top of the stack.
    qzDialogStack stack{&below, &top};
    // "Clicked" names the function to click and "Enabled" the one to ask first. A name that is not
    // registered does not hold the click back.
    qzPropertyList update = List({{u"Clicked", u"Record"}, {u"Enabled", u"Unregistered"}});
    Update(u"qzAutoClick", update, 0.02f, &top, &stack);
    // It clicks again in each update, not once per element.
    Update(u"qzAutoClick", update, 0.02f, &top, &stack);
    EXPECT_EQ(recorder_.clicks, 2);
    Update(u"qzAutoClick", update, 0.02f, &below, &stack);
    EXPECT_EQ(recorder_.clicks, 2);

    update.Set(u"Enabled", u"Record");
    // The recorder now answers the condition with 0, which stops the click; "Not" below turns the
    // same answer round and lets it through.
    recorder_.answer = 0;
    Update(u"qzAutoClick", update, 0.02f, &top, &stack);
    EXPECT_EQ(recorder_.clicks, 2);
    update.Set(u"Not", u"1");
    Update(u"qzAutoClick", update, 0.02f, &top, &stack);
    EXPECT_EQ(recorder_.clicks, 3);
}

}  // namespace
