// Scroll bars, panels, dialogs and offsets: their size and range rules, what they read from
// menu files, and the pointer and keys as a player uses them.
#include "menu/menu_element_kinds.h"
#include "tests/log_capture.h"
#include "tests/menu/element_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Tests that load an element or build it in code and send it messages directly, with no window
// events. The element kinds must be registered first, or the loader could not create them.
class PanelTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        RegisterMenuElementKinds();
    }
    // The cast is unchecked, so Kind must match the root element in the text. A failed load gives
    // null, which callers have to test before use: a function that returns a value can only use
    // EXPECT, and that does not stop the test.
    template <typename Kind>
    Kind* LoadOne(const std::string& text) {
        WriteMenu("One.qzMenu", text);
        std::vector<qzGameMenuItem*> roots = Load(u"One.qzMenu", false);
        EXPECT_EQ(roots.size(), 1u);
        return roots.empty() ? nullptr : static_cast<Kind*>(roots[0]);
    }
};

// A box child at (x, y) of the size, owned by whoever takes it.
qzTestBox* NewBox(float x, float y, float w, float h) {
    auto* box = new qzTestBox();
    box->x = x;
    box->y = y;
    box->width = w;
    box->height = h;
    return box;
}

// The range is content minus view, at least 0, and the fraction is position over range: 450 / 900
// = 0.5. The thumb uses the content instead: its top is 450 / 1000 of the track and its length 100
// / 1000.
TEST_F(PanelTest, ScrollRangesNeverTurnNegativeAndAnEmptyRangeHasFractionZero) {
    const struct {
        float visible, content, position;
        float range, fraction, thumbTop, thumbLength;
    } kCases[] = {
        {100, 1000, 450, 900, 0.5f, 45, 10},  // the thumb's top follows position / content
        {100, 1000, 0, 900, 0.0f, 0, 10},
        {100, 100, 0, 0, 0.0f, 0, 100},  // a panel right after Init
        {100, 40, 0, 0, 0.0f, 0, 100},   // content shorter than the view
        {0, 0, 0, 0, 0.0f, 0, 0},
    };
    for (const auto& c : kCases) {
        qzScrollBar bar;
        bar.visibleY = c.visible;
        bar.contentY = c.content;
        bar.positionY = c.position;
        EXPECT_FLOAT_EQ(bar.Range(), c.range) << c.visible << "/" << c.content;
        EXPECT_FLOAT_EQ(bar.GetFraction(), c.fraction) << c.visible << "/" << c.content;
        // On a track of 100 the thumb's numbers read as percentages. With nothing to scroll the
        // thumb fills the track, and with no content at all it has no length.
        const qzFloatRect thumb = bar.ThumbRect({0, 0, 10, 100});
        EXPECT_FLOAT_EQ(thumb.y0, c.thumbTop) << c.visible << "/" << c.content;
        EXPECT_FLOAT_EQ(thumb.y1 - thumb.y0, c.thumbLength) << c.visible << "/" << c.content;
    }
    qzScrollBar bar;
    // The argument is a fraction of the range, not a position. A new bar has a range of 900, so 1
    // puts it at 900.
    bar.SetPosition(1.0f);
    EXPECT_FLOAT_EQ(bar.positionY, 900.0f);
}

TEST_F(PanelTest, AThumbBorderLongerThanTheNaturalThumbSetsTheLengthAndTheExtra) {
    // "Scroll_Element" goes to the thumb's border and a plain "Element" to the track's. The thumb
    // element spans 2 to 18, so it needs 16 where the natural thumb would get 10.
    auto* bar = LoadOne<qzScrollBar>(
        "<qzScrollBar><Scroll_Element CoordY0=\"2\" CoordY1=\"18\"/><Scroll Amount=\"7\"/>"
        "<Element Name=\"Up\" CoordY1=\"5\"/></qzScrollBar>");
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->amount, 7.0f);
    EXPECT_EQ(bar->thumbBorder.elements.size(), 1u);
    EXPECT_EQ(bar->trackBorder.elements.size(), 1u);
    qzScrollBar::ThumbSize thumb = bar->ThumbLength();
    EXPECT_FLOAT_EQ(thumb.length, 16.0f);
    // The extra is what the border adds to the natural length, 16 - 10. The thumb's travel has to
    // shrink by as much, or its end would run past the track.
    EXPECT_FLOAT_EQ(thumb.extra, 6.0f);
    // At the end of the range the longer thumb still ends at the track's end.
    bar->positionY = 900.0f;
    EXPECT_FLOAT_EQ(bar->ThumbRect({0, 0, 10, 100}).y1, 100.0f);
    // The file gives no size, so the bar's rectangle has no width.
    EXPECT_EQ(bar->GetRect().x1 - bar->GetRect().x0, 0.0f);
}

TEST_F(PanelTest, AutoSizeOnlyShrinksToTheChildrenAndAlignmentMovesTheRectangle) {
    const struct {
        float sizeWidth;
        bool withChild;
        float alignX;
        float x0, x1;
    } kCases[] = {
        {500, false, 0, 50, 550},  // no children: the size stays
        {500, true, 0, 50, 180},   // right edge 120 + offset 10
        {100, true, 0, 50, 150},   // never grows
        {500, true, 1, -15, 115},  // centred on the position
        {500, true, 2, -80, 50},
    };
    // With the child, the wanted width is 20 + 100 + 10 = 130, taken only if it is below the set
    // size. Alignment 0 starts at the position 50, 1 steps back half the width to -15, and 2 steps
    // back all of it to -80.
    for (const auto& c : kCases) {
        qzPanel panel;
        panel.x = 50;
        panel.width = c.sizeWidth;
        panel.height = 40;
        panel.autoSizeX = 1;
        panel.autoSizeOffsetX = 10;
        panel.alignX = static_cast<int32_t>(c.alignX);
        // The child is 300 tall in a panel of 40, so the height check below would notice if the
        // vertical size followed the children too.
        if (c.withChild)
            panel.children.push_back(NewBox(20, 0, 100, 300));
        const qzFloatRect r = panel.GetRect();
        EXPECT_FLOAT_EQ(r.x0, c.x0) << c.sizeWidth << " " << c.withChild << " " << c.alignX;
        EXPECT_FLOAT_EQ(r.x1, c.x1) << c.sizeWidth << " " << c.withChild << " " << c.alignX;
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 40.0f);  // auto size y is off
    }
    qzPanel empty;
    // Bounds that are inside out mean there are no children; code that takes a width from them has
    // to check for that first.
    const qzFloatRect none = empty.GetChildrenBounds();
    EXPECT_GT(none.x0, none.x1);  // inside out without children
}

TEST_F(PanelTest, APanelReadsItsAttributesAndCreatesChildrenOfEveryKind) {
    // Each attribute element goes to its own field, in the order of the file. Elements that name a
    // registered kind become children, also in that order, and "NoKind" is passed over without
    // stopping the load.
    auto* panel = LoadOne<qzPanel>(R"(<qzPanel>
  <Pos x="10" y="20"/><Size x="300" y="200"/><Offset x="4" x1="6" y0="3"/>
  <AutoSize x="1" y="0"/><AutoSizeOffset x="5" y="7"/><AutoActivateChildren/>
  <DisableMouseScrolling/><NoClipping/><NoInput/>
  <ScrollBar_Scroll Amount="20"/><ScrollBar_Scroll_Element CoordY1="12"/>
  <Shortcut Key="QZK_ESCAPE" Item="1"/><Shortcut Key="NoSuchKey"/><Shortcut Func="F" Index="2"/>
  <Element CoordPercX1="1" CoordPercY1="1"/>
  <qzPanel/><qzScrollBar/><qzOffset><Pos x="3" y="4"/><qzTestBox/></qzOffset>
  <qzMultiList/><qzListBox/><qzDialog><Modal/></qzDialog><NoKind/>
</qzPanel>)");
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->x, 10.0f);
    EXPECT_FLOAT_EQ(panel->width, 300.0f);
    EXPECT_FLOAT_EQ(panel->insetX0, 4.0f);  // "x" then "x1"
    EXPECT_FLOAT_EQ(panel->insetX1, 6.0f);
    EXPECT_FLOAT_EQ(panel->insetY0, 3.0f);
    // No "y" or "y1" is given, and "y0" sets its own side only.
    EXPECT_FLOAT_EQ(panel->insetY1, 0.0f);
    EXPECT_EQ(panel->autoSizeX, 1);
    EXPECT_EQ(panel->autoSizeY, 0);
    EXPECT_FLOAT_EQ(panel->autoSizeOffsetY, 7.0f);
    EXPECT_EQ(panel->activateChildren, 1);
    EXPECT_EQ(panel->mouseScrolling, 0);
    EXPECT_EQ(panel->clipping, 0);
    EXPECT_EQ(panel->input, 0);
    // No element asks for the bar itself: a "ScrollBar_" one is enough to show it, and the rest of
    // its name is read as the bar's own attribute, such as "Scroll" for the amount.
    EXPECT_EQ(panel->scrollBarShown, 1);
    EXPECT_FLOAT_EQ(panel->scrollBar.amount, 20.0f);
    EXPECT_EQ(panel->scrollBar.thumbBorder.elements.size(), 1u);
    EXPECT_EQ(panel->border.elements.size(), 1u);
    // A shortcut with an unknown key name is kept like the others, so later ones do not change
    // their place.
    ASSERT_EQ(panel->shortcuts.size(), 3u);
    // A stub device exists only in live tests: here "Key" is ignored.
    EXPECT_EQ(panel->shortcuts[0].key, -1);
    EXPECT_EQ(panel->shortcuts[0].item, 1);
    EXPECT_EQ(panel->shortcuts[2].function.View(), u"F");
    // "Index" fills the same field as "Item".
    EXPECT_EQ(panel->shortcuts[2].item, 2);
    ASSERT_EQ(panel->children.size(), 6u);
    const int32_t kinds[] = {qzPanel::kTypeId,     qzScrollBar::kTypeId, qzOffset::kTypeId,
                             qzMultiList::kTypeId, qzListBox::kTypeId,   qzDialog::kTypeId};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(panel->children[i]->GetTypeId(), kinds[i]) << i;
    }
    auto* offset = static_cast<qzOffset*>(panel->children[2]);
    EXPECT_FLOAT_EQ(offset->offsetY, 4.0f);
    // The box inside the offset belongs to the offset, so it is not among the panel's six
    // children.
    EXPECT_EQ(offset->children.size(), 1u);
    EXPECT_EQ(static_cast<qzDialog*>(panel->children[5])->modal, 1);
    // A dialog counts as a button, which is what lets it be clicked, but not as a list box.
    EXPECT_FALSE(panel->children[5]->IsKindOf(qzListBox::kTypeId));
    EXPECT_TRUE(panel->children[5]->IsKindOf(qzButton::kTypeId));
}

TEST_F(PanelTest, ADialogReadsItsFlagsAndRemembersItsFile) {
    // The flags are set by the mere presence of their elements. "Modal" is left out to show that a
    // flag not named stays 0.
    auto* dialog = LoadOne<qzDialog>(
        "<qzDialog><Overlapping/><UpdateBlock/><Fullscreen/><NoAudioOverlap/>"
        "<Size x=\"8\" y=\"9\"/></qzDialog>");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->overlapping, 1);
    EXPECT_EQ(dialog->updateBlock, 1);
    EXPECT_EQ(dialog->fullscreen, 1);
    EXPECT_EQ(dialog->modal, 0);
    EXPECT_FLOAT_EQ(dialog->audioOverlap, 0.0f);
    EXPECT_FLOAT_EQ(dialog->height, 9.0f);
    EXPECT_EQ(dialog->hoverActivation, 0);
    // The remembered name includes the menu folder, and is compared without regard to case.
    EXPECT_TRUE(dialog->menuName.EqualsNoCase(u"Menu\\One.qzMenu"));
}

TEST_F(PanelTest, AnOffsetIncludingItsOwnFileIsRefusedAndAnotherFileIsShared) {
    WriteMenu("Part.qzMenu", "<qzTestBox/>");
    // The self-include stands first, so the test also shows that the next "File" is still read
    // after one is skipped.
    WriteMenu("Self.qzMenu",
              "<qzOffset><File Name=\"Self.qzMenu\"/><File Name=\"Part.qzMenu\"/></qzOffset>");
    // The capture has to exist before the load, or the message would be missed.
    LogCapture log;
    std::vector<qzGameMenuItem*> roots = Load(u"Self.qzMenu");
    ASSERT_EQ(roots.size(), 1u);
    auto* offset = static_cast<qzOffset*>(roots[0]);
    EXPECT_EQ(log.Count(u"Menu: Menu\\Self.qzMenu includes itself; the include is skipped"), 1u);
    ASSERT_EQ(offset->children.size(), 1u);
    EXPECT_TRUE(IsMenuRoot(offset->children[0]));  // the loader owns it, not the offset
    // Loading the file again returns the very element the offset holds, so the offset must not
    // delete it.
    EXPECT_EQ(Load(u"Part.qzMenu")[0], offset->children[0]);
}

TEST_F(PanelTest, ADialogSwitchedWhileActiveKeepsItsFadeLevel) {
    qzDialog dialog;
    dialog.overlapping = 1;
    qzDialogStack stack;
    qzMenuSwitchMsg message(&stack);
    message.fadeStart = 0.25f;
    message.fadeEnd = 0.5f;
    // The dialog is not active yet, so it takes the message's start as its fade level, and it
    // writes its own overlapping flag back into the message for the sender.
    SendMessageTo(&dialog, qzMessages::qzMenuSwitchMessage, &message);
    EXPECT_FLOAT_EQ(dialog.fadeLevel, 0.25f);
    EXPECT_EQ(message.overlapping, 1);
    dialog.Activate(&stack);
    message.fadeStart = 0.75f;
    // A new start of 0.75 is ignored now that the dialog is active; taking it would make a visible
    // dialog jump from 0.25.
    SendMessageTo(&dialog, qzMessages::qzMenuSwitchMessage, &message);
    EXPECT_FLOAT_EQ(dialog.fadeLevel, 0.25f);
    EXPECT_FLOAT_EQ(dialog.fadeEnd, 0.5f);
}

// [A, B]: what B's flags leave to A.
TEST_F(PanelTest, TheFlagsOfTheTopDialogDecideWhatTheDialogBeneathGets) {
    // A modal top takes activity and input but leaves the one beneath updated and drawn. An
    // overlapping top stops its updates and its drawing, and a blocking one only its updates.
    const struct {
        const char* flag;
        bool updated, active, drawn, input;
    } kCases[] = {
        {"", true, true, true, true},
        {"<Modal/>", true, false, true, false},
        {"<Overlapping/>", false, true, false, true},
        {"<UpdateBlock/>", false, true, true, true},
    };
    for (const auto& c : kCases) {
        WriteMenu("A.qzMenu",
                  "<qzDialog><Size x=\"800\" y=\"600\"/><Update Func=\"Record\"/>"
                  "<qzTestBox><Box w=\"50\" h=\"50\"/><Activate Func=\"Record\"/></qzTestBox>"
                  "</qzDialog>");
        WriteMenu("B.qzMenu", std::string("<qzDialog>") + c.flag + "</qzDialog>");
        auto* a = static_cast<qzDialog*>(Load(u"A.qzMenu", false)[0]);
        auto* b = static_cast<qzDialog*>(Load(u"B.qzMenu", false)[0]);
        // B is last and so on top. The messages go to B alone; whatever reaches A came down
        // through the stack.
        qzDialogStack stack{a, b};
        // The recorder is shared by all cases, so its counts start again for each.
        recorder_.updates = 0;
        recorder_.activations = 0;
        qzGameMenuUpdateMsg update(&stack);
        SendMessageTo(b, qzMessages::qzGameMenuUpdate, &update);
        EXPECT_EQ(recorder_.updates > 0, c.updated) << c.flag;
        EXPECT_EQ(a->active != 0, c.active) << c.flag;
        // The fade level stands in for being drawn: this test never renders, and a level of 0
        // means nothing would show.
        EXPECT_EQ(a->fadeLevel != 0.0f, c.drawn) << c.flag;
        EXPECT_TRUE(b->active) << c.flag;
        qzGameMenuInputMsg input(&stack);
        input.pointerX = input.pointerY = 10.0f;
        // Compared with the count just before the input, so an activation made during the update
        // cannot pass for one made by the pointer.
        const int before = recorder_.activations;
        SendMessageTo(b, qzMessages::qzGameMenuInput, &input);
        EXPECT_EQ(recorder_.activations > before, c.input) << c.flag;
        // Both roots are deleted in each round, because the next one writes new files under the
        // same names.
        DeleteMenuRoot(a);
        DeleteMenuRoot(b);
    }
}

TEST_F(PanelTest, AnOffsetMovesThePointerForItsChildren) {
    auto* offset = LoadOne<qzOffset>(
        "<qzOffset><Pos x=\"100\" y=\"50\"/><qzTestBox><Box w=\"10\" h=\"10\"/>"
        "<Activate Func=\"Record\"/></qzTestBox></qzOffset>");
    ASSERT_NE(offset, nullptr);
    qzDialogStack stack;
    qzGameMenuInputMsg input(&stack);
    input.pointerX = 5.0f;
    input.pointerY = 5.0f;
    // At 5 the pointer lies at 5 - 100 = -95 for the child, outside its box, although (5, 5) would
    // hit if the offset were ignored.
    SendMessageTo(offset, qzMessages::qzGameMenuInput, &input);
    EXPECT_EQ(recorder_.activations, 0);
    input.pointerX = 105.0f;
    input.pointerY = 55.0f;
    // The same message again, now at 105 - 100 = 5 and 55 - 50 = 5, inside the 10 by 10 box.
    SendMessageTo(offset, qzMessages::qzGameMenuInput, &input);
    EXPECT_EQ(recorder_.activations, 1);
    EXPECT_FLOAT_EQ(input.pointerX, 105.0f);  // given back unchanged
}

// The fuzz target's seeds, mutated: loading them and running a frame of messages through
// every element they build neither crashes nor leaks.
TEST_F(PanelTest, MutatedMenusOfEveryKindLoadAndRunAFrameWithoutHarm) {
    namespace fs = std::filesystem;
    const fs::path corpus =
        fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / "menu_file";
    std::vector<std::string> seeds;
    for (const char* name : {"dialog.qzMenu", "lists.qzMenu"}) {
        std::ifstream file(corpus / name);
        std::stringstream text;
        text << file.rdbuf();
        seeds.push_back(text.str());
        // A seed that cannot be opened reads as empty text; without this check the rounds would
        // run on nothing and still pass.
        ASSERT_FALSE(seeds.back().empty()) << name;
    }
    // A fixed start value gives the same mutations in each run, so a failing round can be
    // repeated.
    std::mt19937 random(4321);
    LogCapture quiet;
    for (int round = 0; round < 300; ++round) {
        WriteMenu("M.qzMenu",
                  MutatedText(seeds[static_cast<size_t>(round) % seeds.size()], random));
        // Broken text may give no root at all, and then the round ends with the load. Otherwise
        // each root gets input, update and render in the order of a frame, with a stack of its
        // own.
        for (qzGameMenuItem* root : Load(u"M.qzMenu", false)) {
            qzDialogStack stack{root};
            qzGameMenuInputMsg input(&stack);
            input.pointerX = static_cast<float>(random() % 200);
            input.pointerY = static_cast<float>(random() % 200);
            SendMessageTo(root, qzMessages::qzGameMenuInput, &input);
            qzGameMenuUpdateMsg update(&stack);
            SendMessageTo(root, qzMessages::qzGameMenuUpdate, &update);
            qzGameMenuRenderMsg render(&stack);
            SendMessageTo(root, qzMessages::qzGameMenuRender, &render);
            // The messages may have left the element active, so it is deactivated while its stack
            // still exists, and only then deleted.
            root->Deactivate(&stack);
            DeleteMenuRoot(root);
        }
    }
}

// ---- through host events ----

class PanelInputTest : public ElementInputTest {};

// A 200 x 100 dialog at (100, 100) whose scroll bar runs down its right 10 pixels: "Up" the top
// 10, "Down" the bottom 10.
constexpr const char* kScrolledDialog = R"(<qzDialog>
  <Pos x="100" y="100"/><Size x="200" y="100"/>
  <ScrollBar_Element CoordPercX0="1" CoordX0="-10" CoordPercX1="1" CoordPercY1="1"/>
  <ScrollBar_Element Name="Up" CoordPercX0="1" CoordX0="-10" CoordPercX1="1" CoordY1="10"/>
  <ScrollBar_Element Name="Down" CoordPercX0="1" CoordX0="-10" CoordPercX1="1"
                     CoordPercY0="1" CoordY0="-10" CoordPercY1="1"/>
  <ScrollBar_Scroll Amount="20"/>
  <qzTestBox><Pos x="0" y="500"/><Box w="50" h="20"/><Clicked Func="Record"/></qzTestBox>
</qzDialog>)";

TEST_F(PanelInputTest, StepButtonsTheTrackAndTheWheelMoveTheScrollPositionWithinItsRange) {
    WriteMenu("Main.qzMenu", kScrolledDialog);
    Open(u"Main.qzMenu");
    auto* dialog = static_cast<qzDialog*>(menu_->root);
    qzScrollBar& bar = dialog->scrollBar;
    // The lengths are set by hand after opening, which gives ten units of content for each pixel
    // of the track.
    bar.visibleY = 100.0f;
    bar.contentY = 1000.0f;
    bar.positionY = 300.0f;  // thumb: y 130 to 140
    // Each click starts from where the last one ended. The buttons move by the step of 10 and the
    // track by the amount of 20; at 320 the thumb starts at y 132, so 112 is above it.
    const struct {
        int32_t y;
        float expected;
    } kClicks[] = {
        {105, 290},  // "Up"
        {195, 300},  // "Down"
        {170, 320},  // the track below the thumb: + amount
        {112, 300},  // above it
    };
    for (const auto& c : kClicks) {
        ClickAt(295, c.y);
        EXPECT_FLOAT_EQ(bar.positionY, c.expected) << c.y;
    }
    // Near the end the thumb covers most of "Down": press its last row, below the thumb.
    bar.stepY = 30.0f;
    bar.positionY = 885.0f;  // thumb: 188.5 to 198.5
    // 885 + 30 would be 915, so the position is held at 900. The press at 199 misses the thumb,
    // which would otherwise start a drag.
    ClickAt(295, 199);
    EXPECT_FLOAT_EQ(bar.positionY, 900.0f);  // "Down" stops at the end
    ClickAt(295, 105);
    EXPECT_FLOAT_EQ(bar.positionY, 870.0f);

    // Rolling the wheel back (toward the player) reads as positive: toward the end.
    MoveTo(150, 150);
    // Each notch moves by the amount of 20: 870, 890, then 910 held at 900. Two notches the other
    // way give 860.
    Wheel(-1);
    Wheel(-1);
    EXPECT_FLOAT_EQ(bar.positionY, 900.0f);
    Wheel(1);
    Wheel(1);
    EXPECT_FLOAT_EQ(bar.positionY, 860.0f);
    MoveTo(50, 50);  // outside the panel the wheel does nothing
    Wheel(1);
    EXPECT_FLOAT_EQ(bar.positionY, 860.0f);

    // Content no taller than the view: the wheel leaves the position at 0.
    bar.contentY = 100.0f;
    bar.positionY = 0.0f;
    MoveTo(150, 150);
    Wheel(-1);
    EXPECT_FLOAT_EQ(bar.positionY, 0.0f);
}

TEST_F(PanelInputTest, DraggingTheThumbMovesTheContentByTheThumbsShareOfIt) {
    WriteMenu("Main.qzMenu", kScrolledDialog);
    Open(u"Main.qzMenu");
    qzScrollBar& bar = static_cast<qzDialog*>(menu_->root)->scrollBar;
    bar.visibleY = 100.0f;
    bar.contentY = 1000.0f;
    bar.positionY = 300.0f;
    // The thumb covers y 130 to 140, so the press takes hold of it instead of paging the track.
    MoveTo(295, 135);
    Button(true);
    EXPECT_TRUE(bar.dragging);
    // 50 pixels on a track of 100 are half the content, 500 units, added to the 300 at the press.
    MoveTo(295, 185);  // half the visible length
    EXPECT_FLOAT_EQ(bar.positionY, 800.0f);
    // 265 pixels below the press would ask for 2650 more; the end of the range holds it at 900.
    MoveTo(400, 400);  // dragging goes on outside the bar, and stops at the end
    EXPECT_FLOAT_EQ(bar.positionY, 900.0f);
    Button(false);
    EXPECT_FALSE(bar.dragging);
    // After the release the pointer moves back up past the thumb, and the position must not
    // follow.
    MoveTo(400, 100);
    EXPECT_FLOAT_EQ(bar.positionY, 900.0f);
}

TEST_F(PanelInputTest, ScrolledChildrenTakeThePointerInContentCoordinates) {
    WriteMenu("Main.qzMenu", kScrolledDialog);
    Open(u"Main.qzMenu");
    qzScrollBar& bar = static_cast<qzDialog*>(menu_->root)->scrollBar;
    bar.visibleY = 100.0f;
    bar.contentY = 1000.0f;
    // Unscrolled, the pointer is at (20, 5) in the content, far above the child at y 500.
    ClickAt(120, 105);
    EXPECT_EQ(recorder_.clicks, 0);
    bar.positionY = 500.0f;  // the child at content y 500 now shows at the top
    // The same screen point is now y 5 + 500 = 505 in the content, inside the child's 500 to 520.
    ClickAt(120, 105);
    EXPECT_EQ(recorder_.clicks, 1);
}

TEST_F(PanelInputTest, EscapePopsADialogAndTheDialogBeneathGetsThePointerAgain) {
    WriteMenu("Main.qzMenu",
              "<qzDialog><Size x=\"800\" y=\"600\"/>"
              "<qzTestBox><Pos x=\"10\" y=\"10\"/><Box w=\"50\" h=\"20\"/>"
              "<Clicked Func=\"Record\"/></qzTestBox></qzDialog>");
    // The dialog covers 300 to 400 both ways, so the clicks at (20, 15) fall outside it: neither
    // its own function nor the box beneath may answer while it is open.
    WriteMenu("Options.qzMenu",
              "<qzDialog><Modal/><Pos x=\"300\" y=\"300\"/><Size x=\"100\" y=\"100\"/>"
              "<Clicked Func=\"PopTest\"/><Shortcut Key=\"QZK_ESCAPE\"/></qzDialog>");
    Open(u"Main.qzMenu");
    PushMenuByName(u"Options.qzMenu", &menu_->dialogStack);
    ASSERT_EQ(menu_->dialogStack.size(), 2u);
    ClickAt(20, 15);  // the modal dialog keeps the pointer from the one beneath
    EXPECT_EQ(recorder_.clicks, 0);
    EXPECT_EQ(pop_.pops, 0);

    // The shortcut names no item, so it clicks the dialog itself, whose "Clicked" function pops it
    // off the stack.
    Key(1);
    EXPECT_EQ(pop_.pops, 1);
    ASSERT_EQ(menu_->dialogStack.size(), 1u);
    // The same point as before now reaches the box, since nothing modal lies above it.
    ClickAt(20, 15);
    EXPECT_EQ(recorder_.clicks, 1);
}

TEST_F(PanelInputTest, ShortcutsClickThePanelOnAnyKeyOrOnlyTheFirstEnabledChild) {
    // The shortcut without a key answers to any key and, having no item, clicks the panel. The
    // other three share one key: item 0 is an enabled child and takes it, so item 1 stays
    // unclicked, and item 7 names no child.
    WriteMenu("Main.qzMenu",
              "<qzDialog><Size x=\"800\" y=\"600\"/><Clicked Kind=\"panel\" Func=\"Record\"/>"
              "<Shortcut/>"
              "<Shortcut Key=\"QZK_SPACE\" Item=\"0\"/><Shortcut Key=\"QZK_SPACE\" Item=\"1\"/>"
              "<Shortcut Key=\"QZK_SPACE\" Item=\"7\"/>"
              "<qzTestBox><Clicked Kind=\"first\" Func=\"Record\"/></qzTestBox>"
              "<qzTestBox><Clicked Kind=\"second\" Func=\"Record\"/></qzTestBox></qzDialog>");
    Open(u"Main.qzMenu");
    Key(57);
    // The recorded kinds also fix the order: the panel's shortcut stands first in the file and is
    // clicked first.
    EXPECT_EQ(recorder_.kinds, (std::vector<std::u16string>{u"panel", u"first"}));
}

}  // namespace
