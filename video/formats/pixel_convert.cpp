#include "video/formats/pixel_convert.h"

#include "platform/d3d/block_compression.h"
#include "video/texture_format.h"

#include <cstring>

namespace d3d = qz::platform::d3d;

bool DecodeToArgb(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                  uint32_t height, std::vector<uint32_t>& argb) {
    argb.assign(static_cast<size_t>(width) * height, 0);
    const d3d::Format format = TextureFormatToD3D(code);
    if (d3d::IsBlockFormat(format)) {
        d3d::DecodeBlocks(format, source, static_cast<size_t>(pitch), width, height, argb.data());
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = source + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t& out = argb[static_cast<size_t>(y) * width + x];
            switch (code) {
                case kTextureA8R8G8B8:
                    std::memcpy(&out, row + 4 * x, 4);
                    break;
                case kTextureX8R8G8B8:
                    std::memcpy(&out, row + 4 * x, 4);
                    out |= 0xFF000000u;
                    break;
                case kTextureR8G8B8:
                    out = 0xFF000000u | row[3 * x] | row[3 * x + 1] << 8 |
                          static_cast<uint32_t>(row[3 * x + 2]) << 16;
                    break;
                case kTextureA8:
                    out = static_cast<uint32_t>(row[x]) << 24;
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

bool EncodeFromArgb(uint32_t argb, d3d::Format format, uint8_t* target) {
    switch (format) {
        case d3d::kFormatA8R8G8B8:
        case d3d::kFormatX8R8G8B8:
            std::memcpy(target, &argb, 4);
            return true;
        case d3d::kFormatR5G6B5: {
            const uint16_t c = static_cast<uint16_t>(((argb >> 19) & 31) << 11 |
                                                     ((argb >> 10) & 63) << 5 | ((argb >> 3) & 31));
            std::memcpy(target, &c, 2);
            return true;
        }
        case d3d::kFormatA1R5G5B5:
        case d3d::kFormatX1R5G5B5: {
            const uint16_t c =
                static_cast<uint16_t>((argb >> 31) << 15 | ((argb >> 19) & 31) << 10 |
                                      ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31));
            std::memcpy(target, &c, 2);
            return true;
        }
        default:
            return false;
    }
}
