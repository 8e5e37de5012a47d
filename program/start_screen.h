// The demo's start-up screen: the process that is current while nothing else is, showing the
// version line in the default font on a dark screen, so a new user sees the window, the video
// device, the sprite renderer and the fonts working.
//
// Start-up makes it current once a video device and the sprite renderer exist; it draws
// nothing until the font list has been read ("InitFonts"). Later start-up content (a level, a
// menu) pushes its own process above it.
#pragma once

#include "foundation/mlp.h"

class qzEngine;

class qzStartScreen : public qzMLP {
public:
    explicit qzStartScreen(qzEngine& engine);
    void Render() override;

private:
    qzEngine& engine_;
};
