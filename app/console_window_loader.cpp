// Opens the console window through its module (app/console_window.cpp), which holds the toolkit:
// the module, and with it the toolkit, is loaded only when a display exists to show the window.
#include "app/console_window.h"

#include "app/mfc_console_dialog.h"
#include "foundation/console.h"
#include "platform/os/shared_library.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr const char* kModule = "qz_console_window.so";

using OpenFunction = bool (*)(qzMFCConsoleDialog*);
using CloseFunction = void (*)();

qzMFCConsoleDialog* g_Dialog = nullptr;
CloseFunction g_Close = nullptr;
bool g_Tried = false;

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool OpenConsoleWindow() {
    if (g_Tried || !DisplayAvailable()) {
        return false;
    }
    g_Tried = true;
    std::string failure;
    void* module = qz::platform::LoadLibraryFrom(qz::platform::ProgramFolder(), kModule, &failure);
    auto open = reinterpret_cast<OpenFunction>(
        qz::platform::FindLibraryEntry(module, "qzConsoleWindowOpen"));
    auto close = reinterpret_cast<CloseFunction>(
        qz::platform::FindLibraryEntry(module, "qzConsoleWindowClose"));
    if (!open || !close) {
        ConsolePrintf(
            &g_Console, "^1The console window cannot open: %s",
            failure.empty() ? "qz_console_window.so is not beside the program" : failure.c_str());
        return false;
    }
    auto dialog = std::make_unique<qzMFCConsoleDialog>();
    // Added before the window exists: lines printed meanwhile show with its first paint.
    g_Console.AddSink(dialog.get());
    if (!open(dialog.get())) {
        g_Console.RemoveSink(dialog.get());
        return false;
    }
    g_Dialog = dialog.release();
    g_Close = close;
    return true;
}

void CloseConsoleWindow() {
    if (!g_Dialog) {
        return;
    }
    // The hub writes under its lock, so once the sink is off no write is under way or to come;
    // only then may the window and the sink go.
    g_Console.RemoveSink(g_Dialog);
    g_Close();
    delete g_Dialog;
    g_Dialog = nullptr;
}
