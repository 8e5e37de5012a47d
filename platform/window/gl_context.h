// The GL 4.5 core context behind a device of platform/d3d/direct3d.h: on a game window (SDL) or
// headless (EGL on Mesa's surfaceless platform). Used only inside the platform layer.
#pragma once

#include "platform/window/native_window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qz::platform::d3d {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool MakeCurrent() = 0;
    // Shows the window's back buffer; headless, waits for the frame to finish.
    virtual void Swap() = 0;
    // Vertical blanks to wait per swap; 0 presents at once. Headless contexts ignore it.
    virtual void SetSwapInterval(int interval) = 0;
    // The size of the window's drawable (0 x 0 headless).
    virtual void DrawableSize(int32_t& width, int32_t& height) const = 0;
    virtual bool Headless() const = 0;
};

// Null with the reason when no such context can be made.
std::unique_ptr<GlContext> CreateHeadlessContext(std::string* reason);
std::unique_ptr<GlContext> CreateWindowContext(NativeWindow& window, std::string* reason);

}  // namespace qz::platform::d3d
