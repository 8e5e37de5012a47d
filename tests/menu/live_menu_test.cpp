/*
 * Writes small menus as text files, drives them with host mouse events, direct calls and console
 * commands, and checks clicks, hover, links, the dialog stack and the lifetime of cached elements.
 * The mouse tests write a menu, open it, move the pointer and click at a chosen menu time; a
 * recording function bound to the button counts what reached it. Roots, the preload list,
 * registered functions and the main menu are shared by the whole program, so a test that fills
 * them has to empty them again.
 */
#include "menu/menu_commands.h"
#include "platform/input/input_injection.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_events_fixture.h"

#include <algorithm>
#include <memory>

namespace {

// A live menu driven through host mouse events, one engine frame at a time; the menu clock
// stands still unless a click sets it.
class MenuInputTest : public HostEventsTest<LiveMenuTest> {
protected:
    void SetUp() override {
        HostEventsTest::SetUp();
        // With no step the time stays where ClickAtTime puts it, so the gaps between presses are
        // exactly the differences of the times given.
        clockStep_ = 0.0f;
        RegisterMenuFunction(&pushLink_);
    }
    void TearDown() override {
        // The function is a member of the fixture, so it leaves the registry while it still
        // exists.
        UnregisterMenuFunctionObject(&pushLink_);
        HostEventsTest::TearDown();
    }
    // A click where the pointer is, at the given menu time.
    void ClickAtTime(float time) {
        now_ = time;
        Button(true);
        Button(false);
    }

    qzPushLinkFunc pushLink_;
};

// The box covers x 100 to 150 and y 100 to 120: a pointer at (110, 105) is on it, (20, 20) and
// (200, 105) are not.
constexpr const char* kButtonMenu =
    "<qzTestBox><Pos x=\"100\" y=\"100\"/><Box w=\"50\" h=\"20\"/>"
    "<Clicked Kind=\"click\" Func=\"Record\"/>%s</qzTestBox>";

// Puts the extra elements inside the button in place of the two-character mark; an empty string
// leaves just the recorded click.
std::string ButtonMenu(const std::string& extra) {
    std::string text = kButtonMenu;
    return text.replace(text.find("%s"), 2, extra);
}

TEST_F(MenuInputTest, AClickOnTheButtonRunsItsBindingAndAClickBesideItDoesNot) {
    WriteMenu("Main.qzMenu", ButtonMenu(""));
    Open(u"Main.qzMenu");
    MoveTo(20, 20);
    ClickAtTime(1.0f);
    EXPECT_EQ(recorder_.clicks, 0);
    MoveTo(110, 105);
    EXPECT_TRUE(menu_->root->active);  // hover activation
    ClickAtTime(2.0f);
    EXPECT_EQ(recorder_.clicks, 1);
    MoveTo(200, 105);
    EXPECT_FALSE(menu_->root->active);
}

TEST_F(MenuInputTest, PressesWithinHalfASecondOfTheLastClickAreDoubleClicks) {
    // A double click does not restart the half second. After a click at 1.0, 1.3 is a double, and
    // 1.6 is a click again because it is 0.6 after 1.0, though 0.3 after the double. At 1.4 the
    // gap to 1.0 is 0.4, so the second case ends with another double.
    const struct {
        float times[3];
        std::vector<std::u16string> kinds;
    } kCases[] = {
        {{1.0f, 1.3f, 1.6f}, {u"click", u"double", u"click"}},
        {{1.0f, 1.2f, 1.4f}, {u"click", u"double", u"double"}},
        {{1.0f, 1.6f, 2.2f}, {u"click", u"click", u"click"}},
    };
    WriteMenu("Main.qzMenu", ButtonMenu("<DoubleClicked Kind=\"double\" Func=\"Record\"/>"));
    for (const auto& c : kCases) {
        Open(u"Main.qzMenu");
        // Puts the first press, at 1.0, two seconds after the last click, so it counts as a single
        // one. A time left by the case before, such as 1.6, would lie ahead of it.
        static_cast<qzButton*>(menu_->root)->lastClickTime = -1.0f;
        recorder_.kinds.clear();
        MoveTo(110, 105);
        for (float t : c.times) {
            ClickAtTime(t);
        }
        EXPECT_EQ(recorder_.kinds, c.kinds) << c.times[1];
    }
    // Without double-click bindings every press is a click.
    WriteMenu("Single.qzMenu", ButtonMenu(""));
    Open(u"Single.qzMenu");
    recorder_.kinds.clear();
    ClickAtTime(5.0f);
    ClickAtTime(5.1f);
    EXPECT_EQ(recorder_.kinds, (std::vector<std::u16string>{u"click", u"click"}));
}

TEST_F(MenuInputTest, ADisabledButtonNeverClicksAndTotalZeroKeepsItsHover) {
    WriteMenu("Off.qzMenu", ButtonMenu("<Enabled Func=\"Record\"/><Activate Func=\"None\"/>"));
    WriteMenu("Kept.qzMenu",
              ButtonMenu("<Enabled Func=\"Record\" Total=\"0\"/><Activate Func=\"None\"/>"));
    Open(u"Kept.qzMenu");
    MoveTo(110, 105);
    ASSERT_TRUE(menu_->root->active);
    // Changed after the hover: the button had to be enabled to become active, and now it refuses
    // the click. The answer stays 0 for the second menu, whose button therefore does not even take
    // the hover.
    recorder_.answer = 0;
    ClickAtTime(1.0f);
    EXPECT_TRUE(menu_->root->active);  // total 0: the hover stays
    EXPECT_EQ(recorder_.clicks, 0);
    MoveTo(300, 300);
    EXPECT_FALSE(menu_->root->active);

    Open(u"Off.qzMenu");
    MoveTo(110, 105);
    EXPECT_FALSE(menu_->root->active);
    ClickAtTime(2.0f);
    EXPECT_EQ(recorder_.clicks, 0);
}

TEST_F(MenuInputTest, ALinkPushesItsMenuAndPoppingGoesBack) {
    WriteMenu("Main.qzMenu",
              ButtonMenu("<Clicked Link=\"Options.qzMenu\" Func=\"qzPushLinkFunc\"/>"));
    WriteMenu("Options.qzMenu",
              "<qzTestBox><Pos x=\"300\" y=\"300\"/><Box w=\"10\" h=\"10\"/></qzTestBox>");
    Open(u"Main.qzMenu");
    ASSERT_EQ(menu_->dialogStack.size(), 1u);
    MoveTo(110, 105);
    ClickAtTime(1.0f);
    ASSERT_EQ(menu_->dialogStack.size(), 2u);
    qzEntity* options = menu_->dialogStack.back();
    EXPECT_EQ(Box(options)->x, 300.0f);
    // The pushed menu now takes the pointer: the button below gets no more clicks.
    ClickAtTime(3.0f);
    EXPECT_EQ(recorder_.clicks, 1);
    PopMenuLink(&menu_->dialogStack);
    ASSERT_EQ(menu_->dialogStack.size(), 1u);
    // Runs both bindings like the first click, so it is counted and pushes the options menu again;
    // the two later clicks land on that menu and leave the stack at two.
    ClickAtTime(5.0f);
    EXPECT_EQ(recorder_.clicks, 2);
    // Opening it again brings the cached elements back, once.
    ClickAtTime(7.0f);
    ClickAtTime(9.0f);  // a click on the top menu, which has no bindings
    EXPECT_EQ(menu_->dialogStack.size(), 2u);
    EXPECT_EQ(menu_->dialogStack.back(), options);
}

TEST_F(MenuInputTest, AnInactiveMenuIgnoresThePointer) {
    WriteMenu("Main.qzMenu", ButtonMenu(""));
    Open(u"Main.qzMenu");
    menu_->active = 0;
    MoveTo(110, 105);
    ClickAtTime(1.0f);
    EXPECT_EQ(recorder_.clicks, 0);
}

// Puts itself on the stack like an editing field and leaves it when deactivated (or not).
class qzStackedField : public qzGameMenuItem {
    QZ_CLASS(qzStackedField, qzGameMenuItem, QZ_ON(qzMessages::qzMenuDeactivate, OnLeave))
public:
    // Counts before looking at leaves, so a field that stays is counted too. It erases itself from
    // the stack the message points to, so that stack can shrink while it is being popped.
    void OnLeave(qzMenuMessage* message) {
        ++deactivations;
        if (leaves)
            std::erase(*message->stack, this);
    }
    bool leaves = true;
    int deactivations = 0;
};

TEST_F(LiveMenuTest, PopMenuLinkLetsFieldsLeaveAndCannotBeKeptWalking) {
    WriteMenu("D.qzMenu", "<qzTestBox/>");
    qzGameMenuItem* dialog = Load(u"D.qzMenu")[0];
    qzStackedField leaving;
    qzStackedField stubborn;
    stubborn.leaves = false;

    qzDialogStack stack{dialog, &leaving};
    PopMenuLink(&stack);  // the field leaves, then the dialog is popped
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(leaving.deactivations, 1);

    // One call removes the top dialog and no more. The field is asked once and stays; a walk that
    // waited for it to go would not end.
    stack = {dialog, &stubborn, dialog};
    PopMenuLink(&stack);
    EXPECT_EQ(stubborn.deactivations, 1);
    EXPECT_EQ(stack, (qzDialogStack{dialog, &stubborn}));

    stack.clear();
    PopMenuLink(&stack);
    EXPECT_TRUE(stack.empty());
}

TEST_F(LiveMenuTest, MenusSharingCachedElementsDeleteThemOnceTheLastOneGoes) {
    WriteMenu("Shared.qzMenu", "<qzTestBox/>");
    auto first = std::make_unique<qzMenu>(u"Shared.qzMenu", true, qzPropertyList(), false);
    auto second = std::make_unique<qzMenu>(u"Shared.qzMenu", true, qzPropertyList(), false);
    ASSERT_NE(first->root, nullptr);
    ASSERT_EQ(first->root, second->root);
    // Owns nothing and serves to ask whether the element is still a root. The first menu to go
    // must leave it, as the second still uses it; the last one frees it.
    qzGameMenuItem* shared = first->root;
    first.reset();
    EXPECT_TRUE(IsMenuRoot(shared));
    second->root->IsEnabled();  // still alive (the sanitizer would see a freed element)
    second.reset();
    EXPECT_FALSE(IsMenuRoot(shared));
    EXPECT_TRUE(MenuRoots().empty());
}

TEST_F(LiveMenuTest, DeletingAMenuReportsEveryEntryThatIsNotADialogAndStillFreesItsRoots) {
    WriteMenu("Dialog.qzMenu", "<qzDialog><Size x=\"10\" y=\"10\"/></qzDialog>");
    WriteMenu("Panel.qzMenu", "<qzPanel><Size x=\"10\" y=\"10\"/></qzPanel>");
    const struct {
        const char16_t* file;
        bool reported;
    } kCases[] = {{u"Dialog.qzMenu", false}, {u"Panel.qzMenu", true}};
    for (const auto& c : kCases) {
        LogCapture log;
        auto menu = std::make_unique<qzMenu>(c.file, false, qzPropertyList(), false);
        ASSERT_NE(menu->root, nullptr);
        menu.reset();
        const bool reported =
            std::find(log.Lines().begin(), log.Lines().end(),
                      u"ERROR: Non-dialog item found on createlist") != log.Lines().end();
        EXPECT_EQ(reported, c.reported) << std::string(c.file, c.file + 6);
        EXPECT_TRUE(MenuRoots().empty());  // the panel root is freed all the same
    }
}

TEST_F(LiveMenuTest, WithoutAVideoDeviceAMenuIsEmpty) {
    WriteMenu("Main.qzMenu", "<qzTestBox/>");
    g_Engine.Attach(nullptr, nullptr, nullptr);
    qzMenu menu(u"Main.qzMenu", true, qzPropertyList(), true);
    EXPECT_EQ(menu.root, nullptr);
    EXPECT_FALSE(menu.active);
    // There is no root to work on; the test passes here if both calls simply return.
    menu.HandleInput();
    menu.Update(0.1f, 0);
}

TEST_F(LiveMenuTest, TheMainMenuCommandsBuildPushPopAndEnable) {
    WriteMenu("Main.qzMenu", "<qzTestBox/>");
    WriteMenu("Options.qzMenu", "<Both><qzTestBox/><qzTestBox/></Both>");
    RegisterMenus(g_Engine);
    LogCapture log;
    RunCommand(&g_Engine, u"PUSHMENU", u"Options");
    EXPECT_EQ(log.Lines().size(), 1u);  // no main menu yet: said at level 1
    RunCommand(&g_Engine, u"CREATEMENU", u"Main");
    ASSERT_NE(g_RootMenu, nullptr);
    EXPECT_TRUE(g_RootMenu->visible);
    EXPECT_TRUE(g_RootMenu->root->active);
    RunCommand(&g_Engine, u"PUSHMENU", u"Options");
    EXPECT_EQ(g_RootMenu->dialogStack.size(), 3u);  // two dialogs, the first below the second
    // With this argument one dialog goes, 3 to 2; the empty argument below clears the rest, the
    // main menu's own root included.
    RunCommand(&g_Engine, u"POPMENU", u"x");
    EXPECT_EQ(g_RootMenu->dialogStack.size(), 2u);
    RunCommand(&g_Engine, u"POPMENU", u"");  // every dialog read from a menu file
    EXPECT_TRUE(g_RootMenu->dialogStack.empty());
    RunCommand(&g_Engine, u"MENUENABLED", u"0");
    EXPECT_FALSE(g_RootMenu->active);
    ReleaseMenus();
    EXPECT_EQ(g_RootMenu, nullptr);
    EXPECT_TRUE(MenuRoots().empty());
}

}  // namespace

namespace {

TEST_F(LiveMenuTest, AMenuPreloadingItselfGetsItsPartlyBuiltRootsAndTheNextMenuTakesThem) {
    qzPushLinkFunc pushLink;
    RegisterMenuFunction(&pushLink);
    WriteMenu("Self.qzMenu",
              "<qzTestBox><Clicked Link=\"Self.qzMenu\" Func=\"qzPushLinkFunc\"/></qzTestBox>");
    WriteMenu("Next.qzMenu",
              "<qzTestBox><Clicked Link=\"Other.qzMenu\" Func=\"qzPushLinkFunc\"/></qzTestBox>");
    WriteMenu("Other.qzMenu", "<qzTestBox/>");
    // The link is met while Self is still being parsed. The preload takes the root made so far and
    // does not read the file again, which would never end, so the result and the preload list hold
    // the same pointer.
    std::vector<qzGameMenuItem*> roots = Load(u"Self.qzMenu");
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(MenuRoots().size(), 1u);  // parsed once
    EXPECT_EQ(MenuPreloadList(), (std::vector<qzEntity*>{roots[0]}));
    // The next menu takes over what the list holds, so Self's root left here would become a third
    // element of the menu below.
    MenuPreloadList().clear();

    {
        qzMenu menu(u"Next.qzMenu", true, qzPropertyList(), false);
        ASSERT_EQ(menu.createdElements.size(), 2u);  // its root and the preloaded link
        EXPECT_TRUE(MenuPreloadList().empty());
        // Without caching nothing is preloaded: every binding carries PreCache 0.
        Load(u"Next.qzMenu", false);
        EXPECT_TRUE(MenuPreloadList().empty());
    }
    UnregisterMenuFunctionObject(&pushLink);
}

}  // namespace
