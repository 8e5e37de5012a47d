// How the engine reaches the video device, which is built above it (video/ depends on app/).
//
// The program fills `g_VideoDeviceHooks` before `RunEngine` (program/main.cpp calls
// `InstallVideoDevice`, video/video_device_install.h); the engine and the start-up call the
// device only through it. Without hooks there is no video device and the engine runs headless.
#pragma once

#include <cstdint>

class qzVideo;
class qzWindow;

struct qzVideoDeviceHooks {
    qzVideo* (*create)() = nullptr;
    // Applies the configured mode ("VideoMode", "800x600@32" when unset) on the window; false
    // when the device could not be made.
    bool (*applyConfiguredMode)(qzVideo* video, qzWindow* window) = nullptr;
    void (*beginScene)(qzVideo* video) = nullptr;
    void (*endScene)(qzVideo* video) = nullptr;
    void (*present)(qzVideo* video) = nullptr;
    // Colour as four floats in 0..1.
    void (*clear)(qzVideo* video, uint32_t flags, const float* colour, float depth,
                  uint32_t stencil) = nullptr;
    void (*destroy)(qzVideo* video) = nullptr;
    // Moves every animated texture on by the frame time, once per engine frame.
    void (*tickAnimatedTextures)(float frameTime) = nullptr;
};

extern qzVideoDeviceHooks g_VideoDeviceHooks;
