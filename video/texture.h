// The interface of every texture-like object the video device hands out.
//
// Callers hold `qzTexture` pointers and tell the objects apart by `GetKind` (qzTextureKind in
// video/texture_desc.h). Each operation has a harmless default, so an object overrides only
// what it supports: a cube face, for instance, has a size and a format but no name. Sizes are
// floats because sprite and screen code works in floats.
#pragma once

#include "foundation/math/rect.h"
#include "foundation/shared_string.h"
#include "video/texture_desc.h"
#include "video/video.h"

#include <cstdint>

struct qzTextureSize {
    float width = 0.0f;
    float height = 0.0f;
};

// What `Lock` hands out: the first byte of the rectangle and the bytes from one row to the next.
struct qzLockedBits {
    void* bits = nullptr;
    int32_t pitch = 0;
};

// Pixels handed to `LoadFromMemory`.
struct qzSourceBits {
    const void* bits = nullptr;
    int32_t pitch = 0;
};

class qzTexture {
public:
    virtual uint32_t GetKind() const = 0;
    virtual ~qzTexture() = default;
    // The device object behind a handle, null for objects that are not handles.
    virtual void* GetNative() { return nullptr; }
    virtual void Save(const qzSharedString& path) { (void)path; }
    // Level 0 written to an image file by the background saver (video/d3d9/surface_saver.h):
    // `options` start with the file kind ("JPG", "PNG" or "BMP"); ending in "Immediate" writes
    // the file before returning. The pair form is for a texture saved with another.
    virtual void SaveQueued(const qzSharedString& path, const qzSharedString& options) {
        (void)path, (void)options;
    }
    virtual void SaveQueuedPair(const qzSharedString& path, const qzSharedString& options) {
        (void)path, (void)options;
    }
    virtual void SetUsedRect(const qzFloatRect& rect) { (void)rect; }
    // The texture to bind: an animated texture answers with its current frame.
    virtual qzTexture* GetTexture() { return this; }
    virtual float GetWidth() const { return GetUsedWidth(); }
    virtual float GetHeight() const { return GetUsedHeight(); }
    virtual qzTextureSize GetSize() const { return {GetWidth(), GetHeight()}; }
    virtual float GetUsedWidth() const { return 0.0f; }
    virtual float GetUsedHeight() const { return 0.0f; }
    virtual qzTextureSize GetUsedSize() const { return {GetUsedWidth(), GetUsedHeight()}; }
    virtual uint32_t GetLevelCount() const { return 1; }
    virtual void SetAddressU(uint32_t mode) { (void)mode; }
    virtual void SetAddressV(uint32_t mode) { (void)mode; }
    virtual void SetAddressW(uint32_t mode) { (void)mode; }
    virtual void SetMipFilter(bool linear) { (void)linear; }
    virtual void SetMipBias(float bias) { (void)bias; }
    virtual void SetName(const qzSharedString& name) { (void)name; }
    virtual qzSharedString GetName() const { return {}; }
    // which = 0: magnification only; 2 or more: both filters.
    virtual void SetFilter(bool linear, uint32_t which) { (void)linear, (void)which; }
    virtual uint32_t GetFormat() const = 0;
    virtual qzLockedBits Lock(const qzIntRect& rect, uint32_t level) {
        (void)rect, (void)level;
        return {};
    }
    virtual void Unlock(uint32_t level) { (void)level; }
    // Replaces the content with an image file's (2D textures of the device).
    virtual void LoadFromFile(const qzSharedString& path) { (void)path; }
    // Makes the texture resident ahead of its first use; the GL device keeps every texture
    // resident, so nothing needs doing.
    virtual void PreLoad() {}
    virtual void Fill(const qzIntRect& rect, const qzColour& colour) { (void)rect, (void)colour; }
    // Converts from the source format code to the texture's own.
    virtual void LoadFromMemory(const qzIntRect& source, uint32_t level, const qzSourceBits& bits,
                                uint32_t sourceFormat) {
        (void)source, (void)level, (void)bits, (void)sourceFormat;
    }
    // Replaces the content with a normal map of the source's red channel taken as height,
    // its slopes scaled by `amplitude` (video/formats/normal_map.h).
    virtual void GenerateNormalMap(qzTexture* source, float amplitude) {
        (void)source, (void)amplitude;
    }
    virtual qzTexture* Clone() { return this; }
    virtual bool IsLoaded() const { return true; }
    // Level 0 written to an image file at once; false when nothing was written (the stream
    // reports a failed write itself).
    virtual bool SaveToFile(const qzSharedString& path) {
        (void)path;
        return false;
    }
};

class qzTexture2DBase : public qzTexture {
public:
    uint32_t GetKind() const override { return kTextureKind2D; }
};

// A cube texture hands out a view of each face (0 to 5: +X, -X, +Y, -Y, +Z, -Z) that locks and
// loads that face alone.
class qzCubeTextureBase : public qzTexture {
public:
    uint32_t GetKind() const override { return kTextureKindCube; }
    // Null for an index outside 0 to 5.
    virtual qzTexture* GetFace(uint32_t index) = 0;
};

// The rectangle (0, 0) to the used size: the source of whole-texture sprite draws.
qzFloatRect TextureFullRect(const qzTexture& texture);
