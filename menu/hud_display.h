// The head-up display as the folders below the game session reach it: the list of menus drawn
// over a running level. The level's HUD (race/hud/hud.h) implements it and names itself in
// `g_HUD` while it exists; mission objects, the race rules and anything else that shows a menu
// over the scene go through that pointer:
//
//     if (g_HUD != nullptr) g_HUD->AddMenu(menu);      // activated and shown, listed once
//     ...
//     if (g_HUD != nullptr) g_HUD->RemoveMenu(menu);   // before the owner deletes the menu
//
// The display never owns a menu: whoever adds one removes it and deletes it. `g_HUD` is null
// while no level runs (and on the dedicated server, which draws nothing).
//
// The menu-shown flag says that the race menu is open over the level: the level's menu key sets
// it (while the display lists a menu), the menu's Continue (`qzContinueFunc`) clears it, and
// while it is set the level gives its input to the display alone and a local race stands still
// (unless `MENUCAUSESPAUSE` is 0).
//
// The pause-request flag is set by a mission's end (its end-game menu shown over the level): a
// local game then stands still under the menu unless `MENUCAUSESPAUSE` is 0 or the game
// context's no-pause flag is set. It goes with the display, so the next level starts without it.
// Main thread only.
#pragma once

#include <cstdint>

class qzMenu;

class qzHUDDisplay {
public:
    // Appends the menu (once), sets its active flag and shows it; answers its list index.
    virtual int32_t AddMenu(qzMenu* menu) = 0;
    // Takes the first entry equal to the menu off the list; nothing when it is not listed.
    virtual void RemoveMenu(qzMenu* menu) = 0;
    // How many menus are listed.
    virtual int32_t MenuCount() const = 0;

    uint8_t menuShown = 0;
    uint8_t pauseRequest = 0;

protected:
    ~qzHUDDisplay() = default;
};

// The current HUD, or null.
extern qzHUDDisplay* g_HUD;
