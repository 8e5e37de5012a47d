// Multi-row lists and list boxes: rows from their functions, the selection and its
// announcements, scrolling at the ends, and the pointer and wheel as a player uses them.
#include "tests/menu/element_fixture.h"

namespace {

// The fixture's list_ is the menu function "ListTest". It supplies `count` rows named r0, r1 and
// so on, answers `chosen` as the name to select, and records each announced choice in `changes`
// together with the size of the stack it came with in `stackSizes`.
class ListTest : public ElementInputTest {
protected:
    // Loads a list as the single root of its own menu file, without opening it as a menu. The size
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value; the
    // null return covers the failure.
    qzMultiList* LoadList(const std::string& inner) {
        WriteMenu("L.qzMenu", "<qzMultiList>" + inner + "</qzMultiList>");
        std::vector<qzGameMenuItem*> roots = Load(u"L.qzMenu", false);
        EXPECT_EQ(roots.size(), 1u);
        return roots.empty() ? nullptr : static_cast<qzMultiList*>(roots[0]);
    }
    // The row count and the chosen name have to be set before loading, since the list asks its
    // functions for both while it is being loaded. The list is 40 high and a row 20, so two rows
    // fit.
    qzMultiList* FunctionList(int rows, const char* chosen) {
        list_.count = rows;
        list_.chosen = qzSharedString::FromNarrow(chosen);
        return LoadList(
            "<Size x=\"100\" y=\"40\"/><Items Func=\"ListTest\"/><Ref Func=\"ListTest\"/>");
    }
    // Sends the click straight to the list with one parameter set, "Prev" or "Next", with no
    // pointer involved.
    static void Click(qzGameMenuItem* list, const char16_t* parameter, qzDialogStack* stack) {
        qzMenuClickedMsg click(stack);
        click.parameters.Set(parameter, u"1");
        SendMessageTo(list, qzMessages::qzMenuClicked, &click);
    }
    // An update makes the list ask its items function again and work out its scroll bar, so
    // changes to list_.count take effect here.
    static void Update(qzGameMenuItem* element, qzDialogStack* stack) {
        qzGameMenuUpdateMsg update(stack);
        SendMessageTo(element, qzMessages::qzGameMenuUpdate, &update);
    }
};

TEST_F(ListTest, InitBuildsTheRowsAndSelectsTheOneTheFunctionNames) {
    qzMultiList* list = FunctionList(3, "R1");  // names compare without case
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Rows().size(), 3u);
    EXPECT_EQ(list->selected, list->Rows()[1]);
    EXPECT_EQ(list_.changes, (std::vector<std::u16string>{u"r1"}));
    EXPECT_EQ(list_.stackSizes, (std::vector<int>{0}));  // announced with an empty stack
    list->Refresh();
    EXPECT_EQ(list_.changes.size(), 1u);  // already selected: not announced again
    EXPECT_EQ(list->GetSelectedIndex(), 1);

    // A function that answers no name selects the first row without one.
    list_.answers = false;
    qzMultiList* declared = LoadList(
        "<Ref Func=\"ListTest\"/><qzTestBox><Ref IntName=\"a\"/></qzTestBox><qzTestBox/>"
        "<qzTestBox/>");
    ASSERT_EQ(declared->Rows().size(), 3u);
    EXPECT_EQ(declared->selected, declared->Rows()[1]);
}

TEST_F(ListTest, SelectRelativeStepsWrapsAndStopsAtTheEnds) {
    const struct {
        const char* start;
        int direction;
        bool wrap;
        int expected;
    } kCases[] = {
        {"r4", 1, true, 0},  {"r0", -1, true, 4}, {"r4", 1, false, 4},   {"r0", -1, false, 0},
        {"r2", 1, false, 3}, {"r2", -1, true, 1}, {"none", 1, false, 1},  // nothing selected counts
                                                                          // as the first row
    };
    for (const auto& c : kCases) {
        qzMultiList* list = FunctionList(5, c.start);
        // Loading may already have announced a selection; clearing the record leaves just what the
        // step announces.
        list_.changes.clear();
        qzDialogStack stack{list};
        list->SelectRelative(&stack, c.direction, c.wrap);
        // One announcement is expected even where the step stops at an end and the selection stays
        // the same, as for "r4" forwards without wrapping.
        ASSERT_EQ(list_.changes.size(), 1u) << c.start << " " << c.direction;
        // With five rows, wrapping takes r4 forwards to 0 and r0 backwards to 4. For "none" no row
        // matches, so the step starts at row 0 and arrives at 1.
        EXPECT_EQ(list->selected, list->Rows()[static_cast<size_t>(c.expected)])
            << c.start << " " << c.direction << " " << c.wrap;
        EXPECT_EQ(list_.stackSizes.back(), 1);
        DeleteMenuRoot(list);
    }
    // Without rows nothing is chosen and nothing divides by the row count.
    qzMultiList* empty = FunctionList(0, "r0");
    list_.changes.clear();
    empty->SelectRelative(nullptr, 1, true);
    empty->SelectRelative(nullptr, -1, true);
    EXPECT_TRUE(list_.changes.empty());
    EXPECT_EQ(empty->selected, nullptr);
    // Index 0 is also the answer when nothing is selected, so `selected` is what tells an empty
    // choice from the first row.
    EXPECT_EQ(empty->GetSelectedIndex(), 0);
}

TEST_F(ListTest, PrevAndNextClicksStopAtTheEndsWithoutAnnouncing) {
    qzMultiList* list = FunctionList(3, "r0");
    qzDialogStack stack;
    list_.changes.clear();
    // Unlike SelectRelative, a "Prev" click at the first row or a "Next" click at the last one
    // announces nothing. The four clicks after this one give r1, r2, nothing and r1.
    Click(list, u"Prev", &stack);
    EXPECT_TRUE(list_.changes.empty());
    Click(list, u"Next", &stack);
    Click(list, u"Next", &stack);
    Click(list, u"Next", &stack);
    Click(list, u"Prev", &stack);
    EXPECT_EQ(list_.changes, (std::vector<std::u16string>{u"r1", u"r2", u"r1"}));
    list->ClearSelection();
    Click(list, u"Next", &stack);
    // Without a selection "Next" chooses row 0 itself, where SelectRelative would count from row 0
    // and choose row 1.
    EXPECT_EQ(list_.changes.back(), u"r0");
}

TEST_F(ListTest, ARowDeletedByTheItemsFunctionIsNoLongerSelected) {
    qzMultiList* list = FunctionList(3, "r2");
    ASSERT_EQ(list->selected, list->Rows()[2]);
    list_.count = 1;  // the next request deletes rows 1 and 2
    qzDialogStack stack;
    Update(list, &stack);
    // The items function deletes rows by itself, so the list must drop its pointer to the selected
    // row as part of the update; later clicks work from that pointer.
    EXPECT_EQ(list->selected, nullptr);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    Click(list, u"Prev", &stack);  // would read the deleted row
    Click(list, u"Next", &stack);
    EXPECT_EQ(list->selected, list->Rows()[0]);
}

TEST_F(ListTest, TheScrollBarShowsWhileTheRowsAreTallerThanTheList) {
    qzMultiList* list = FunctionList(3, "r0");
    qzDialogStack stack;
    Update(list, &stack);
    qzScrollBar& bar = list->panel.scrollBar;
    EXPECT_EQ(list->panel.scrollBarShown, 1);
    // The list shows 40 of the 60 that three rows of 20 take, so the bar appears.
    EXPECT_FLOAT_EQ(bar.visibleY, 40.0f);
    EXPECT_FLOAT_EQ(bar.contentY, 60.0f);
    // The position is given as a share of the way: 1 is the end, at 60 - 40 = 20.
    bar.SetPosition(1.0f);
    EXPECT_FLOAT_EQ(bar.positionY, 20.0f);
    // Two rows are exactly as high as the list. That counts as fitting, so the bar is hidden and
    // the offset goes back to 0.
    list_.count = 2;
    Update(list, &stack);
    EXPECT_EQ(list->panel.scrollBarShown, 0);
    EXPECT_FLOAT_EQ(bar.positionY, 0.0f);
}

TEST_F(ListTest, ScrollTowardsJumpsOrCoversItsShareOfTheRemainingOffset) {
    // The test looks at the bar's position alone, so the list needs no rows.
    qzMultiList* list = FunctionList(0, "");
    qzScrollBar& bar = list->panel.scrollBar;
    list->ScrollTowards({0, 10}, {0, 100}, u"Linear", 0.25f, 0, 1000);
    // "Linear" goes to base plus offset at once, 10 + 100, whatever share is passed.
    EXPECT_FLOAT_EQ(bar.positionY, 110.0f);
    bar.positionY = 0.0f;
    list->ScrollTowardsFromOrigin({0, 100}, u"lerp", 0.25f, 0, 1000);
    // A quarter of the way from 0 to 100. The mode name is given in small letters here and works
    // the same.
    EXPECT_NEAR(bar.positionY, 25.0f, 0.01f);
    list->ScrollTowardsFromOrigin({0, 100}, u"Lerp", 0.25f, 0, 1000);
    // A quarter of what remains: 25 + 0.25 * 75.
    EXPECT_NEAR(bar.positionY, 43.75f, 0.01f);
    list->ScrollTowardsFromOrigin({0, 100}, u"Lerp", 0.25f, 0, 5);  // at most 5 per call
    EXPECT_NEAR(bar.positionY, 48.75f, 0.01f);
    list->ScrollTowards({0, 30}, {0, 100}, u"Lerp", 0.0f, 0, 5);  // follows the base at once
    // The base has moved from 0 to 30 and the position moves with it in full, 48.75 + 30. The
    // limit of 5 holds back the offset alone, and a share of 0 leaves the offset as it was.
    EXPECT_NEAR(bar.positionY, 78.75f, 0.01f);
    list->ScrollTowards({0, 30}, {0, 0}, u"Lerp", 0.5f, 0, 1000);
    // Without the base the offset is 48.75; half the way to 0 leaves 24.375, and the base of 30 is
    // added again.
    EXPECT_NEAR(bar.positionY, 54.375f, 0.01f);
}

TEST_F(ListTest, IndexOfPointerFindsTheFirstEqualEntry) {
    // Both values are equal on purpose: the search has to compare addresses, not what they point
    // to.
    int a = 0;
    int b = 0;
    std::vector<int*> pointers{&a, &b, &a};
    EXPECT_EQ(IndexOfPointer(pointers, &a), 0);
    EXPECT_EQ(IndexOfPointer(pointers, &b), 1);
    EXPECT_EQ(IndexOfPointer(pointers, nullptr), -1);
}

TEST_F(ListTest, AListReadsItsItemsPrevNextAndUpdateAndGivesTheRestToItsPanel) {
    list_.count = 1;  // the items function keeps the declared row
    qzMultiList* list = LoadList(
        "<Items Func=\"ListTest\" LimitedUpdate=\"1\" Sort=\"up\"/><Prev x=\"1\" y=\"2\"/>"
        "<Next x=\"3\" y=\"4\"/><Update Func=\"Record\"/><Pos x=\"5\"/><Size x=\"7\" y=\"8\"/>"
        "<ScrollBar_Scroll Amount=\"3\"/><qzPanel/>");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->limitedUpdate, 1);
    EXPECT_EQ(list->itemsBinding.parameters.Get(u"Sort").Text().View(), u"up");
    // 1 + 2 + 3 + 4, so one sum covers the four button offsets.
    EXPECT_EQ(list->prevX + list->prevY + list->nextX + list->nextY, 10);
    // "Update" stays with the list itself. Position, size and the "ScrollBar_" attributes are
    // handed on to its panel and are read back from there.
    EXPECT_EQ(list->updateBindings.size(), 1u);
    EXPECT_TRUE(list->panel.updateBindings.empty());
    EXPECT_FLOAT_EQ(list->GetRect().x0, 5.0f);
    EXPECT_FLOAT_EQ(list->GetRect().y1, 8.0f);
    EXPECT_FLOAT_EQ(list->panel.scrollBar.amount, 3.0f);
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Rows()[0]->GetTypeId(), qzPanel::kTypeId);
}

TEST_F(ListTest, ClickingARowSelectsItAndAnnouncesItWithTheStack) {
    list_.count = 3;
    WriteMenu("Main.qzMenu",
              "<qzDialog><Size x=\"800\" y=\"600\"/><qzMultiList><Pos x=\"100\" y=\"100\"/>"
              "<Size x=\"100\" y=\"60\"/><Items Func=\"ListTest\"/><Ref Func=\"ListTest\"/>"
              "</qzMultiList></qzDialog>");
    Open(u"Main.qzMenu");
    auto* list = static_cast<qzMultiList*>(static_cast<qzDialog*>(menu_->root)->children[0]);
    ASSERT_EQ(list->Rows().size(), 3u);
    // The list starts at y 100 and its rows are 20 high, so y 125 is in row 1.
    ClickAt(150, 125);
    EXPECT_EQ(list->selected, list->Rows()[1]);
    EXPECT_EQ(list_.changes.back(), u"r1");
    EXPECT_EQ(list_.stackSizes.back(), 1);
    ClickAt(150, 125);  // again: announced again
    // Both clicks on the same row were announced, and opening the menu had announced nothing.
    EXPECT_EQ(list_.changes.size(), 2u);
    ClickAt(150, 175);  // below the list
    EXPECT_EQ(list_.changes.size(), 2u);
}

// ---- list box ----

// A dialog with a box at (100, 100), 100 x 20, whose drop-down opens below it with three rows
// 20 high; `extra` goes inside the list box.
std::string ListBoxMenu(const std::string& extra) {
    // The rows' positions count from the drop-down's corner at y 120, so r0, r1 and r2 start at
    // 120, 140 and 160 on the screen. `extra` comes after the default attributes, so a second
    // "Items_Size" in it replaces the first. The dialog's "Update" lets a test count how often the
    // dialog is updated.
    return "<qzDialog><Size x=\"800\" y=\"600\"/><Update Func=\"Record\"/>"
           "<qzListBox><Pos x=\"100\" y=\"100\"/><Size x=\"100\" y=\"20\"/>"
           "<Ref Func=\"ListTest\" IntName=\"Box\"/>"
           "<Items_Pos x=\"100\" y=\"120\"/><Items_Size x=\"100\" y=\"200\"/>" +
           extra +
           "<qzTestBox><Ref IntName=\"r0\"/><Box w=\"100\" h=\"20\"/></qzTestBox>"
           "<qzTestBox><Pos y=\"20\"/><Ref IntName=\"r1\"/><Box w=\"100\" h=\"20\"/></qzTestBox>"
           "<qzTestBox><Pos y=\"40\"/><Ref IntName=\"r2\"/><Box w=\"100\" h=\"20\"/></qzTestBox>"
           "</qzListBox></qzDialog>";
}

class ListBoxTest : public ListTest {
protected:
    qzListBox* OpenBox(const std::string& extra = "") {
        WriteMenu("Main.qzMenu", ListBoxMenu(extra));
        Open(u"Main.qzMenu");
        return static_cast<qzListBox*>(static_cast<qzDialog*>(menu_->root)->children[0]);
    }
    // An open list box puts itself on top of the dialog stack, so the top entry tells whether it
    // is open.
    bool IsOpen(qzListBox* box) { return Top() == box; }
};

TEST_F(ListBoxTest, ChoosingARowAnnouncesItAndClosesAndThePressOutsideClosesWithoutAChoice) {
    qzListBox* box = OpenBox();
    ASSERT_EQ(box->Rows().size(), 3u);
    // The rows belong to the drop-down; the closed box has none as children.
    EXPECT_TRUE(box->box.children.empty());
    ClickAt(150, 110);
    ASSERT_TRUE(IsOpen(box));
    const int updates = recorder_.updates;
    Frame();
    EXPECT_GT(recorder_.updates, updates);  // the dialog beneath keeps being updated
    ClickAt(150, 145);
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(list_.changes, (std::vector<std::u16string>{u"r1"}));
    // The choice is announced while the list box is still on the stack above the dialog, hence two
    // entries; it closes after that.
    EXPECT_EQ(list_.stackSizes, (std::vector<int>{2}));
    EXPECT_EQ(box->GetSelectedItem(), box->Rows()[1]);

    ClickAt(150, 110);
    ASSERT_TRUE(IsOpen(box));
    ClickAt(500, 500);
    EXPECT_FALSE(IsOpen(box));
    EXPECT_EQ(menu_->dialogStack.size(), 1u);  // only the list left the stack
    EXPECT_EQ(list_.changes.size(), 1u);

    ClickAt(150, 110);
    ClickAt(150, 145);  // the chosen row: closes, nothing announced
    EXPECT_FALSE(IsOpen(box));
    // Choosing the row that is already selected closes the drop-down in silence, unlike a plain
    // list, which announces such a click again.
    EXPECT_EQ(list_.changes.size(), 1u);
}

TEST_F(ListBoxTest, TheWheelOverTheClosedBoxStepsTheChoiceAndStopsAtTheEnds) {
    qzListBox* box = OpenBox();
    MoveTo(150, 110);
    Wheel(1);  // nothing chosen: either way chooses the first row
    EXPECT_EQ(list_.changes, (std::vector<std::u16string>{u"r0"}));
    // Rolling back (toward the player) reads as positive: the next row.
    Wheel(-1);
    Wheel(-1);
    Wheel(-1);  // the last row again: no change
    // Three steps forward give two changes, because the last one is already at the end.
    EXPECT_EQ(list_.changes, (std::vector<std::u16string>{u"r0", u"r1", u"r2"}));
    Wheel(1);
    EXPECT_EQ(list_.changes.back(), u"r1");
    MoveTo(150, 300);  // outside the box
    Wheel(-1);
    // r0, r1, r2 and r1 again; the wheel outside the box added nothing.
    EXPECT_EQ(list_.changes.size(), 4u);
    EXPECT_FALSE(IsOpen(box));
}

TEST_F(ListBoxTest, ADisabledBoxNeitherOpensNorTakesTheWheel) {
    // "Record" answers whether the box is enabled, so the answer is set before the menu opens.
    recorder_.answer = 0;
    qzListBox* box = OpenBox("<Enabled Func=\"Record\"/>");
    ClickAt(150, 110);
    EXPECT_FALSE(IsOpen(box));
    // The pointer still rests on the box after the click, so the wheel does reach it and is turned
    // down for being disabled.
    Wheel(1);
    EXPECT_TRUE(list_.changes.empty());
}

TEST_F(ListBoxTest, RowsTallerThanTheDropDownShowItsScrollBarWithAStepOfTwenty) {
    // Lowers the drop-down from 200 to 50, less than the 60 its three rows need.
    qzListBox* box = OpenBox("<Items_Size x=\"100\" y=\"50\"/>");
    Frame();
    qzScrollBar& bar = box->dropDown.scrollBar;
    EXPECT_EQ(box->dropDown.scrollBarShown, 1);
    EXPECT_FLOAT_EQ(bar.visibleY, 50.0f);
    EXPECT_FLOAT_EQ(bar.contentY, 60.0f);
    EXPECT_FLOAT_EQ(bar.stepY, 20.0f);
    // The far end of the way, 60 - 50, so the offset has to be corrected once the rows fit.
    bar.positionY = 10.0f;
    // The row list holds plain pointers: deleting the row and taking its entry out belong
    // together, or the next frame would use a deleted row. The remaining 40 fit into 50.
    delete box->Rows().back();
    box->Rows().pop_back();
    Frame();
    EXPECT_EQ(box->dropDown.scrollBarShown, 0);
    EXPECT_FLOAT_EQ(bar.positionY, 0.0f);
}

TEST_F(ListBoxTest, AListBoxReadsItsAttributesAndMovesItsRowsIntoTheDropDown) {
    WriteMenu("B.qzMenu",
              "<qzListBox><Ref IntName=\"Res\"/><TextOffset x=\"3\" y=\"4\"/>"
              "<Font Name=\"Small\"/><Items Func=\"ListTest\" A=\"1\"/><Items B=\"2\"/>"
              "<Items_qzTestBox/><Items_Offset y=\"6\"/><qzTestBox/><qzTestBox/></qzListBox>");
    auto* box = static_cast<qzListBox*>(Load(u"B.qzMenu")[0]);
    EXPECT_FLOAT_EQ(box->textOffsetX + box->textOffsetY, 7.0f);
    EXPECT_EQ(box->fontName.View(), u"Small");
    // The function of the first "Items" survives the second one, which adds a parameter and names
    // no function.
    EXPECT_TRUE(box->itemsBinding.Resolve() == &list_);
    EXPECT_TRUE(box->itemsBinding.parameters.Contains(u"A"));
    EXPECT_TRUE(box->itemsBinding.parameters.Contains(u"B"));  // several "Items" add up
    // "Items_" in front of an attribute passes it on to the drop-down.
    EXPECT_FLOAT_EQ(box->dropDown.insetY0, 6.0f);
    EXPECT_EQ(box->Rows().size(), 2u);
    // A child element written with "Items_" goes to the closed box, while the two without it
    // became rows.
    EXPECT_EQ(box->box.children.size(), 1u);
    EXPECT_EQ(box->internalName.View(), u"Res");
    EXPECT_EQ(box->dropDown.autoSizeY, 1);
    // Each row's click reaches the list box first.
    auto* row = static_cast<qzButton*>(box->Rows()[0]);
    ASSERT_FALSE(row->clickBindings.empty());
    // A row's first click binding leads back to the list box, which is how it learns which row was
    // chosen.
    EXPECT_EQ(row->clickBindings[0].function, box);
}

}  // namespace
