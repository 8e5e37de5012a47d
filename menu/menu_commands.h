// The menu system's start-up: the console commands of the main menu, the link function and
// the frame step that drives the main menu.
//
// CREATEMENU builds the main menu (`g_RootMenu`, menu/live_menu.h) from a menu file, PUSHMENU
// pushes another menu on its dialog stack, POPMENU pops a link (with an argument) or removes
// every dialog read from a ".qzMenu" file (without one), MENUENABLED switches its input on or
// off; without a main menu these three say so on the loader-warning level and do nothing.
// Every frame, after the update, the main menu takes the pointer and updates; whoever draws
// the screen draws it on top with `RenderMainMenu` (the update runs outside the scene).
#pragma once

class qzEngine;

// Start-up: commands, the built-in link function, the frame step.
void RegisterMenus(qzEngine& engine);
// Draws the main menu, when there is one; inside the scene, over what lies behind it.
void RenderMainMenu();
// Shut-down: deletes the main menu and every loaded menu element nobody holds.
void ReleaseMenus();
