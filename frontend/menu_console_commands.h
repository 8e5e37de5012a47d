// The console commands that look at and rebuild the main menu (`g_RootMenu`, menu/live_menu.h):
//
//     PRINTMENUSTACK   one line per entry of the main menu's dialog stack, bottom first: the
//                      menu file a dialog was read from, or "Unknown element <type>"
//     MENUREFRESH      reads every dialog of the stack from its file again: the caches are
//                      emptied, a new main menu is built from the bottom dialog's file and the
//                      others are pushed on it in their order (a designer's edit shows at once)
//
// The window-resize hook keeps the video mode in step with the main window: on every size
// message it reads the window's outer rectangle, prints "Received WM_SIZE" and the client size
// ("WindowSize = <w>, <h>"), and, unless the window is full screen, sets the windowed video
// size (frontend/options/video_options.h) to the client size, each side at least 16 pixels.
// LOADOPTIONS adds it to the window's hooks.
//
// Decisions:
// - MENUREFRESH notes the dialogs' files before it empties the caches, and deletes the main
//   menu it replaces (with everything that menu held), as CREATEMENU does. A further dialog is
//   pushed as PUSHMENU pushes a menu file; a file that no longer loads pushes nothing (the
//   loader says why). Without a main menu both commands say so.
// Main thread only.
#pragma once

#include "app/window.h"

class qzEngine;

class qzWindowResizeHook : public qzWindowHook {
public:
    qzWindowResizeHook();
    // Answers 0: the message goes no further.
    int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) override;
};

// Adds PRINTMENUSTACK and MENUREFRESH to the engine's commands.
void RegisterMenuConsoleCommands(qzEngine& engine);
