// The head-up display: the menus shown over the running game (a race's countdown, HUD messages
// of the missions), updated and drawn once a frame after the players' views. There is one, the
// process-wide `g_HUD`; the level runtime drives it while a level runs:
//
//     g_HUD.AddMenu(menu);        // activated and shown, once however often it is added
//     ... every frame: g_HUD.Update(frameTime); ... g_HUD.Render();
//     g_HUD.RemoveMenu(menu);     // hidden from the display; its owner deletes it
//
// The display does not delete the menus it shows: an owner that deletes one removes it first.
// The HUD's own element kinds and menu functions (speed, positions, the map) are not built yet;
// the menus shown draw their elements with the menu system's kinds. HUD menus take no input.
// Main thread only.
#pragma once

#include <vector>

class qzMenu;

class qzHUD {
public:
    // Appends the menu when it is not shown yet, activates it and makes it visible.
    void AddMenu(qzMenu* menu);
    // Takes the menu off the display (and makes it invisible); nothing when it is not there.
    void RemoveMenu(qzMenu* menu);
    bool Shows(const qzMenu* menu) const;
    void Update(float frameTime);
    // Draws the visible menus in the order they were added; nothing without a video device.
    void Render();
    const std::vector<qzMenu*>& Menus() const { return menus_; }

private:
    std::vector<qzMenu*> menus_;
};

extern qzHUD g_HUD;
