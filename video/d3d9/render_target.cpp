/*
 * Keeps one colour surface in step with its device. Construction makes the surface and then
 * registers for device notices; a loss drops the surface, and a reset makes it again from the
 * size, format and multisample values stored here. Destruction takes the target out of the device
 * before the surface is freed.
 */
#include "video/d3d9/render_target.h"

#include "foundation/console.h"
#include "video/d3d9/d3d9_video.h"
#include "video/texture_format.h"

namespace d3d = qz::platform::d3d;

qzRenderTarget::qzRenderTarget(qzD3D9Video* device, uint32_t width, uint32_t height,
                               uint32_t formatCode, bool lockable, uint32_t multiSampleType,
                               uint32_t multiSampleQuality)
    : width_(width),
      height_(height),
      formatCode_(formatCode),
      lockable_(lockable),
      multiSampleType_(multiSampleType),
      // The layer offers one quality level per sample count.
      multiSampleQuality_(0),
      device_(device) {
    (void)multiSampleQuality;
    RecreateDevice();
    if (device_ != nullptr) {
        device_->AddListener(this);
    }
}

qzRenderTarget::~qzRenderTarget() {
    if (owner == nullptr && surface_) {
        // The device and its GL context are gone already.
        surface_->Abandon();
    }
    // Runs while the surface still exists, so the device lets go of this target before surface_ is
    // freed below.
    if (owner != nullptr && device_ != nullptr) {
        device_->ForgetTarget(this);
    }
    surface_.reset();
}

void qzRenderTarget::RecreateDevice() {
    // Dropping the old surface first means an early return or a failed creation leaves surface_
    // null, not stale.
    surface_.reset();
    if (device_ == nullptr || device_->Device() == nullptr) {
        return;
    }
    const d3d::Format format = TextureFormatToD3D(formatCode_);
    if (d3d::CreateRenderTarget(width_, height_, format, multiSampleType_, multiSampleQuality_,
                                lockable_, surface_) == d3d::kOk) {
        return;
    }
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Failed creating RenderTarget surface");
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Size = %d, %d", width_, height_);
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Format = %d", static_cast<int>(format));
    ConsolePrintfLevel1(&g_Console, "D3D9Video: Dynamic = %d", lockable_ ? 1 : 0);
}
