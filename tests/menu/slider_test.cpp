/*
 * Checks how a slider converts between a value, a fraction of its track and pixels, and how a
 * mouse drag drives that conversion. Most tests load a slider from markup, bind it to the
 * fixture's function_ and read what that function was told from function_.changes. Constrain
 * limits a raw fraction, snaps it to the step and reports the resulting value, while update
 * messages carry the function's value back into the slider. The input tests open a real menu, put
 * textures of known size on the slider and then move the pointer, so the expected values follow
 * from plain pixel arithmetic.
 */
#include "menu/slider.h"
#include "menu/image_button.h"
#include "tests/menu/value_element_fixture.h"

#include <cmath>

namespace {

class SliderTest : public ValueElementTest {
protected:
    // Textures of the given widths, 20 high (the slider owns them).
    static void GiveTextures(qzSlider* slider, float track, float bar) {
        // These are plain pointer assignments that free nothing, so call this on a slider that has
        // no textures yet.
        slider->background = new SizedTexture(track, 20);
        slider->bar = new SizedTexture(bar, 20);
    }
};

// Element order matters where a setting is given twice: the second Align names a word the loader
// does not know, so alignX stays at the 1 that "center" gave it. The word matches although it is
// written in lower case here and as "Center" in other tests.
TEST_F(SliderTest, TheLoaderReadsImagesRangesPrecisionAndAlignment) {
    qzSlider* slider = LoadElement<qzSlider>(R"(<qzSlider>
        <Image Background="Track.png" Slider="Knob.png" Style="2"/><Pos x="400" y="300"/>
        <Range Min="-5" Max="5"/><PercRange Min="0.1" Max="0.9" Func="Value" Other="1"/>
        <Precision Value="0.25" Func="Value"/><Align x="center" y="Max"/><Align x="Left"/>
        <Ref Func="Value"/></qzSlider>)");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->backgroundName.View(), u"Track.png");
    EXPECT_EQ(slider->barName.View(), u"Knob.png");
    EXPECT_EQ(slider->style, 2);
    EXPECT_EQ(slider->x, 400.0f);
    EXPECT_EQ(slider->rangeMin, -5.0f);
    EXPECT_EQ(slider->rangeMax, 5.0f);
    EXPECT_EQ(slider->fractionMin, 0.1f);
    EXPECT_EQ(slider->fractionMax, 0.9f);
    EXPECT_EQ(slider->fractionRangeBinding.functionId, MenuFunctionId(u"Value"));
    // The binding takes the function from PercRange but does not collect its other attributes as
    // parameters.
    EXPECT_FALSE(slider->fractionRangeBinding.parameters.Contains(u"Other"));
    EXPECT_EQ(slider->precision, 0.25f);
    EXPECT_EQ(slider->precisionBinding.functionId, MenuFunctionId(u"Value"));
    EXPECT_EQ(slider->alignX, 1);  // "Left" is no alignment word
    EXPECT_EQ(slider->alignY, 2);
    EXPECT_EQ(slider->referenceBinding.functionId, MenuFunctionId(u"Value"));
    EXPECT_FALSE(slider->deactivateWithContainer);
    DeleteMenuRoot(slider);
}

// A raw fraction through the usable part and the step, and the value the function hears.
TEST_F(SliderTest, FractionsAreLimitedToTheUsablePartAndSnapToTheStep) {
    const struct {
        const char* extra;
        float raw, kept, value;
    } kCases[] = {
        {"<PercRange Min=\"0.2\" Max=\"0.8\"/>", -0.5f, 0.2f, 20.0f},
        {"<PercRange Min=\"0.2\" Max=\"0.8\"/>", 1.0f, 0.8f, 80.0f},
        {"<PercRange Min=\"0.2\" Max=\"0.8\"/>", 0.5f, 0.5f, 50.0f},
        {"<Precision Value=\"0.25\"/>", 0.6f, 0.5f, 50.0f},
        {"<Precision Value=\"0.25\"/>", 0.63f, 0.75f, 75.0f},
        {"<Precision Value=\"0.25\"/>", 0.0f, 0.0f, 0.0f},
        {"<Precision Value=\"0.25\"/>", 1.0f, 1.0f, 100.0f},
        // The value is limited to the range even where the usable part reaches beyond it.
        {"<PercRange Min=\"-1\" Max=\"2\"/>", 1.5f, 1.5f, 100.0f},
        {"<PercRange Min=\"-1\" Max=\"2\"/>", -0.5f, -0.5f, 0.0f},
        {"", std::nanf(""), 0.0f, 0.0f},
    };
    for (const auto& c : kCases) {
        // Only Max is given, so the range is 0 to 100 and a reported value is the kept fraction
        // times 100. With a step of 0.25, 0.6 is 2.4 steps and rounds to 2 (0.5), while 0.63 is
        // 2.52 steps and rounds to 3 (0.75). A raw value that is not a number ends as 0 instead of
        // spreading into the function.
        qzSlider* slider = LoadElement<qzSlider>(std::string("<qzSlider><Range Max=\"100\"/>") +
                                                 c.extra + "<Ref Func=\"Value\"/></qzSlider>");
        ASSERT_NE(slider, nullptr);
        // Loading may already have reported a value. Clearing here makes the count of one below
        // stand for the single report that Constrain makes.
        function_.changes.clear();
        EXPECT_FLOAT_EQ(slider->Constrain(c.raw), c.kept) << c.extra << " " << c.raw;
        ASSERT_EQ(function_.changes.size(), 1u);
        EXPECT_FLOAT_EQ(function_.changes[0], c.value) << c.extra << " " << c.raw;
        DeleteMenuRoot(slider);
    }
}

// The first check also fixes the order of the two steps: 0.1 is raised to the minimum 0.4 and then
// snapped by 0.5 to 0.5. Snapping first would give 0 and then 0.4.
TEST_F(SliderTest, FunctionsAnswerForTheUsablePartAndTheStepEachTime) {
    qzSlider* slider = LoadElement<qzSlider>(R"(<qzSlider><Range Min="10" Max="20"/>
        <PercRange Min="0.4" Func="Value"/><Precision Value="0.5" Func="Value"/>
        <Ref Func="Value"/></qzSlider>)");
    ASSERT_NE(slider, nullptr);
    // Functions that do not answer leave the slider's own limits.
    EXPECT_FLOAT_EQ(slider->Constrain(0.1f), 0.5f);
    // From here the function's answers replace the slider's own limits: 0.26 lies within 0 to 0.3
    // and is nearest to three steps of 0.1. The later 0.14 becomes 0.1, which on the range 10 to
    // 20 is reported as 10 + 0.1 * 10 = 11.
    function_.rangeAnswer = true;
    function_.rangeMin = 0.0f;
    function_.rangeMax = 0.3f;
    function_.precisionAnswer = true;
    function_.precision = 0.1f;
    EXPECT_FLOAT_EQ(slider->Constrain(0.26f), 0.3f);
    EXPECT_FLOAT_EQ(slider->Constrain(0.14f), 0.1f);
    EXPECT_FLOAT_EQ(function_.changes.back(), 11.0f);
    EXPECT_EQ(slider->fractionMin, 0.4f);  // answers hold for one computation only
    EXPECT_EQ(slider->precision, 0.5f);
    DeleteMenuRoot(slider);
}

// The function's value may lie outside the range. Update stores 250 / 100 = 2.5 as it is, and it
// is drawing that limits the fraction to 1 and reports 100, so a function with a stray value is
// corrected at the next draw.
TEST_F(SliderTest, DrawingSendsBackTheValueLimitedToTheRange) {
    qzSlider* slider =
        LoadElement<qzSlider>("<qzSlider><Range Max=\"100\"/><Ref Func=\"Value\"/></qzSlider>");
    ASSERT_NE(slider, nullptr);
    function_.value = 250.0f;
    function_.changes.clear();
    qzDialogStack stack;
    qzGameMenuUpdateMsg update(&stack);
    SendMessageTo(slider, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_FLOAT_EQ(slider->fraction, 2.5f);  // an update does not limit
    qzGameMenuRenderMsg render(&stack);
    SendMessageTo(slider, qzMessages::qzGameMenuRender, &render);
    EXPECT_EQ(function_.changes, std::vector<float>{100.0f});
    DeleteMenuRoot(slider);
}

TEST_F(SliderTest, EqualEndsAndMissingTexturesGiveAnEmptyTrack) {
    qzSlider* slider = LoadElement<qzSlider>(
        "<qzSlider><Pos x=\"40\" y=\"30\"/><Range Min=\"5\" Max=\"5\"/><Ref Func=\"Value\"/>"
        "</qzSlider>");
    ASSERT_NE(slider, nullptr);
    function_.value = 7.0f;
    // A range of no width would mean dividing by zero, so any value maps to fraction 0. Turned
    // back into a value that is 5, the shared end, which is what drawing reports below.
    EXPECT_EQ(slider->ValueToFraction(7.0f), 0.0f);
    // Without textures the track has no size, and the rectangle shrinks to the slider's position.
    EXPECT_EQ(slider->GetRect(), (qzFloatRect{40, 30, 40, 30}));
    qzDialogStack stack;
    qzGameMenuRenderMsg render(&stack);
    function_.changes.clear();
    SendMessageTo(slider, qzMessages::qzGameMenuRender, &render);
    EXPECT_EQ(function_.changes, std::vector<float>{5.0f});
    DeleteMenuRoot(slider);
}

// The position names the near edge, the middle or the far edge of the track. For a track 200 wide
// at x 400, Center starts at 400 - 100 = 300 and Max at 400 - 200 = 200; a height of 20 centred on
// y 100 spans 90 to 110.
TEST_F(SliderTest, TheTrackIsPlacedByItsAlignment) {
    const struct {
        const char* align;
        qzFloatRect rect;
    } kCases[] = {
        {"", {400, 100, 600, 120}},
        {"<Align x=\"Center\"/>", {300, 100, 500, 120}},
        {"<Align x=\"Max\" y=\"Center\"/>", {200, 90, 400, 110}},
    };
    for (const auto& c : kCases) {
        qzSlider* slider = LoadElement<qzSlider>(
            std::string("<qzSlider><Pos x=\"400\" y=\"100\"/>") + c.align + "</qzSlider>");
        ASSERT_NE(slider, nullptr);
        // The textures arrive after loading, so this also relies on GetRect working from the
        // current texture sizes and not from a box stored at load time.
        GiveTextures(slider, 200, 20);
        EXPECT_EQ(slider->GetRect(), c.rect) << c.align;
        DeleteMenuRoot(slider);
    }
}

TEST_F(SliderTest, WithoutAVideoDeviceInitAsksTheFunctionNothing) {
    // The devices must be detached before the load, because loading is what initialises the
    // slider.
    g_Engine.Attach(nullptr, nullptr, nullptr);
    qzSlider* slider = LoadElement<qzSlider>("<qzSlider><Ref Func=\"Value\"/></qzSlider>");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(function_.valueQueries, 0);
    EXPECT_TRUE(function_.changes.empty());
    EXPECT_EQ(slider->background, nullptr);
    DeleteMenuRoot(slider);
}

class SliderInputTest : public ValueElementInputTest {
protected:
    // A 200-pixel track at (100, 100), values 0 to 100; the function keeps what it is told.
    qzSlider* OpenSlider(int32_t style, const std::string& extra = "") {
        Open("<qzSlider><Pos x=\"100\" y=\"100\"/><Range Max=\"100\"/><Image Style=\"" +
             std::to_string(style) + "\"/><Ref Func=\"Value\"/>" + extra + "</qzSlider>");
        auto* slider = static_cast<qzSlider*>(menu_->root);
        // Showing the menu activated its root; a slider inside a panel starts idle.
        slider->Deactivate(&menu_->dialogStack);
        // The sizes set the scale of the input tests: with style 0, two pixels of the 200-pixel
        // track are one unit of value.
        slider->background = new SizedTexture(200, 20);
        slider->bar = new SizedTexture(20, 20);
        function_.follow = true;
        function_.changes.clear();
        return slider;
    }
};

// With the fill bar the fraction is the pointer's distance from the left edge over the full width:
// x 200 gives (200 - 100) / 200 = 0.5. Positions off either end, such as 20 and 700, are held at
// the usable part's 0.2 and 0.8.
TEST_F(SliderInputTest, DraggingTheFillBarSetsTheValueUntilTheButtonIsReleasedAnywhere) {
    qzSlider* slider = OpenSlider(0, "<PercRange Min=\"0.2\" Max=\"0.8\"/>");
    MoveTo(150, 110);
    EXPECT_FALSE(slider->active);
    Button(true);
    EXPECT_TRUE(slider->active);
    MoveTo(200, 300);  // the pointer's height does not matter while dragging
    EXPECT_FLOAT_EQ(function_.value, 50.0f);
    MoveTo(20, 110);
    EXPECT_FLOAT_EQ(function_.value, 20.0f);
    EXPECT_FLOAT_EQ(slider->fraction, 0.2f);
    MoveTo(700, 500);
    EXPECT_FLOAT_EQ(function_.value, 80.0f);
    Button(false);
    EXPECT_FALSE(slider->active);
    MoveTo(150, 110);
    EXPECT_FLOAT_EQ(function_.value, 80.0f);  // no drag without the button
    // A press beside the track starts nothing.
    MoveTo(90, 110);
    Button(true);
    EXPECT_FALSE(slider->active);
}

// The pressed heights straddle the track's top at y 100. Style 1 accepts a press at 91 but not at
// 89, while style 2 needs the track itself.
TEST_F(SliderInputTest, AKnobsCentreFollowsThePointerAndStyleOneGrabsAboveTheTrack) {
    const struct {
        int32_t style;
        int32_t pressY;
        bool grabs;
    } kCases[] = {{1, 91, true}, {1, 89, false}, {2, 91, false}, {2, 100, true}};
    for (const auto& c : kCases) {
        qzSlider* slider = OpenSlider(c.style);
        MoveTo(150, c.pressY);
        Button(true);
        EXPECT_EQ(slider->active != 0, c.grabs) << c.style << " at " << c.pressY;
        if (c.grabs) {
            // The knob's left edge spans 100..280; its centre at 200 is (200 - 110) / 180.
            MoveTo(200, c.pressY);
            EXPECT_FLOAT_EQ(function_.value, 50.0f);
        }
        // The release keeps the button from still being down when the next case opens its menu and
        // presses again.
        Button(false);
    }
}

TEST_F(SliderInputTest, ADisabledSliderOrAPointerOutsideItsContainerEndsTheDrag) {
    qzSlider* slider = OpenSlider(0, "<Enabled Func=\"Record\"/>");
    MoveTo(150, 110);
    Button(true);
    ASSERT_TRUE(slider->active);
    // The recorder answers for the Enabled binding, so 0 disables the slider; the drag ends at the
    // next input, with the button still held.
    recorder_.answer = 0;
    MoveTo(160, 110);
    EXPECT_FALSE(slider->active);
    recorder_.answer = 1;
    // The button is still down from the ended drag. It has to be released and pressed again to
    // start a new one.
    Button(false);
    Button(true);
    ASSERT_TRUE(slider->active);
    // Sent straight to the slider, because the pointer itself is still over the track and would
    // count as inside.
    qzGameMenuInputMsg outside(&menu_->dialogStack);
    outside.pointerInside = 0;
    SendMessageTo(slider, qzMessages::qzGameMenuInput, &outside);
    EXPECT_FALSE(slider->active);
    // A container's deactivation leaves a drag alone.
    EXPECT_FALSE(slider->deactivateWithContainer);
}

// A key moves the value through an image element's shortcut; the slider shows the new value.
TEST_F(SliderInputTest, AKeyMovesTheSliderThroughAShortcut) {
    WriteMenu("Knob.qzMenu", R"(<qzSlider><Range Max="100"/><Precision Value="0.1"/>
        <Ref Func="Value"/></qzSlider>)");
    // This slider is loaded beside the open menu and is not part of it, so the test must send it
    // the update and delete it itself. Both elements share nothing but the function.
    std::vector<qzGameMenuItem*> roots = Load(u"Knob.qzMenu", false);
    ASSERT_EQ(roots.size(), 1u);
    auto* slider = static_cast<qzSlider*>(roots[0]);
    function_.value = 30.0f;
    Open(R"(<qzImageButton><Shortcut Key="QZK_RIGHT"/><Clicked Step="10" Func="Value"/>
        </qzImageButton>)");
    // Each press adds the Step of 10, taking the function from 30 to 50; the slider sees that as
    // 0.5 at its next update.
    Key(205);
    Key(205);
    qzGameMenuUpdateMsg update(&menu_->dialogStack);
    SendMessageTo(slider, qzMessages::qzGameMenuUpdate, &update);
    EXPECT_FLOAT_EQ(slider->fraction, 0.5f);
    DeleteMenuRoot(slider);
}

}  // namespace
