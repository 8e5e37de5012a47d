/*
 * Turns console commands into actions on the one main menu, `g_RootMenu`, and ties that menu to
 * the engine's frame. `RegisterMenus` hands the commands, the link function and the frame step to
 * their registries; from then on the step feeds input and updates to whatever menu `g_RootMenu`
 * holds, while `RenderMainMenu` draws it separately. `ReleaseMenus` undoes the step and the link
 * function and deletes the menus.
 */
#include "menu/menu_commands.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/fast_fs.h"
#include "foundation/fast_table_fs.h"
#include "foundation/file_system.h"
#include "menu/live_menu.h"
#include "menu/menu_loader.h"

#include <algorithm>
#include <memory>

namespace {

QZ_CONSOLE_COMMAND(qzCreateMenuCommand, u"CREATEMENU");
QZ_CONSOLE_COMMAND(qzPushMenuCommand, u"PUSHMENU");
QZ_CONSOLE_COMMAND(qzPopMenuCommand, u"POPMENU");
QZ_CONSOLE_COMMAND(qzMenuEnabledCommand, u"MENUENABLED");

bool HaveRootMenu(const char* command) {
    if (g_RootMenu) {
        return true;
    }
    ConsolePrintfLevel1(&g_Console, "%s: there is no main menu (CREATEMENU makes one)", command);
    return false;
}

void qzCreateMenuCommand::Execute(const qzSharedString& arguments) {
    // "Main" and "Main.qzMenu" both give "Main.qzMenu"; the ending is matched without regard to
    // case.
    qzSharedString file = arguments;
    if (!file.EndsWithNoCase(u".qzMenu")) {
        file.Format(u"%ls.qzMenu", arguments.CStr());
    }
    // A menu may come with its own archive, mounted in front while the menu loads.
    std::unique_ptr<qzFileSystem> archive;
    // For "Main" this tries QZD\Main.qzMenu.QZX first, then QZD\Main.qzMenu. With neither present
    // nothing is mounted, and the menu is looked up in the file systems already there.
    qzSharedString archivePath;
    archivePath.Format(u"QZD\\%ls.QZX", file.CStr());
    if (FileExists(archivePath)) {
        archive = std::make_unique<qzFastTableFS>(archivePath);
    } else {
        archivePath.Format(u"QZD\\%ls", file.CStr());
        if (FileExists(archivePath)) {
            archive = std::make_unique<qzFastFS>(archivePath);
        }
    }
    if (archive) {
        MountFileSystem(archive.get(), true);
    }
    delete g_RootMenu;
    g_RootMenu = new qzMenu(file, true, qzPropertyList(), true);
    g_RootMenu->Show();
    g_RootMenu->active = 1;
    g_RootMenu->visible = 1;
    // Has to follow the constructor and `Show`, so that files opened while the menu is built and
    // activated can still come from the archive.
    archive.reset();  // unmounts
}

void qzPushMenuCommand::Execute(const qzSharedString& arguments) {
    if (!HaveRootMenu("PUSHMENU")) {
        return;
    }
    qzSharedString file;
    // The ending is added without a test, unlike in CREATEMENU, so the argument is the bare name:
    // "Options" gives "Options.qzMenu".
    file.Format(u"%ls.qzMenu", arguments.CStr());
    PushMenuByName(file, &g_RootMenu->dialogStack);
}

void qzPopMenuCommand::Execute(const qzSharedString& arguments) {
    if (!HaveRootMenu("POPMENU")) {
        return;
    }
    // Only the presence of an argument counts; its text is not read.
    if (!arguments.IsEmpty()) {
        PopMenuLink(&g_RootMenu->dialogStack);
    } else {
        RemoveDialogsByName(&g_RootMenu->dialogStack, u".qzMenu");
    }
}

void qzMenuEnabledCommand::Execute(const qzSharedString& arguments) {
    if (!HaveRootMenu("MENUENABLED")) {
        return;
    }
    // Any non-zero number, such as 2 or -1, is stored as 1.
    g_RootMenu->active = arguments.ToInt() != 0 ? 1 : 0;
}

// Drives the main menu once a frame, after the frame's update. The update runs outside the
// scene, so the drawing is the owner's render step (`RenderMainMenu`), after whatever lies
// behind the menu. An open console takes the keys: what is typed there must not also click the
// menu's shortcuts.
class qzMainMenuStep final : public qzFrameListener {
public:
    void OnFrame(float frameTime) override {
        if (qzMenu* menu = g_RootMenu) {
            if (!g_Engine.IsConsoleOpen()) {
                menu->HandleInput();
            }
            // Runs with the console open too, so the menu keeps updating while its input is held
            // back.
            menu->Update(frameTime, 0);
        }
    }
};

// One object for the whole process: registering and unregistering must pass the same address.
qzPushLinkFunc& PushLinkFunction() {
    static qzPushLinkFunc function;
    return function;
}

qzMainMenuStep& MainMenuStep() {
    static qzMainMenuStep step;
    return step;
}

}  // namespace

void RegisterMenus(qzEngine& engine) {
    // Static, because the engine is given their addresses and this function returns.
    static qzCreateMenuCommand createMenu;
    static qzPushMenuCommand pushMenu;
    static qzPopMenuCommand popMenu;
    static qzMenuEnabledCommand menuEnabled;
    engine.AddCommand(&createMenu);
    engine.AddCommand(&pushMenu);
    engine.AddCommand(&popMenu);
    engine.AddCommand(&menuEnabled);
    RegisterMenuFunction(&PushLinkFunction());
    auto& listeners = engine.tickListeners;
    // A second call finds the step already listed, so the menu is not driven twice in one frame.
    if (std::find(listeners.begin(), listeners.end(), &MainMenuStep()) == listeners.end()) {
        listeners.push_back(&MainMenuStep());
    }
}

void RenderMainMenu() {
    if (qzMenu* menu = g_RootMenu) {
        menu->Render(0.0f, 0.0f);
    }
}

void ReleaseMenus() {
    // The step goes first, so no later frame reaches the menu through it.
    std::erase(g_Engine.tickListeners, &MainMenuStep());
    delete g_RootMenu;
    g_RootMenu = nullptr;
    ClearMenuCache();
    MenuPreloadList().clear();
    // Needs the main menu gone already, or its roots would still count as held. With no live menu
    // left, `none_of` over the empty list is true and every root qualifies. The preload list was
    // emptied before this, so it keeps no pointers to deleted elements.
    DeleteMenuRootsIf([](qzGameMenuItem* root) {
        return std::none_of(LiveMenus().begin(), LiveMenus().end(),
                            [&](const qzMenu* menu) { return menu->Holds(root); });
    });
    UnregisterMenuFunctionObject(&PushLinkFunction());
}
