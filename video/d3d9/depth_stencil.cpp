/*
 * Keeps a depth-stencil surface alive across device resets and chooses the depth format for new
 * ones. The creation parameters are stored in the object, so the surface can be released on loss
 * and rebuilt from them on reset. On destruction the object first has the device drop it from its
 * stacks and bindings, then lets the surface go.
 */
#include "video/d3d9/depth_stencil.h"

#include "foundation/console.h"
#include "video/d3d9/d3d9_video.h"

#include <initializer_list>

namespace d3d = qz::platform::d3d;

// Registers as a listener even when the first creation failed, so the next device reset tries
// again.
qzDepthStencil::qzDepthStencil(qzD3D9Video* device, uint32_t width, uint32_t height,
                               d3d::Format format, bool discard, uint32_t multiSampleType,
                               uint32_t multiSampleQuality)
    : width_(width),
      height_(height),
      format_(format),
      discard_(discard),
      multiSampleType_(multiSampleType),
      multiSampleQuality_(multiSampleQuality),
      device_(device) {
    RecreateDevice();
    if (device_ != nullptr) {
        device_->AddListener(this);
    }
}

qzDepthStencil::~qzDepthStencil() {
    // The owner is tested first because device_ is not cleared when the device goes away. The call
    // must come before the surface is released below, while the bindings may still use it.
    if (owner != nullptr && device_ != nullptr) {
        device_->ForgetTarget(this);  // the stacks and bindings must not name it later
    }
    if (owner == nullptr && surface_) {
        // The device and its GL context are gone already.
        surface_->Abandon();
    }
    surface_.reset();
}

void qzDepthStencil::RecreateDevice() {
    // Released before the device check, so an early return leaves Surface() null.
    surface_.reset();
    if (device_ == nullptr || device_->Device() == nullptr) {
        return;
    }
    if (d3d::CreateDepthStencilSurface(width_, height_, format_, multiSampleType_,
                                       multiSampleQuality_, discard_, surface_) == d3d::kOk) {
        LogPrintfVerbose(&g_Console, "D3D9Video: DepthStencil surface created");
        return;
    }
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Failed creating DepthStencil surface");
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Size = %d, %d", width_, height_);
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Format = %d", static_cast<int>(format_));
    ConsolePrintfLevel1(&g_Console, "D3D9Video: AutoDiscard = %d", discard_ ? 1 : 0);
}

d3d::Format ChooseDepthFormat(d3d::Format renderTarget, d3d::Format requested,
                              const qzDepthFormatCheck& supported) {
    // Stops at the first accepted candidate. With D16 requested, D16 refused and D24S8 accepted,
    // the result is D24S8 and D32 is not asked about. The check must hold a callable, since
    // calling an empty std::function throws.
    auto first = [&](std::initializer_list<d3d::Format> chain) {
        for (d3d::Format candidate : chain) {
            if (supported(renderTarget, candidate)) {
                return candidate;
            }
        }
        return d3d::kFormatUnknown;
    };
    switch (requested) {
        case d3d::kFormatD32:
            return first({d3d::kFormatD32, d3d::kFormatD24S8, d3d::kFormatD16});
        case d3d::kFormatD24S8:
            return first({d3d::kFormatD24S8, d3d::kFormatD32, d3d::kFormatD16});
        case d3d::kFormatD16:
            return first({d3d::kFormatD16, d3d::kFormatD24S8, d3d::kFormatD32});
        default:
            return d3d::kFormatUnknown;
    }
}
