/*
 * Fills the engine's hook table with the Direct3D 9 device's creation function and with small
 * forwarding lambdas, so the engine can create, drive and destroy the device through function
 * pointers.
 */
#include "video/video_device_install.h"

#include "app/video_device_hooks.h"
#include "video/animated_texture.h"
#include "video/d3d9/d3d9_video.h"

void InstallVideoDevice() {
    g_VideoDeviceHooks.create = &CreateD3D9Video;
    g_VideoDeviceHooks.applyConfiguredMode = [](qzVideo* video, qzWindow* window) {
        ApplyConfiguredVideoMode(video, window);
        // The cast is unchecked: it holds only for a device of the type that the create hook
        // makes.
        auto* device = static_cast<qzD3D9Video*>(video);
        return (device->DeviceFlagBits() & qzD3D9Video::kDeviceExists) != 0;
    };
    g_VideoDeviceHooks.beginScene = [](qzVideo* video) { video->BeginScene(); };
    g_VideoDeviceHooks.endScene = [](qzVideo* video) { video->EndScene(); };
    g_VideoDeviceHooks.present = [](qzVideo* video) { video->Present(); };
    g_VideoDeviceHooks.clear = [](qzVideo* video, uint32_t flags, const float* colour, float depth,
                                  uint32_t stencil) {
        // The colour pointer must lead to four readable floats.
        video->Clear(flags, {colour[0], colour[1], colour[2], colour[3]}, depth, stencil);
    };
    g_VideoDeviceHooks.destroy = [](qzVideo* video) { delete video; };
    g_VideoDeviceHooks.tickAnimatedTextures = &TickAnimatedTextures;
}
