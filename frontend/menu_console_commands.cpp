/*
 * Works on the dialog stack of g_RootMenu and on the main window's size. Both commands pass each
 * stack entry through one filter that yields the file of a dialog and null for the rest; one
 * prints the result, the other collects the files and builds a new menu from them. The resize hook
 * is separate and turns the window's rectangle into the windowed video size.
 * RegisterMenuConsoleCommands hands the engine the two command objects.
 */
#include "frontend/menu_console_commands.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "frontend/options/video_options.h"
#include "menu/live_menu.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"

#include <algorithm>
#include <vector>

namespace {

QZ_CONSOLE_COMMAND(qzPrintMenuStackCommand, u"PRINTMENUSTACK");
QZ_CONSOLE_COMMAND(qzMenuRefreshCommand, u"MENUREFRESH");

// The file a dialog entry was read from; null for any other entry.
const qzSharedString* DialogFile(const qzEntity* entry) {
    // The type id must match exactly, unlike a test with IsKindOf. An entry that fails it has no
    // file here, so PRINTMENUSTACK names its type and MENUREFRESH leaves it out of the new stack.
    if (entry == nullptr || entry->GetTypeId() != qzDialog::kTypeId) {
        return nullptr;
    }
    return MenuRootPath(entry);
}

void qzPrintMenuStackCommand::Execute(const qzSharedString&) {
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "PRINTMENUSTACK: there is no main menu");
        return;
    }
    for (const qzEntity* entry : g_RootMenu->dialogStack) {
        if (const qzSharedString* file = DialogFile(entry)) {
            g_Console.Write(0, *file);
        } else {
            const qzSharedString* type = entry != nullptr ? entry->GetTypeName() : nullptr;
            ConsolePrintf(&g_Console, "Unknown element %ls", type != nullptr ? type->CStr() : u"");
        }
    }
}

void qzMenuRefreshCommand::Execute(const qzSharedString&) {
    // Holds copies of the paths, not the pointers DialogFile returns, because the entries go away
    // with the old menu before the last paths are used.
    std::vector<qzSharedString> files;
    if (g_RootMenu != nullptr) {
        for (const qzEntity* entry : g_RootMenu->dialogStack) {
            if (const qzSharedString* file = DialogFile(entry)) {
                files.push_back(*file);
            }
        }
    }
    ClearMenuCache();
    // With a main menu but no dialog from a file, the caches are already empty by now and the menu
    // stays as it was.
    if (files.empty()) {
        if (g_RootMenu == nullptr) {
            ConsolePrintf(&g_Console, "MENUREFRESH: there is no main menu");
        }
        return;
    }
    // The files come only from the stack of g_RootMenu, so a list that is not empty means this
    // pointer is not null.
    qzMenu* old = g_RootMenu;
    auto* menu = new qzMenu(files.front(), false, qzPropertyList(), old->showCursors != 0);
    menu->Show();
    menu->active = 1;
    menu->visible = old->visible;
    delete old;  // clears g_RootMenu, which the new menu then takes
    g_RootMenu = menu;
    // Starts at 1 because the first file built the menu itself: with files A, B and C, A makes the
    // menu, then B and C are pushed in that order.
    for (size_t i = 1; i < files.size(); ++i) {
        PushMenuByName(files[i], &menu->dialogStack);
    }
}

}  // namespace

qzWindowResizeHook::qzWindowResizeHook() {
    messageIds.push_back(qz::platform::kMessageSize);
}

int64_t qzWindowResizeHook::Handle(qzWindow* window, uint32_t, uint64_t, int64_t) {
    window->StoreOuterRect();
    const qzWindow::Rect& outer = window->OuterRect();
    const qzWindow::Rect& margins = window->FrameMargins();
    // Margins are added to the edges, so those that shrink the rectangle are positive on the left
    // and negative on the right: edges 100 and 916 with margins 8 and -8 give 908 - 108 = 800.
    const int32_t width = (outer.right + margins.right) - (outer.left + margins.left);
    const int32_t height = (outer.bottom + margins.bottom) - (outer.top + margins.top);
    ConsolePrintf(&g_Console, "Received WM_SIZE");
    ConsolePrintf(&g_Console, "WindowSize = %d, %d", width, height);
    if (!window->IsFullScreen()) {
        SetWindowedVideoSize(std::max(width, 16), std::max(height, 16));
    }
    return 0;
}

void RegisterMenuConsoleCommands(qzEngine& engine) {
    // Static, because the engine is given the addresses and the objects must outlive this call.
    static qzPrintMenuStackCommand printMenuStack;
    static qzMenuRefreshCommand menuRefresh;
    engine.AddCommand(&printMenuStack);
    engine.AddCommand(&menuRefresh);
}
