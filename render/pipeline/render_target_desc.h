// The descriptor of a screen-sized buffer that a renderer draws into and then samples: one
// level, a render target, used and allocated at the same size.
//
//     qzTexture* light = video->AcquireTempTexture(RenderTextureDesc(width, height));
//
// A size below 1 asks for 1, so an empty view still gets a texture the device can make.
#pragma once

#include "video/texture_desc.h"
#include "video/texture_format.h"

#include <algorithm>
#include <cstdint>

inline qzTextureDesc RenderTextureDesc(int32_t width, int32_t height,
                                       uint32_t format = kTextureA8R8G8B8) {
    qzTextureDesc desc;
    desc.format = format;
    desc.usedWidth = desc.width = static_cast<uint32_t>(std::max(width, 1));
    desc.usedHeight = desc.height = static_cast<uint32_t>(std::max(height, 1));
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    return desc;
}
