// The texture descriptor every texture creation takes, and its 32-byte stored form.
//
// Texture files hold descriptors verbatim (little-endian); `ReadTextureDesc` and
// `WriteTextureDesc` move between the struct and those 32 bytes.
#pragma once

#include <cstdint>

enum qzTextureKind : uint32_t {
    kTextureKind2D = 0,
    kTextureKindCube = 1,
    kTextureKindVolume = 2,
    kTextureKindCubeFace = 3,
    kTextureKindVolumeSlice = 4,
    kTextureKindRenderTarget = 5,
    kTextureKindDepthStencil = 6,
    kTextureKindAnimated = 7,
};

struct qzTextureDesc {
    uint32_t format = 0;  // texture format code (video/texture_format.h)
    uint32_t kind = kTextureKind2D;
    uint32_t usedWidth = 0;   // 2D: the image's width; cube: edge length; volume: width
    uint32_t usedHeight = 0;  // volume: height
    uint32_t width = 0;       // to allocate (2D); volume: depth
    uint32_t height = 0;      // to allocate (2D)
    uint32_t mipLevels = 0;
    uint8_t dynamic = 0;
    uint8_t renderTarget = 0;
    uint8_t autoGenMipmaps = 0;
    uint8_t padding = 0;

    friend constexpr bool operator==(const qzTextureDesc&, const qzTextureDesc&) = default;
};

constexpr uint32_t kTextureDescBytes = 32;

qzTextureDesc ReadTextureDesc(const uint8_t* bytes);
void WriteTextureDesc(const qzTextureDesc& desc, uint8_t* bytes);
