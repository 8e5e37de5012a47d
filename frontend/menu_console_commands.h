// The console commands that look at and rebuild the main menu (`g_RootMenu`, menu/live_menu.h):
//
//     PRINTMENUSTACK   one line per entry of the main menu's dialog stack, bottom first: the
//                      menu file a dialog was read from, or "Unknown element <type>"
//     MENUREFRESH      reads every dialog of the stack from its file again: the caches are
//                      emptied, a new main menu is built from the bottom dialog's file and the
//                      others are pushed on it in their order (a designer's edit shows at once)
//
// Decisions:
// - MENUREFRESH notes the dialogs' files before it empties the caches, and deletes the main
//   menu it replaces (with everything that menu held), as CREATEMENU does. A further dialog is
//   pushed as PUSHMENU pushes a menu file; a file that no longer loads pushes nothing (the
//   loader says why). Without a main menu both commands say so.
// Main thread only.
#pragma once

class qzEngine;

// Adds PRINTMENUSTACK and MENUREFRESH to the engine's commands.
void RegisterMenuConsoleCommands(qzEngine& engine);
