// The statistics overlay: the frame rate and the video device's per-frame counters drawn over
// every frame.
//
// The engine's FPS, POLY, VERTEX, RENDERCALL, SHADERVAR, SHADERVARIGNORE and TEXSWITCH commands
// switch bits 2 to 8 of its flags; the engine hands the flags and its FPS figure to
// `qzStatisticsOverlay::Render` after the console process, and each set bit draws one white
// line in the default font, placed from the right edge of the screen (alignment and screen
// flags 0x21): the FPS figure with four decimals at (-276, 20), the counters as integers at
// x -180 from y 40 down in steps of 20. The counters are those of the frame being drawn, so the
// overlay's own glyphs are not in them yet. Nothing is drawn before a font list has given a
// default font.
//
// The start-up makes one after the sprite renderer and removes it before that renderer goes.
#pragma once

#include "app/engine_interfaces.h"

class qzFont;
class qzSpriteRenderer;

class qzStatisticsOverlay final : public qzFrameOverlay {
public:
    // Without a font of its own the overlay draws in the default font of the moment.
    explicit qzStatisticsOverlay(qzSpriteRenderer& renderer, qzFont* font = nullptr)
        : renderer_(renderer), font_(font) {}
    void Render(uint32_t engineFlags, float fps) override;

private:
    qzSpriteRenderer& renderer_;
    qzFont* font_;
};
