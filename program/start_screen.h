// The demo's start-up screen: the process that is current while nothing else is, showing the
// version line in the default font over the demo car turning on its ground tile
// (program/demo_mesh_view.h), so a new user sees the window, the video device, meshes and
// effects, the sprite renderer and the fonts working.
//
// Start-up makes it current once a video device and the sprite renderer exist; it draws
// nothing until the font list has been read ("InitFonts"). Once the configuration built the
// main menu (CREATEMENU), the menu is drawn over the car in place of the version line. Later
// start-up content (a level) pushes its own process above it.
//
// Until levels exist it also runs the session's entities (program/session_entities.h), where
// MENUEDITOR puts the menu layout inspector. While the inspector is open it covers the window:
// the screen shows only the session's entities and the main menu takes no input.
#pragma once

#include "foundation/mlp.h"
#include "program/demo_mesh_view.h"
#include "program/session_entities.h"

#include <cstdint>

#include <memory>

class qzEngine;
class qzMenu;

class qzStartScreen : public qzMLP {
public:
    explicit qzStartScreen(qzEngine& engine);
    ~qzStartScreen() override;
    void UserInput(float frameTime) override;
    void Update(float frameTime) override;
    void Render() override;

    qzSessionEntities& Entities() { return *entities_; }

private:
    // Holds the main menu's input while the inspector is open and gives it back after.
    void HoldMainMenu(bool hold);

    qzEngine& engine_;
    std::unique_ptr<qzDemoMeshView> scene_;
    qzSessionEntities* entities_ = nullptr;  // owned; goes through its Release
    qzMenu* heldMenu_ = nullptr;
    uint8_t heldActive_ = 1;
};
