// The demo's start-up screen: the process that is current while nothing else is, showing the
// version line in the default font over the demo car turning on its ground tile
// (program/demo_mesh_view.h), so a new user sees the window, the video device, meshes and
// effects, the sprite renderer and the fonts working.
//
// Start-up makes it current once a video device and the sprite renderer exist; it draws
// nothing until the font list has been read ("InitFonts"). Once the configuration built the
// main menu (CREATEMENU), the menu is drawn over the car in place of the version line. Later
// start-up content (a level) pushes its own process above it.
#pragma once

#include "foundation/mlp.h"
#include "program/demo_mesh_view.h"

#include <memory>

class qzEngine;

class qzStartScreen : public qzMLP {
public:
    explicit qzStartScreen(qzEngine& engine);
    ~qzStartScreen() override;
    void Update(float frameTime) override;
    void Render() override;

private:
    qzEngine& engine_;
    std::unique_ptr<qzDemoMeshView> scene_;
};
