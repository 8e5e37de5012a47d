/*
 * Keeps the list of menus a race shows and passes each frame's update and render on to them. Of
 * finds the layer in an entity manager or creates it there, AddMenu and RemoveMenu edit its list,
 * and the two handlers walk that list in the order of adding. Every layer also enters itself in
 * one process-wide list, which ForgetEverywhere walks to drop a menu from all of them.
 */
#include "race/rules/race_menu_layer.h"

#include "menu/live_menu.h"

#include <algorithm>

namespace {

std::vector<qzRaceMenuLayer*>& LiveLayers() {
    static std::vector<qzRaceMenuLayer*> layers;
    return layers;
}

}  // namespace

qzRaceMenuLayer::qzRaceMenuLayer() {
    LiveLayers().push_back(this);
}

qzRaceMenuLayer::~qzRaceMenuLayer() {
    std::vector<qzRaceMenuLayer*>& layers = LiveLayers();
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
}

void qzRaceMenuLayer::ForgetEverywhere(const qzMenu* menu) {
    for (qzRaceMenuLayer* layer : LiveLayers()) {
        layer->menus_.erase(std::remove(layer->menus_.begin(), layer->menus_.end(), menu),
                            layer->menus_.end());
    }
}

qzRaceMenuLayer* qzRaceMenuLayer::Of(qzEntityManager* manager) {
    if (manager == nullptr) {
        return nullptr;
    }
    if (qzEntity* found = manager->FindEntityOfType(kTypeId)) {
        return static_cast<qzRaceMenuLayer*>(found);
    }
    auto* layer = new qzRaceMenuLayer;
    manager->AddEntity(layer);
    return layer;
}

void qzRaceMenuLayer::AddMenu(qzMenu* menu) {
    // Refusing duplicates keeps each menu in the list at most once, so the single erase in
    // RemoveMenu is enough.
    if (menu == nullptr || Shows(menu)) {
        return;
    }
    menu->Show();
    menu->visible = 1;
    menus_.push_back(menu);
}

void qzRaceMenuLayer::RemoveMenu(qzMenu* menu) {
    auto found = std::find(menus_.begin(), menus_.end(), menu);
    if (found != menus_.end()) {
        menus_.erase(found);
        menu->visible = 0;
    }
}

bool qzRaceMenuLayer::Shows(const qzMenu* menu) const {
    return std::find(menus_.begin(), menus_.end(), menu) != menus_.end();
}

void qzRaceMenuLayer::OnUpdate(float* dt) {
    // A copy: a click may add or remove menus.
    const std::vector<qzMenu*> menus = menus_;
    for (qzMenu* menu : menus) {
        // Shows compares addresses only, so a menu that an earlier one in this pass removed is
        // skipped without being read.
        if (!Shows(menu)) {
            continue;
        }
        menu->HandleInput();
        menu->Update(*dt, 0);
    }
}

void qzRaceMenuLayer::OnRender(qzRender* message) {
    if (message->pass != kMenuRenderPass) {
        return;
    }
    for (qzMenu* menu : menus_) {
        menu->Render(0.0f, 0.0f);
    }
}
