// The race menu layer: the menus of a race shown over the level (the race HUD, the finish
// menus, the won and lost menus), updated and drawn once a frame.
//
// It stands in for the HUD's menu list until the HUD is built: one layer per level, an entity
// of the level's manager that takes its input and updates with the frame and draws its menus
// in the menu pass (kMenuRenderPass), in the order they were added. It does not own the menus: an
// owner that deletes one calls ForgetEverywhere first.
//
//     qzRaceMenuLayer* layer = qzRaceMenuLayer::Of(manager);   // made on first use
//     layer->AddMenu(wonMenu);
//     layer->RemoveMenu(hudMenu);
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <vector>

class qzMenu;

class qzRaceMenuLayer : public qzEntity {
    QZ_CLASS(qzRaceMenuLayer, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    qzRaceMenuLayer();
    ~qzRaceMenuLayer() override;

    // The manager's layer, made and added when it has none; null without a manager.
    static qzRaceMenuLayer* Of(qzEntityManager* manager);

    void AddMenu(qzMenu* menu);
    void RemoveMenu(qzMenu* menu);
    bool Shows(const qzMenu* menu) const;
    // Every live layer lets go of the menu (its owner deletes it).
    static void ForgetEverywhere(const qzMenu* menu);
    const std::vector<qzMenu*>& Menus() const { return menus_; }

    void OnUpdate(float* dt);
    void OnRender(qzRender* message);

private:
    std::vector<qzMenu*> menus_;
};
