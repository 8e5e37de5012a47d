// The device's 2D texture objects and the handles callers hold.
//
// `CreateD3D9Texture` turns a descriptor into a `qzD3D9Texture` (the device object: format
// after the fallback chain, size clamped to the device's maximum, sampler settings) and hands
// out its first `qzTexture2D`. Handles share one object through its use count; the last
// handle deleted deletes the object. The object listens to its device: a managed texture keeps
// its pixels through a reset; a default-pool one (dynamic textures) is released before the
// reset and made again, empty, after it, for its owner to fill.
//
//     qzTexture* t = CreateD3D9Texture(video, desc, 0);
//     qzLockedBits bits = t->Lock({0, 0, 4, 4}, 0);  ...  t->Unlock(0);
//     delete t;
//
// The objects listen to their device, so the device keeps no texture lists. DXT1, DXT3 and
// DXT5 are kept as asked (platform/d3d/d3d_texture.h); block locks take whole blocks. Formats the
// device replaces are converted on load (video/formats/pixel_convert.h).
#pragma once

#include "platform/d3d/d3d_texture.h"
#include "video/texture.h"

#include <memory>
#include <vector>

class qzD3D9Video;
class qzTexture2D;

// What the 2D, cube and volume objects share: the device and its GL texture, made on
// construction and, for the default pool, made again (empty) after every device reset; the
// cache key and path, the device format and the sampler settings the device applies when it
// binds the texture. A kind says only how its GL texture is made (`MakeTexture`) and how it
// names itself in the log.
class qzD3D9TextureBase : public qzVideoListener {
public:
    ~qzD3D9TextureBase() override;
    virtual qzTexture* CreateHandle() = 0;
    virtual bool SaveToFile(const qzSharedString& path) = 0;
    virtual qzSharedString GetName() const { return {}; }
    virtual void SetLevel(uint32_t level);

    void ReleaseDevice() { texture_.reset(); }
    void RecreateDevice();
    void OnDeviceLost(qzVideo*) override;
    void OnDeviceReset(qzVideo*) override;

    // Null when creation failed or the device is between loss and reset.
    qz::platform::d3d::Texture* Texture() const { return texture_.get(); }
    // Null once the device is gone.
    qzD3D9Video* Device() const { return owner ? device_ : nullptr; }

    uint32_t key = 0;
    qzSharedString path;
    qz::platform::d3d::Format format = qz::platform::d3d::kFormatUnknown;
    uint32_t usage = 0;
    uint32_t pool = 0;
    uint32_t mipLevels = 0;  // after creation: the levels the GL texture has
    uint32_t addressU = 1;   // wrap
    uint32_t addressV = 1;
    uint32_t addressW = 1;
    uint32_t minFilter = 2;  // linear
    uint32_t magFilter = 2;
    uint32_t mipFilter = 2;
    float mipBias = -1.5f;
    uint32_t maxAnisotropy = 1;
    qzSharedString name;
    int32_t useCount = 0;

protected:
    qzD3D9TextureBase(qzD3D9Video* device, uint32_t mipLevels, qz::platform::d3d::Format format,
                      uint32_t usage, uint32_t pool);
    // Called last by each kind's constructor, once its sizes are set: makes the GL texture and
    // starts listening to the device.
    void CreateOnDevice();
    virtual qz::platform::d3d::Result MakeTexture(
        std::unique_ptr<qz::platform::d3d::Texture>& texture) = 0;
    // One line for the log about a creation on an existing device.
    virtual void LogCreation(bool made) const = 0;

    qzD3D9Video* device_ = nullptr;

private:
    std::unique_ptr<qz::platform::d3d::Texture> texture_;
};

class qzD3D9Texture : public qzD3D9TextureBase {
public:
    qzD3D9Texture(qzD3D9Video* device, uint32_t usedWidth, uint32_t usedHeight, uint32_t width,
                  uint32_t height, uint32_t mipLevels, qz::platform::d3d::Format format,
                  uint32_t usage, uint32_t pool);

    qzTexture* CreateHandle() override;
    bool SaveToFile(const qzSharedString& path) override;
    qzSharedString GetName() const override { return name; }

    uint32_t GetFormat() const;
    qzLockedBits Lock(const qzIntRect& rect, uint32_t level);
    void Unlock(uint32_t level);
    void LoadFromMemory(const qzIntRect& source, uint32_t level, const qzSourceBits& bits,
                        uint32_t sourceFormat);
    void Fill(const qzIntRect& rect, const qzColour& colour);
    // Replaces the texture with the image file's pixels (PNG, TGA, BMP, JPG, GIF) and a full
    // chain of smaller levels made from them, in the object's format; the size becomes the
    // file's. False, with a console line, when the file cannot be read.
    bool LoadFromFile(const qzSharedString& path);
    // Level 0's used rectangle written in the background (video/d3d9/surface_saver.h), or at
    // once when the options end with "Immediate" (single saves only).
    void SaveQueued(const qzSharedString& path, const qzSharedString& options, bool pair);
    // Every level becomes the normal map of the source's level 0 (video/formats/normal_map.h),
    // resampled to the level's size. The source is a 2D texture (an animated texture's current
    // frame); "Failed generating normalmap" when there is none or it cannot be read.
    void GenerateNormalMap(qzTexture* source, float amplitude);

    uint32_t usedWidth = 0;
    uint32_t usedHeight = 0;
    uint32_t width = 0;
    uint32_t height = 0;

protected:
    qz::platform::d3d::Result MakeTexture(
        std::unique_ptr<qz::platform::d3d::Texture>& texture) override;
    void LogCreation(bool made) const override;

private:
    // Level 0's used rectangle (within the level), rows packed; false when there is nothing.
    bool ReadUsedPixels(std::vector<uint32_t>& argb, uint32_t& w, uint32_t& h) const;
};

class qzTexture2D : public qzTexture2DBase {
public:
    explicit qzTexture2D(qzD3D9Texture* object);
    ~qzTexture2D() override;

    void* GetNative() override { return object_; }
    void Save(const qzSharedString& path) override { SaveToFile(path); }
    void SaveQueued(const qzSharedString& path, const qzSharedString& options) override {
        object_->SaveQueued(path, options, false);
    }
    void SaveQueuedPair(const qzSharedString& path, const qzSharedString& options) override {
        object_->SaveQueued(path, options, true);
    }
    void SetUsedRect(const qzFloatRect& rect) override;
    float GetWidth() const override { return static_cast<float>(object_->width); }
    float GetHeight() const override { return static_cast<float>(object_->height); }
    float GetUsedWidth() const override { return static_cast<float>(object_->usedWidth); }
    float GetUsedHeight() const override { return static_cast<float>(object_->usedHeight); }
    uint32_t GetLevelCount() const override { return object_->mipLevels; }
    void SetAddressU(uint32_t mode) override { object_->addressU = mode; }
    void SetAddressV(uint32_t mode) override { object_->addressV = mode; }
    void SetAddressW(uint32_t mode) override { object_->addressW = mode; }
    void SetMipFilter(bool linear) override { object_->mipFilter = linear ? 2 : 0; }
    // The handle's bias is relative to the object's default of -1.5.
    void SetMipBias(float bias) override { object_->mipBias = bias - 1.5f; }
    void SetName(const qzSharedString& name) override { object_->name = name; }
    qzSharedString GetName() const override { return object_->name; }
    void SetFilter(bool linear, uint32_t which) override;
    uint32_t GetFormat() const override { return object_->GetFormat(); }
    qzLockedBits Lock(const qzIntRect& rect, uint32_t level) override {
        return object_->Lock(rect, level);
    }
    void Unlock(uint32_t level) override { object_->Unlock(level); }
    void Fill(const qzIntRect& rect, const qzColour& colour) override {
        object_->Fill(rect, colour);
    }
    void LoadFromMemory(const qzIntRect& source, uint32_t level, const qzSourceBits& bits,
                        uint32_t sourceFormat) override {
        object_->LoadFromMemory(source, level, bits, sourceFormat);
    }
    void LoadFromFile(const qzSharedString& path) override { object_->LoadFromFile(path); }
    void GenerateNormalMap(qzTexture* source, float amplitude) override {
        object_->GenerateNormalMap(source, amplitude);
    }
    qzTexture* Clone() override { return new qzTexture2D(object_); }
    bool IsLoaded() const override { return object_->Texture() != nullptr; }
    bool SaveToFile(const qzSharedString& path) override { return object_->SaveToFile(path); }

private:
    qzD3D9Texture* object_;
};

// Locking and loading shared by the texture objects; `face` is 0 for 2D textures.
qzLockedBits LockTextureRect(qz::platform::d3d::Texture* texture, uint32_t face,
                             const qzIntRect& rect, uint32_t level);
void LoadTextureLevel(qz::platform::d3d::Texture& texture, uint32_t face, uint32_t level,
                      const qzIntRect& source, const qzSourceBits& bits, uint32_t sourceFormat);

// Null when the device has no supported format for the descriptor or cannot make the texture.
// 2D descriptors give a `qzTexture2D`, cube descriptors a `qzCubeTexture`,
// volume descriptors a `qzVolumeTexture`.
qzTexture* CreateD3D9Texture(qzD3D9Video& video, const qzTextureDesc& desc, uint32_t key);
