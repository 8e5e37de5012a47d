// The engine's texture format codes and their device formats.
//
// Texture files and descriptors name formats by a small code (0 A8R8G8B8 ... 24 G32R32F);
// the device layer by its Direct3D-style number. `TextureFormatToD3D` and `D3DToTextureFormat`
// translate, `GetFormatBits` gives the bits that make a source row pitch (width x bits / 8; for
// block formats the pitch of one row of 4 x 4 blocks), and `ChooseSupportedFormat` walks a
// request's fallback chain until the device supports a format:
//
//     Format f = ChooseSupportedFormat(0, kResourceTexture, kFormatDXT1, supports);
#pragma once

#include "platform/d3d/d3d_texture.h"

#include <cstdint>
#include <functional>

enum qzTextureFormat : uint32_t {
    kTextureA8R8G8B8 = 0,
    kTextureX8R8G8B8 = 1,
    kTextureR8G8B8 = 2,
    kTextureA8 = 3,
    kTextureDXT1 = 4,
    kTextureDXT3 = 5,
    kTextureDXT5 = 6,
    kTextureR16F = 7,
    kTextureR32F = 8,
    kTextureA16B16G16R16F = 9,
    kTextureA32B32G32R32F = 10,
    kTextureD32 = 11,
    kTextureD24S8 = 12,
    kTextureD16 = 13,
    kTextureA16B16G16R16 = 14,
    kTextureA2R10G10B10 = 15,
    kTextureG16R16F = 23,
    kTextureG32R32F = 24,
    // A device format without a code; the device reads it as "no forced format".
    kTextureNoCode = 25,
};

qz::platform::d3d::Format TextureFormatToD3D(uint32_t code);
uint32_t D3DToTextureFormat(qz::platform::d3d::Format format);
uint32_t GetFormatBits(uint32_t code);

// Asks whether the device takes a format for a usage and resource type.
using qzFormatCheck = std::function<bool(uint32_t usage, qz::platform::d3d::ResourceType type,
                                         qz::platform::d3d::Format format)>;

// The first supported format of the request's fallback chain; kFormatUnknown when none is.
qz::platform::d3d::Format ChooseSupportedFormat(uint32_t usage,
                                                qz::platform::d3d::ResourceType type,
                                                qz::platform::d3d::Format format,
                                                const qzFormatCheck& supported);
