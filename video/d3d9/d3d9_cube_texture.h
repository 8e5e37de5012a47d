// Cube textures: the device object, the handle callers hold and the views of its six faces.
//
// `CreateD3D9Texture` makes a `qzD3D9CubeTexture` for a descriptor of kind 1 (edge length =
// the used width) and hands out a `qzCubeTexture`. Each face is reached as a `qzCubeFace`
// through `GetFace`, which locks and loads that face alone; the views belong to the object
// and live as long as it does. Like 2D objects, a cube object is emptied and re-made around a
// device reset and deleted with its last handle.
#pragma once

#include "video/d3d9/d3d9_texture.h"

#include <array>

class qzD3D9CubeTexture;

class qzCubeFace : public qzTexture {
public:
    uint32_t GetKind() const override { return kTextureKindCubeFace; }
    float GetUsedWidth() const override;
    float GetUsedHeight() const override { return GetUsedWidth(); }
    uint32_t GetFormat() const override;
    qzLockedBits Lock(const qzIntRect& rect, uint32_t level) override;
    void Unlock(uint32_t level) override;
    void LoadFromMemory(const qzIntRect& source, uint32_t level, const qzSourceBits& bits,
                        uint32_t sourceFormat) override;
    // A 24-bit TGA of level 0; nothing for formats other than the 32-bit colour ones.
    bool SaveToFile(const qzSharedString& path) override;

    qzD3D9CubeTexture* owner = nullptr;
    uint32_t face = 0;
};

class qzD3D9CubeTexture : public qzD3D9TextureBase {
public:
    qzD3D9CubeTexture(qzD3D9Video* device, uint32_t edgeLength, uint32_t mipLevels,
                      qz::platform::d3d::Format format, uint32_t usage, uint32_t pool);

    qzTexture* CreateHandle() override;
    // Face i of level 0 goes to "<stem>_<i><extension>", always as BMP.
    bool SaveToFile(const qzSharedString& path) override;
    qzSharedString GetName() const override { return name; }

    std::array<qzCubeFace, 6> faces;
    uint32_t edgeLength = 0;

protected:
    qz::platform::d3d::Result MakeTexture(
        std::unique_ptr<qz::platform::d3d::Texture>& texture) override;
    void LogCreation(bool made) const override;
};

class qzCubeTexture : public qzCubeTextureBase {
public:
    explicit qzCubeTexture(qzD3D9CubeTexture* object);
    ~qzCubeTexture() override;

    void* GetNative() override { return object_; }
    float GetUsedWidth() const override { return static_cast<float>(object_->edgeLength); }
    float GetUsedHeight() const override { return static_cast<float>(object_->edgeLength); }
    uint32_t GetLevelCount() const override { return object_->mipLevels; }
    void SetAddressU(uint32_t mode) override { object_->addressU = mode; }
    void SetAddressV(uint32_t mode) override { object_->addressV = mode; }
    void SetAddressW(uint32_t mode) override { object_->addressW = mode; }
    void SetMipFilter(bool linear) override { object_->mipFilter = linear ? 2 : 0; }
    void SetMipBias(float bias) override { object_->mipBias = bias - 1.5f; }
    void SetName(const qzSharedString& name) override { object_->name = name; }
    qzSharedString GetName() const override { return object_->name; }
    uint32_t GetFormat() const override;
    bool SaveToFile(const qzSharedString& path) override { return object_->SaveToFile(path); }

    // Null for an index outside 0 to 5.
    qzCubeFace* GetFace(uint32_t index) override {
        return index < 6 ? &object_->faces[index] : nullptr;
    }

private:
    qzD3D9CubeTexture* object_;
};
