// Depth-stencil surfaces the device hands out as textures of kind 6.
//
// The device's depth-stencil creation picks the format (`ChooseDepthFormat`) and makes a
// `qzDepthStencil`; render-target code binds it through the depth-stencil stack. Like the
// texture objects it listens to its device: the surface is released before a reset and made
// again after it. A failed creation leaves the surface null and logs the request.
#pragma once

#include "platform/d3d/d3d_depth_stencil.h"
#include "video/texture.h"

#include <functional>
#include <memory>

class qzD3D9Video;

class qzDepthStencil : public qzTexture, public qzVideoListener {
public:
    qzDepthStencil(qzD3D9Video* device, uint32_t width, uint32_t height,
                   qz::platform::d3d::Format format, bool discard, uint32_t multiSampleType,
                   uint32_t multiSampleQuality);
    ~qzDepthStencil() override;

    uint32_t GetKind() const override { return kTextureKindDepthStencil; }
    float GetUsedWidth() const override { return static_cast<float>(width_); }
    float GetUsedHeight() const override { return static_cast<float>(height_); }
    // Depth surfaces all report D16's code: callers only ask whether it is a depth format.
    uint32_t GetFormat() const override { return 13; }

    void ReleaseDevice() { surface_.reset(); }
    void RecreateDevice();
    void OnDeviceLost(qzVideo*) override { ReleaseDevice(); }
    void OnDeviceReset(qzVideo*) override { RecreateDevice(); }

    // Null when creation failed or the device is between loss and reset.
    qz::platform::d3d::DepthStencilSurface* Surface() const { return surface_.get(); }

private:
    std::unique_ptr<qz::platform::d3d::DepthStencilSurface> surface_;
    uint32_t width_;
    uint32_t height_;
    qz::platform::d3d::Format format_;
    bool discard_;
    uint32_t multiSampleType_;
    uint32_t multiSampleQuality_;
    qzD3D9Video* device_;
};

// Asks whether a depth format suits a render-target format (usage, type and match checks).
using qzDepthFormatCheck =
    std::function<bool(qz::platform::d3d::Format renderTarget, qz::platform::d3d::Format depth)>;

// The first depth format in the request's order that the device supports with the render
// target: D32 asks D32, D24S8, D16; D24S8 asks D24S8, D32, D16; D16 asks D16, D24S8, D32.
// kFormatUnknown for other requests or when none qualifies.
qz::platform::d3d::Format ChooseDepthFormat(qz::platform::d3d::Format renderTarget,
                                            qz::platform::d3d::Format requested,
                                            const qzDepthFormatCheck& supported);
