/*
 * Runs the menu editor on the demo's race menu and checks what its lists show and how they follow
 * the selected element. A test opens the editor, runs a frame so that the lists fill, clicks rows
 * at their screen position and reads back row texts, colours and links. The editor and the
 * selected element are global pointers: closing the editor clears both, while a test that selects
 * an element of its own has to clear that pointer itself. Menu files are read when the editor is
 * made, so they must be written before that.
 */
#include "menu/editor/menu_editor.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "menu/editor/editor_functions.h"
#include "menu/editor/menu_editor_command.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "tests/menu/menu_events_fixture.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Goes from the test data folder two levels up to the demo's own menus. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadDemoMenu(const std::string& name) {
    std::ifstream file(fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Menu" / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Remembers the modes it is asked for and takes them as its screen size.
class ModeRecordingVideo final : public StubVideo {
public:
    void SetVideoMode(qzWindow*, qzSize size, int32_t) override {
        // The list keeps the order of the requests, so its last entry is the mode in force. Taking
        // over the size lets a later reader of the screen size see the mode just set.
        modes.push_back(size);
        screenWidth = size.width;
        screenHeight = size.height;
    }

    std::vector<qzSize> modes;
};

class SessionEntities final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// The demo's editor menus and race menu in a fresh data folder, an input system fed by host
// events, and an editor driven as a session drives it: input step, update.
class MenuEditorTest : public HostEventsTest<MenuTest> {
protected:
    void SetUp() override {
        HostEventsTest::SetUp();
        video_.screenWidth = 1024;
        video_.screenHeight = 768;
        // Replaces the video device given by the base fixture with the recording one. The input
        // system has to exist by now, so this comes after the base SetUp.
        g_Engine.Attach(&video_, nullptr, input_.get());
        for (const char* name :
             {"Editor/Editor.qzMenu", "Editor/MenuEditorTree_Element.qzMenu",
              "Editor/MenuEditorBinding.qzMenu", "Editor/MenuEditorFunction.qzMenu",
              "Editor/qzDialog.qzMenu", "Editor/qzPanel.qzMenu", "Editor/qzTextButton.qzMenu",
              "Race.qzMenu"}) {
            // Keeps the relative name, so a test can write its own version over one of these
            // before it calls Open.
            WriteMenu(name, ReadDemoMenu(name));
        }
    }
    void TearDown() override {
        // The editor goes first, while the engine, input system and video device it works with are
        // still in place.
        editor_.reset();
        HostEventsTest::TearDown();
    }

    void Open() { editor_ = std::make_unique<qzMenuEditor>(); }
    // The clock moves first, then the input system takes in the host events, and the editor gets
    // its input step before its update, so the update already sees what a click changed. Both
    // messages carry a pointer to a local time that lives until the end of the frame.
    void Frame() override {
        now_ += clockStep_;
        input_->Update(kFrameTime);
        float frameTime = kFrameTime;
        SendMessageTo(editor_.get(), qzMessages::qzUserInput, &frameTime, 0);
        SendMessageTo(editor_.get(), qzMessages::qzUpdate, &frameTime, 0);
    }

    // The editor menu's lists, in the order the file writes them: tree, property sheet, click
    // bindings, enabled bindings, functions.
    qzMultiList* List(size_t index) {
        // Looks at the direct children of the root and at their exact type, so a list nested
        // deeper is not counted. The index is the place among the lists, not among the children;
        // one past the last gives null. The root is cast unchecked and must be a panel or derived
        // from it.
        std::vector<qzMultiList*> lists;
        for (qzGameMenuItem* child : static_cast<qzPanel*>(editor_->editorMenu->root)->children) {
            if (child->GetTypeId() == qzMultiList::kTypeId) {
                lists.push_back(static_cast<qzMultiList*>(child));
            }
        }
        return index < lists.size() ? lists[index] : nullptr;
    }
    static std::u16string RowText(qzGameMenuItem* row, size_t child) {
        // Tree and function rows carry their text in child 0, binding rows in child 1. The row
        // must be a panel with a text button at that place; an index beyond its children throws.
        auto* text = static_cast<qzTextButton*>(static_cast<qzPanel*>(row)->children.at(child));
        return std::u16string(text->request.text.View());
    }
    std::vector<std::u16string> TreeLines() {
        std::vector<std::u16string> lines;
        for (qzGameMenuItem* row : List(0)->Rows()) {
            lines.push_back(RowText(row, 0));
        }
        return lines;
    }
    // Clicks the middle of a row of a list of the editor menu.
    void ClickRow(qzMultiList* list, size_t row) {
        // Row rectangles are relative to the list, so the list's corner is added to the row's
        // middle. With a list starting at x 10 and a row from 0 to 200 the click goes to x 110.
        const qzFloatRect listRect = list->GetRect();
        const qzFloatRect rowRect = list->Rows().at(row)->GetRect();
        ClickAt(static_cast<int32_t>(listRect.x0 + (rowRect.x0 + rowRect.x1) / 2),
                static_cast<int32_t>(listRect.y0 + (rowRect.y0 + rowRect.y1) / 2));
    }
    // The colour the tree function gives a row.
    static qzColour TreeColour(qzGameMenuItem* row) {
        qzMenuColorMsg colour;
        SendMessageTo(row, qzMessages::qzMenuColor, &colour);
        return colour.colour;
    }

    // Declared before the editor, so it is destroyed after it.
    ModeRecordingVideo video_;
    std::unique_ptr<qzMenuEditor> editor_;
};

TEST_F(MenuEditorTest, TheTreeListsTheRaceMenuAsIndentedLinesEighteenPixelsApart) {
    Open();
    ASSERT_EQ(g_CurrentMenuEditor, editor_.get());
    Frame();
    // An element with children takes two lines, an opening and a closing one, and one without
    // takes a single line. The 14 elements, four of them containers, thus give 18 rows. The other
    // tests pick rows by these places: 2 and 5 are the first panel, 13 is the second.
    const std::vector<std::u16string> expected = {
        u"<qzDialog>",         u"  <qzTextButton>",   u"  <qzPanel>",        u"    <qzTextButton>",
        u"    <qzTextButton>", u"  </qzPanel>",       u"  <qzTextButton>",   u"  <qzMultiList>",
        u"    <qzTextButton>", u"    <qzTextButton>", u"  </qzMultiList>",   u"  <qzTextButton>",
        u"  <qzSlider>",       u"  <qzPanel>",        u"    <qzTextButton>", u"  </qzPanel>",
        u"  <qzImageButton>",  u"</qzDialog>"};
    EXPECT_EQ(TreeLines(), expected);
    const std::vector<qzGameMenuItem*>& rows = List(0)->Rows();
    EXPECT_FLOAT_EQ(static_cast<qzButton*>(rows[3])->y - static_cast<qzButton*>(rows[2])->y, 18.0f);
    // Both lines of a container stand for it.
    EXPECT_EQ(rows[2]->editorLink, rows[5]->editorLink);
    EXPECT_EQ(rows[0]->editorLink, editor_->inspectedMenu->root);
    // A second update keeps the rows.
    Frame();
    EXPECT_EQ(List(0)->Rows().size(), expected.size());
}

TEST_F(MenuEditorTest, RowsBeyondTheTreeAreDroppedFromTheEnd) {
    // The tree has one line for this menu while the list is written with three rows, so the second
    // and third have to go.
    WriteMenu("Race.qzMenu", "<qzTextButton><Text Key=\"alone\"/></qzTextButton>");
    WriteMenu("Editor/Editor.qzMenu",
              "<qzDialog><Size x=\"1250\" y=\"600\"/><qzMultiList><Size x=\"400\" y=\"300\"/>"
              "<Items Func=\"qzMenuEditorTree\"/>"
              "<qzTextButton><Text Key=\"first\"/></qzTextButton>"
              "<qzTextButton><Text Key=\"second\"/></qzTextButton>"
              "<qzTextButton><Text Key=\"third\"/></qzTextButton>"
              "</qzMultiList></qzDialog>");
    Open();
    Frame();
    // The written rows take the tree's one line, but no text: they are no template rows.
    ASSERT_EQ(List(0)->Rows().size(), 1u);
    auto* kept = static_cast<qzTextButton*>(List(0)->Rows()[0]);
    EXPECT_EQ(std::u16string(kept->request.text.View()), u"first");
    EXPECT_EQ(kept->editorLink, editor_->inspectedMenu->root);
}

TEST_F(MenuEditorTest, ClickingALineSelectsItsElementAndColoursBothLinesOfAContainer) {
    Open();
    Frame();
    qzMultiList* tree = List(0);
    ASSERT_NE(tree, nullptr);
    ClickRow(tree, 5);  // the first panel's closing line
    ASSERT_NE(g_SelectedMenuElement, nullptr);
    EXPECT_EQ(g_SelectedMenuElement->GetTypeId(), qzPanel::kTypeId);
    EXPECT_EQ(g_SelectedMenuElement, tree->Rows()[2]->editorLink);
    // "0.62,0.3,0.08,1" on the selected element's two lines only.
    const qzColour selected{0.62f, 0.3f, 0.08f, 1.0f};
    for (size_t row : {2u, 5u}) {
        const qzColour colour = TreeColour(tree->Rows()[row]);
        EXPECT_FLOAT_EQ(colour.r, selected.r) << row;
        EXPECT_FLOAT_EQ(colour.b, selected.b) << row;
    }
    // Row 3 lies between the panel's two lines and belongs to a child of it, which does not take
    // the colour.
    EXPECT_NE(TreeColour(tree->Rows()[3]).r, selected.r);
    // A text element is selected as well; only its own line takes the colour.
    ClickRow(tree, 3);
    EXPECT_EQ(g_SelectedMenuElement->GetTypeId(), qzTextButton::kTypeId);
    EXPECT_FLOAT_EQ(TreeColour(tree->Rows()[3]).r, selected.r);
    EXPECT_NE(TreeColour(tree->Rows()[2]).r, selected.r);
}

TEST_F(MenuEditorTest, SelectedColourWithThreeNumbersKeepsTheAlpha) {
    qzMenuEditorTree tree;
    qzTextButton row;
    qzTextButton element;
    // The row counts as selected because its link is the selected element. The message goes
    // straight to the function with the row named in it, so neither a list nor an open editor is
    // needed.
    row.editorLink = &element;
    g_CurrentMenuEditor = nullptr;
    g_SelectedMenuElement = &element;
    qzMenuColorMsg colour;
    colour.item = &row;
    colour.colour = {1.0f, 1.0f, 1.0f, 0.25f};
    colour.parameters.Set(u"SelectedColor", u"0.5,0,1");
    SendMessageTo(&tree, qzMessages::qzMenuColor, &colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.colour.g, 0.0f);
    EXPECT_FLOAT_EQ(colour.colour.a, 0.25f);
    // The element is a local object, so the global pointer must not outlive it.
    g_SelectedMenuElement = nullptr;
}

TEST_F(MenuEditorTest, TheWindowGrowsToTheEditorAndGoesBackWhenItCloses) {
    // A known width to start from: the inspected menu has to take it, the editor raises it to
    // 1250, and closing has to bring 800 back.
    g_Variables.Set(u"VirtualRTx", u"800");
    Open();
    ASSERT_FALSE(video_.modes.empty());
    EXPECT_EQ(video_.modes.back().width, 1250);
    EXPECT_EQ(video_.modes.back().height, 600);
    EXPECT_EQ(editor_->editorMenu->virtualWidth, 1250);
    EXPECT_EQ(g_Variables.Get(u"VirtualRTx").GetInt(0), 1250);
    // The inspected menu keeps its own size.
    EXPECT_EQ(editor_->inspectedMenu->virtualWidth, 800);
    editor_.reset();
    EXPECT_EQ(video_.modes.back().width, 1024);
    EXPECT_EQ(video_.modes.back().height, 768);
    EXPECT_EQ(g_Variables.Get(u"VirtualRTx").GetInt(0), 800);
}

TEST_F(MenuEditorTest, ClosingTheEditorClearsTheSelectionAndTakesItsMenus) {
    Open();
    Frame();
    ClickRow(List(0), 2);
    ASSERT_NE(g_SelectedMenuElement, nullptr);
    // Counted while the editor is open; the two that go with it are its own menu and the inspected
    // one.
    const size_t menusWithEditor = LiveMenus().size();
    editor_.reset();
    EXPECT_EQ(g_CurrentMenuEditor, nullptr);
    EXPECT_EQ(g_SelectedMenuElement, nullptr);
    EXPECT_EQ(LiveMenus().size(), menusWithEditor - 2);
    // The leak check of the sanitizer build sees the rest: nothing of either menu stays.
}

TEST_F(MenuEditorTest, ThePropertySheetFollowsTheSelectedKind) {
    Open();
    Frame();
    qzMultiList* tree = List(0);
    qzMultiList* sheet = List(1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->Rows().empty());  // nothing selected
    ClickRow(tree, 2);                   // a panel
    ASSERT_EQ(sheet->Rows().size(), 1u);
    qzGameMenuItem* panelSheet = sheet->Rows()[0];
    EXPECT_EQ(std::u16string(panelSheet->internalName.View()), u"qzPanel");
    ClickRow(tree, 13);  // another panel: the same sheet stays
    ASSERT_EQ(sheet->Rows().size(), 1u);
    // The same address shows that the sheet was kept and not built again, since the selected kind
    // did not change.
    EXPECT_EQ(sheet->Rows()[0], panelSheet);
    ClickRow(tree, 1);  // a text element
    ASSERT_EQ(sheet->Rows().size(), 1u);
    EXPECT_EQ(std::u16string(sheet->Rows()[0]->internalName.View()), u"qzTextButton");
}

TEST_F(MenuEditorTest, TheBindingListsShowTheSelectedElementsBindingsAndRememberTheFirstChoice) {
    Open();
    Frame();
    qzMultiList* clicked = List(2);
    qzMultiList* enabled = List(3);
    EXPECT_TRUE(clicked->Rows().empty());  // nothing selected
    EXPECT_TRUE(enabled->Rows().empty());
    ClickRow(List(0), 13);  // the start button: one click and two enabled bindings
    ASSERT_EQ(clicked->Rows().size(), 1u);
    // Every parameter as name="value", in the list's own order.
    EXPECT_NE(RowText(clicked->Rows()[0], 1).find(u"Command=\"POPMENU\" "), std::u16string::npos);
    ASSERT_EQ(enabled->Rows().size(), 2u);
    EXPECT_EQ(std::u16string(enabled->Rows()[0]->internalName.View()), u"0");
    EXPECT_EQ(std::u16string(enabled->Rows()[1]->internalName.View()), u"1");
    EXPECT_NE(RowText(enabled->Rows()[1], 1).find(u"Name=\"CarChosen\" "), std::u16string::npos);
    // The first choice in a list stays; another element's selection forgets it.
    ClickRow(enabled, 1);
    EXPECT_EQ(ChosenBindingRow(u"qzMenuEnabled"), 1);
    // A second choice in the same list is ignored, so row 1 stays chosen and keeps the selected
    // colour checked below.
    ClickRow(enabled, 0);
    EXPECT_EQ(ChosenBindingRow(u"qzMenuEnabled"), 1);
    qzMenuColorMsg colour;
    SendMessageTo(enabled->Rows()[1], qzMessages::qzMenuColor, &colour);
    EXPECT_FLOAT_EQ(colour.colour.r, 0.62f);
    // Selecting another element and coming back forgets the choice: the index is -1 until a row is
    // clicked, and then row 0 can be taken.
    ClickRow(List(0), 2);
    Frame();
    ClickRow(List(0), 13);
    EXPECT_EQ(ChosenBindingRow(u"qzMenuEnabled"), -1);
    ClickRow(enabled, 0);
    EXPECT_EQ(ChosenBindingRow(u"qzMenuEnabled"), 0);
    // Elements that take no clicks have no click bindings to show.
    ClickRow(List(0), 0);
    EXPECT_TRUE(clicked->Rows().empty());
}

TEST_F(MenuEditorTest, TheFunctionListNamesTheRegisteredFunctionsThatAnswerAClick) {
    Open();
    Frame();
    std::vector<std::u16string> names;
    for (qzGameMenuItem* row : List(4)->Rows()) {
        names.emplace_back(row->internalName.View());
        EXPECT_EQ(RowText(row, 0), names.back());
    }
    // The recorder answers clicks and is listed. The tree function fills lists and colours rows
    // but answers no click, so it must be missing.
    EXPECT_NE(std::find(names.begin(), names.end(), u"qzTestRecorder"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"qzMenuEditorTree"), names.end());
}

TEST_F(MenuEditorTest, TextTypedIntoAValueFieldChangesNothing) {
    qzMenuEditorValue value;
    EXPECT_TRUE(value.IsKindOf(qzTextField::kTypeId));
    qzMenuTextMsg request;
    request.text = u"own";
    SendMessageTo(&value, qzMessages::qzMenuText, &request);
    EXPECT_EQ(std::u16string(request.text.View()), u"own");  // not editing: the element's own
    qzTextChangedMsg changed;
    changed.text = u"999";
    // Nothing is selected here, so the message has no element to act on; the test is that it can
    // be sent.
    SendMessageTo(&value, qzMessages::qzTextChanged, &changed);
}

TEST_F(MenuEditorTest, AValueFieldShowsTheChosenElementsPropertyNamedByItsKey) {
    qzTextButton chosen;
    chosen.x = 12.0f;
    chosen.y = 34.0f;
    chosen.SetText(u"Start");
    chosen.fontName = u"SmallFont";
    g_SelectedMenuElement = &chosen;
    qzMenuEditorValue value;
    // A key in angle brackets asks for that property of the chosen element, so <Pos> turns x 12
    // and y 34 into "12, 34". A property that cannot be read back shows a dash, and a key without
    // brackets leaves the text as it came.
    const struct {
        const char16_t* key;
        const char16_t* shown;
    } kCases[] = {
        {u"<Pos>", u"12, 34"},     {u"<Text>", u"Start"},
        {u"<Font>", u"SmallFont"}, {u"<Range>", u"-"},  // not read back
        {u"Pos", u"own"},  // not a sheet's field: the element's own text
    };
    for (const auto& c : kCases) {
        qzMenuTextMsg request;
        request.textKey = c.key;
        request.text = u"own";
        SendMessageTo(&value, qzMessages::qzMenuText, &request);
        EXPECT_EQ(std::u16string(request.text.View()), c.shown);
    }
    g_SelectedMenuElement = nullptr;
}

TEST_F(MenuEditorTest, MenuEditorReplacesTheOpenEditorAndNeedsASession) {
    RegisterMenuEditorCommand(g_Engine);
    SetMenuEditorSession(nullptr);
    // The command counts as handled even without a session, but no editor is made.
    EXPECT_TRUE(RunCommand(&g_Engine, u"MENUEDITOR", u""));
    EXPECT_EQ(g_CurrentMenuEditor, nullptr);

    auto* session = new SessionEntities();
    SetMenuEditorSession(session);
    EXPECT_TRUE(RunCommand(&g_Engine, u"MENUEDITOR", u""));
    qzMenuEditor* first = g_CurrentMenuEditor;
    ASSERT_NE(first, nullptr);
    qzEntity* tree = FindMenuFunction(qzMenuEditorTree::kTypeId);
    EXPECT_TRUE(RunCommand(&g_Engine, u"MENUEDITOR", u""));
    EXPECT_NE(g_CurrentMenuEditor, nullptr);
    // The count shows that the first editor is gone. A different address would not prove it, as
    // the new editor may get the memory the old one gave back.
    EXPECT_EQ(session->EntityCount(), 1u);
    // The function is registered once and stays the same object when one editor replaces another.
    EXPECT_EQ(FindMenuFunction(qzMenuEditorTree::kTypeId), tree);
    // The screen goes back to its size before the first editor.
    SetMenuEditorSession(nullptr);
    session->Release();
    EXPECT_EQ(g_CurrentMenuEditor, nullptr);
    EXPECT_EQ(video_.modes.back().width, 1024);
}

}  // namespace
