/*
 * Creates a volume texture on the device, gives each depth slice a view that points back to it,
 * and shares the object among counted handles. Construction makes the texture first, then the
 * slices, then registers for device events. The last handle to go deletes the object, and the
 * slices go with it.
 */
#include "video/d3d9/d3d9_volume_texture.h"

#include "foundation/console.h"
#include "video/d3d9/d3d9_video.h"
#include "video/texture_format.h"

namespace d3d = qz::platform::d3d;

float qzVolumeSlice::GetUsedWidth() const {
    return static_cast<float>(owner->width);
}

float qzVolumeSlice::GetUsedHeight() const {
    return static_cast<float>(owner->height);
}

uint32_t qzVolumeSlice::GetFormat() const {
    return D3DToTextureFormat(owner->format);
}

qzD3D9VolumeTexture::qzD3D9VolumeTexture(qzD3D9Video* device, uint32_t width_, uint32_t height_,
                                         uint32_t depth_, uint32_t mipLevels_, d3d::Format format_,
                                         uint32_t usage_, uint32_t pool_)
    : width(width_), height(height_), depth(depth_), mipLevels(mipLevels_), device_(device) {
    // These must be set before RecreateDevice, which reads the format and usage.
    format = format_;
    usage = usage_;
    pool = pool_;
    RecreateDevice();
    // The slices follow a volume that exists: a depth the device refused makes none.
    if (texture_) {
        // A depth of 4 makes slices 0 to 3. Each reads its size and format through the owner
        // pointer, so it is valid only as long as the volume.
        slices.Resize(depth);
        for (uint32_t i = 0; i < depth; ++i) {
            slices[i].owner = this;
            slices[i].slice = i;
        }
    }
    if (device_ != nullptr) {
        device_->AddListener(this);
    }
}

qzD3D9VolumeTexture::~qzD3D9VolumeTexture() {
    // Leaving the listener list first keeps the device from calling a half-destroyed object.
    // Abandon has to precede the reset, which destroys the texture wrapper.
    if (owner != nullptr) {
        owner->RemoveListener(this);
    } else if (texture_) {
        texture_->Abandon();  // the device and its GL context are gone already
    }
    texture_.reset();
}

qzTexture* qzD3D9VolumeTexture::CreateHandle() {
    return new qzVolumeTexture(this);
}

void qzD3D9VolumeTexture::RecreateDevice() {
    texture_.reset();
    if (device_ != nullptr && device_->Device() != nullptr &&
        d3d::CreateVolumeTexture(width, height, depth, mipLevels, usage, format, texture_) ==
            d3d::kOk) {
        // The count actually made replaces the one asked for, so a later recreation requests that
        // same number.
        mipLevels = texture_->LevelCount();
        LogPrintfVerbose(&g_Console, "D3D9Video: Volume texture created");
    } else {
        ConsolePrintfLevel1(&g_Console, "D3D9Video: Failed creating volume texture");
    }
}

void qzD3D9VolumeTexture::SetLevel(uint32_t level) {
    if (texture_) {
        texture_->SetLod(level);
    }
}

// Handles share one object, so an address mode or mip setting made through one shows through the
// others. The object must not be null.
qzVolumeTexture::qzVolumeTexture(qzD3D9VolumeTexture* object) : object_(object) {
    ++object_->useCount;
}

qzVolumeTexture::~qzVolumeTexture() {
    if (--object_->useCount == 0) {
        delete object_;
    }
}

uint32_t qzVolumeTexture::GetFormat() const {
    return D3DToTextureFormat(object_->format);
}
