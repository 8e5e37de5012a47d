// Volume textures: the device object, the handle callers hold and the views of its slices.
//
// `CreateD3D9Texture` makes a `qzD3D9VolumeTexture` for a descriptor of kind 2 (used width
// and height, depth in the width-to-allocate field) and hands out a `qzVolumeTexture`. Volumes
// start out empty and are filled on the device (render targets, shaders); their slices
// (`qzVolumeSlice`, one per depth slice, owned by the object) only report size and format.
#pragma once

#include "foundation/array.h"
#include "video/d3d9/d3d9_texture.h"

class qzD3D9VolumeTexture;

class qzVolumeSlice : public qzTexture {
public:
    uint32_t GetKind() const override { return kTextureKindVolumeSlice; }
    float GetUsedWidth() const override;
    float GetUsedHeight() const override;
    uint32_t GetFormat() const override;

    qzD3D9VolumeTexture* owner = nullptr;
    uint32_t slice = 0;
};

class qzD3D9VolumeTexture : public qzD3D9TextureBase {
public:
    qzD3D9VolumeTexture(qzD3D9Video* device, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t mipLevels, qz::platform::d3d::Format format, uint32_t usage,
                        uint32_t pool);

    qzTexture* CreateHandle() override;
    // Volumes have no image file form.
    bool SaveToFile(const qzSharedString& path) override {
        (void)path;
        return false;
    }
    // Any level: the layer clamps a volume's.
    void SetLevel(uint32_t level) override;

    qzArray<qzVolumeSlice> slices;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;

protected:
    qz::platform::d3d::Result MakeTexture(
        std::unique_ptr<qz::platform::d3d::Texture>& texture) override;
    void LogCreation(bool made) const override;
};

class qzVolumeTexture : public qzTexture {
public:
    explicit qzVolumeTexture(qzD3D9VolumeTexture* object);
    ~qzVolumeTexture() override;

    uint32_t GetKind() const override { return kTextureKindVolume; }
    void* GetNative() override { return object_; }
    float GetUsedWidth() const override { return static_cast<float>(object_->width); }
    float GetUsedHeight() const override { return static_cast<float>(object_->height); }
    void SetAddressU(uint32_t mode) override { object_->addressU = mode; }
    void SetAddressV(uint32_t mode) override { object_->addressV = mode; }
    void SetAddressW(uint32_t mode) override { object_->addressW = mode; }
    void SetMipFilter(bool linear) override { object_->mipFilter = linear ? 2 : 0; }
    void SetMipBias(float bias) override { object_->mipBias = bias - 1.5f; }
    uint32_t GetFormat() const override;

    uint32_t GetDepth() const { return object_->depth; }
    // Null for an index at or past the depth.
    qzVolumeSlice* GetSlice(uint32_t index) {
        return index < object_->slices.count ? &object_->slices[index] : nullptr;
    }

private:
    qzD3D9VolumeTexture* object_;
};
