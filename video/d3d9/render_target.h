// Colour render targets the device hands out as textures of kind 5.
//
// `qzVideo::CreateRenderTarget` makes one from a texture descriptor (its used size, format and
// dynamic byte) and a multisample type and quality; passes bind it through the render-target
// stack (`qzVideo::PushRenderTarget`). Like the depth-stencils it listens to its device: the
// surface is released before a reset and made again after it. A failed creation leaves the
// surface null and logs the request; binding such a target binds nothing.
//
// A target or depth-stencil destroyed while bound leaves the stacks and the bindings. The pools
// of temporary targets are process-wide, but entries match only their own device's objects and
// a device deletes its own entries when it goes. The layer offers one multisample quality level,
// so qualities store 0. Every target change unbinds the 16 texture stages.
//
// A 2D texture of a depth format (codes 11-13) is a depth texture: `SetDepthStencil` binds the
// level given as the depth-stencil, and once unbound it samples as grey, its depth in every
// colour channel. A 2D texture handle going away while it is a target or depth-stencil leaves
// the stacks and the bindings as the kinds 5 and 6 do. `SetViewport` with a variable set makes
// it the parent of the debug draws' line shader (video/d3d9/d3d9_video_debug_draw.cpp); that
// set must outlive its use there, or be replaced by the next viewport's.
#pragma once

#include "platform/d3d/d3d_render_target.h"
#include "video/texture.h"

#include <memory>

class qzD3D9Video;

class qzRenderTarget : public qzTexture, public qzVideoListener {
public:
    qzRenderTarget(qzD3D9Video* device, uint32_t width, uint32_t height, uint32_t formatCode,
                   bool lockable, uint32_t multiSampleType, uint32_t multiSampleQuality);
    ~qzRenderTarget() override;

    uint32_t GetKind() const override { return kTextureKindRenderTarget; }
    float GetUsedWidth() const override { return static_cast<float>(width_); }
    float GetUsedHeight() const override { return static_cast<float>(height_); }
    uint32_t GetFormat() const override { return formatCode_; }

    void ReleaseDevice() { surface_.reset(); }
    void RecreateDevice();
    void OnDeviceLost(qzVideo*) override { ReleaseDevice(); }
    void OnDeviceReset(qzVideo*) override { RecreateDevice(); }

    // Null when creation failed or the device is between loss and reset.
    qz::platform::d3d::RenderTargetSurface* Surface() const { return surface_.get(); }
    uint32_t MultiSampleQuality() const { return multiSampleQuality_; }

private:
    std::unique_ptr<qz::platform::d3d::RenderTargetSurface> surface_;
    uint32_t width_;
    uint32_t height_;
    uint32_t formatCode_;
    bool lockable_;
    uint32_t multiSampleType_;
    uint32_t multiSampleQuality_;
    qzD3D9Video* device_;
};
