#include "video/formats/pixel_convert.h"

#include "video/texture_format.h"

#include <cstring>

namespace d3d = qz::platform::d3d;

namespace {

uint32_t Expand565(uint16_t c) {
    const uint32_t r = (c >> 11) & 31;
    const uint32_t g = (c >> 5) & 63;
    const uint32_t b = c & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t sum) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        out |= ((ca * wa + cb * wb) / sum) << shift;
    }
    return out;
}

// The colour half of every block format: two 5-6-5 end points and sixteen 2-bit indices.
void DecodeColourBlock(const uint8_t* block, bool allowTransparent, uint32_t out[16]) {
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    uint32_t palette[4] = {Expand565(c0), Expand565(c1), 0, 0};
    if (c0 > c1 || !allowTransparent) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = 0;  // transparent black
    }
    for (int i = 0; i < 16; ++i) {
        out[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
    }
}

void DecodeBlock(const uint8_t* block, uint32_t code, uint32_t out[16]) {
    if (code == kTextureDXT1) {
        DecodeColourBlock(block, true, out);
        return;
    }
    DecodeColourBlock(block + 8, false, out);
    if (code == kTextureDXT3) {
        for (int i = 0; i < 16; ++i) {
            const uint32_t a = (block[i / 2] >> (4 * (i % 2))) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17) << 24);
        }
        return;
    }
    uint32_t alpha[8] = {block[0], block[1]};
    if (alpha[0] > alpha[1]) {
        for (uint32_t k = 1; k < 7; ++k) {
            alpha[k + 1] = ((7 - k) * alpha[0] + k * alpha[1]) / 7;
        }
    } else {
        for (uint32_t k = 1; k < 5; ++k) {
            alpha[k + 1] = ((5 - k) * alpha[0] + k * alpha[1]) / 5;
        }
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        out[i] = (out[i] & 0x00FFFFFFu) | (alpha[(bits >> (3 * i)) & 7] << 24);
    }
}

}  // namespace

bool DecodeToArgb(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                  uint32_t height, std::vector<uint32_t>& argb) {
    argb.assign(static_cast<size_t>(width) * height, 0);
    if (code == kTextureDXT1 || code == kTextureDXT3 || code == kTextureDXT5) {
        const uint32_t blockBytes = code == kTextureDXT1 ? 8 : 16;
        for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                uint32_t pixels[16];
                DecodeBlock(source + static_cast<size_t>(by) * pitch + bx * blockBytes, code,
                            pixels);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4;
                    const uint32_t y = by * 4 + i / 4;
                    if (x < width && y < height) {
                        argb[static_cast<size_t>(y) * width + x] = pixels[i];
                    }
                }
            }
        }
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
