/*
 * Turns the engine's flag bits into lines of screen-aligned text. A call settles the font and the
 * device first, copies the device's counters, and then draws the chosen lines through the renderer
 * that device came from.
 */
#include "video/statistics_overlay.h"

#include "app/engine.h"
#include "video/font.h"
#include "video/sprite_renderer.h"
#include "video/video.h"

#include <cstdint>

namespace {

constexpr uint32_t kPlacement = 0x21;  // right-aligned text, placed from the screen's right edge

}  // namespace

void qzStatisticsOverlay::Render(uint32_t engineFlags, float fps) {
    qzFont* font = font_ ? font_ : DefaultFont();
    qzVideo* video = renderer_.GetVideo();
    // With no overlay bit set the call ends here, before a counter is read or a string formatted.
    if (!font || !video || !(engineFlags & qzEngine::kOverlayMask)) {
        return;
    }
    // Read before the first line draws: the overlay's own draws must not count.
    const uint32_t counters[6] = {video->primitives,
                                  video->vertices,
                                  video->drawCalls,
                                  video->shaderVarChanges,
                                  video->shaderVarSkipped1 + video->shaderVarSkipped2,
                                  video->textureSwitches};
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    if (engineFlags & qzEngine::kOverlayFirst) {
        renderer_.DrawTextAligned(FormatString(u"%.4f", static_cast<double>(fps)), font, kPlacement,
                                  {-276.0f, 20.0f}, kPlacement, white, SpriteShaderAlpha);
    }
    // The index fixes both a line's bit and its row, so the order of `counters` must follow the
    // flag bits, and a line switched off leaves its row empty. Draw calls, index 2, test
    // kOverlayFirst << 3 and sit at y 40 + 20 * 2 = 80.
    for (uint32_t i = 0; i < 6; ++i) {
        if (engineFlags & (qzEngine::kOverlayFirst << (i + 1))) {
            renderer_.DrawTextAligned(FormatString(u"%d", static_cast<int32_t>(counters[i])), font,
                                      kPlacement, {-180.0f, 40.0f + 20.0f * static_cast<float>(i)},
                                      kPlacement, white, SpriteShaderAlpha);
        }
    }
}
