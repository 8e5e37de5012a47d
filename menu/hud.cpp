/*
 * Keeps an ordered list of borrowed menu pointers, without duplicates, and passes each frame's
 * update and drawing on to them.
 */
#include "menu/hud.h"

#include "menu/live_menu.h"

#include <algorithm>

qzHUD g_HUD;

void qzHUD::AddMenu(qzMenu* menu) {
    if (menu == nullptr || Shows(menu)) {
        return;
    }
    menus_.push_back(menu);
    menu->Show();
    menu->visible = 1;
}

void qzHUD::RemoveMenu(qzMenu* menu) {
    auto found = std::find(menus_.begin(), menus_.end(), menu);
    if (found == menus_.end()) {
        return;
    }
    menus_.erase(found);
    menu->visible = 0;
}

bool qzHUD::Shows(const qzMenu* menu) const {
    return std::find(menus_.begin(), menus_.end(), menu) != menus_.end();
}

void qzHUD::Update(float frameTime) {
    // A copy: an update may take a menu off.
    const std::vector<qzMenu*> menus = menus_;
    for (qzMenu* menu : menus) {
        // Asked again for each entry: an earlier menu's update may have removed this one, and its
        // owner may have deleted it since.
        if (Shows(menu)) {
            menu->Update(frameTime, 0);
        }
    }
}

void qzHUD::Render() {
    const std::vector<qzMenu*> menus = menus_;
    for (qzMenu* menu : menus) {
        if (menu->visible != 0) {
            menu->Render(0.0f, 0.0f);
        }
    }
}
