/*
 * Runs the PRINTMENUSTACK and MENUREFRESH commands against a live menu loaded from files in the
 * test folder. SetUp registers the commands and writes three small dialogs; a test then builds
 * g_RootMenu, pushes more dialogs on its stack and compares the file paths found there before and
 * after a command. Both commands work on the global g_RootMenu, so a refresh changes what the test
 * sees through that pointer.
 */
#include "frontend/menu_console_commands.h"

#include "app/engine.h"
#include "menu/live_menu.h"
#include "menu/menu_loader.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

class MenuConsoleCommandsTest : public LiveMenuTest {
protected:
    void SetUp() override {
        LiveMenuTest::SetUp();
        RegisterMenuConsoleCommands(g_Engine);
        for (const char* name : {"M1.qzMenu", "M2.qzMenu", "M3.qzMenu"}) {
            WriteMenu(name, "<qzDialog><Size x=\"100\" y=\"100\"/></qzDialog>");
        }
    }
    void TearDown() override {
        // Deletes through the global, since MENUREFRESH may have put another object there; with no
        // main menu this deletes null, which does nothing.
        delete g_RootMenu;
        LiveMenuTest::TearDown();
    }
    static std::vector<std::u16string> StackFiles() {
        std::vector<std::u16string> files;
        for (const qzEntity* entry : g_RootMenu->dialogStack) {
            const qzSharedString* path = MenuRootPath(entry);
            files.emplace_back(path != nullptr ? path->View() : u"?");
        }
        return files;
    }
};

TEST_F(MenuConsoleCommandsTest, RefreshReadsEveryDialogAgainInStackOrderAndPrintNamesThem) {
    g_RootMenu = new qzMenu(u"M1.qzMenu", true, qzPropertyList(), false);
    PushMenuByName(u"M2.qzMenu", &g_RootMenu->dialogStack);
    PushMenuByName(u"M3.qzMenu", &g_RootMenu->dialogStack);
    const std::vector<std::u16string> all = {u"Menu\\M1.qzMenu", u"Menu\\M2.qzMenu",
                                             u"Menu\\M3.qzMenu"};
    ASSERT_EQ(StackFiles(), all);

    LogCapture log;
    qzTestBox stray;
    g_RootMenu->dialogStack.push_back(&stray);
    RunCommand(&g_Engine, u"PRINTMENUSTACK", u"");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::u16string>{all[0], all[1], all[2], u"Unknown element qzTestBox"}));
    // stray is a local without a file, so it has to come off before the refresh rebuilds the stack
    // from files.
    g_RootMenu->dialogStack.pop_back();

    qzMenu* before = g_RootMenu;
    RunCommand(&g_Engine, u"MENUREFRESH", u"");
    ASSERT_NE(g_RootMenu, nullptr);
    EXPECT_NE(g_RootMenu, before);
    EXPECT_EQ(g_RootMenu->active, 1);
    EXPECT_EQ(StackFiles(), all);

    // The files are read again: one that is gone pushes nothing.
    std::filesystem::remove(folder_ / "Menu" / "M2.qzMenu");
    RunCommand(&g_Engine, u"MENUREFRESH", u"");
    // M2 is skipped and M3 moves up: a missing file does not end the rebuild.
    EXPECT_EQ(StackFiles(), (std::vector<std::u16string>{all[0], all[2]}));
}

TEST_F(MenuConsoleCommandsTest, WithoutAMainMenuBothSaySo) {
    LogCapture log;
    RunCommand(&g_Engine, u"PRINTMENUSTACK", u"");
    RunCommand(&g_Engine, u"MENUREFRESH", u"");
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"PRINTMENUSTACK: there is no main menu",
                                                        u"MENUREFRESH: there is no main menu"}));
}

}  // namespace
