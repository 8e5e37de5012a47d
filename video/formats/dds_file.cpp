/*
 * Turns DDS bytes held in memory into a format code, a size and one byte vector per mip level. The
 * header is checked first, then its pixel format fields are mapped to a texture code, and
 * `TextureLevelBytes` uses that code to tell how far each level reaches into the data behind the
 * header. A failed read leaves the caller's image empty.
 */
#include "video/formats/dds_file.h"

#include "video/texture_format.h"

#include <algorithm>

namespace {

constexpr uint32_t kHeaderBytes = 128;  // magic and the 124-byte header
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

// Builds the value low byte first, so neither alignment nor host byte order matters. Nothing is
// bounds-checked here: the caller makes sure that offset + 4 lies within the data.
uint32_t Get32(const uint8_t* bytes, size_t offset) {
    const uint8_t* p = bytes + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Block formats round each side up to whole 4 x 4 blocks: 5 x 3 in DXT1 is 2 x 1 blocks, 16 bytes,
// and a 1 x 1 level still takes a full block. The 64-bit sides keep w + 3 from wrapping.
uint64_t TextureLevelBytes(uint32_t code, uint32_t width, uint32_t height) {
    const uint64_t w = width;
    const uint64_t h = height;
    switch (code) {
        case kTextureDXT1:
            return ((w + 3) / 4) * ((h + 3) / 4) * 8;
        case kTextureDXT3:
        case kTextureDXT5:
            return ((w + 3) / 4) * ((h + 3) / 4) * 16;
        default:
            return w * h * GetFormatBits(code) / 8;
    }
}

bool ReadDdsFile(const uint8_t* bytes, size_t size, qzDdsImage& image) {
    image = {};
    if (bytes == nullptr || size < kHeaderBytes || Get32(bytes, 0) != 0x20534444 ||  // 'DDS '
        Get32(bytes, 4) != 124 || Get32(bytes, 76) != 32) {
        return false;
    }
    const uint32_t height = Get32(bytes, 12);
    const uint32_t width = Get32(bytes, 16);
    const uint32_t mipCount = std::max(1u, Get32(bytes, 28));
    const uint32_t pixelFlags = Get32(bytes, 80);
    const uint32_t fourCC = Get32(bytes, 84);
    const uint32_t bitCount = Get32(bytes, 88);
    const uint32_t redMask = Get32(bytes, 92);
    const uint32_t greenMask = Get32(bytes, 96);
    const uint32_t blueMask = Get32(bytes, 100);
    const uint32_t alphaMask = Get32(bytes, 104);
    if (width == 0 || height == 0 || (Get32(bytes, 112) & (kCaps2Cube | kCaps2Volume))) {
        return false;
    }
    if (pixelFlags & kFourCC) {
        switch (fourCC) {
            case 0x31545844:
                image.format = kTextureDXT1;
                break;
            case 0x33545844:
                image.format = kTextureDXT3;
                break;
            case 0x35545844:
                image.format = kTextureDXT5;
                break;
            default:
                return false;
        }
    } else if ((pixelFlags & kRgb) && redMask == 0xFF0000 && greenMask == 0xFF00 &&
               blueMask == 0xFF) {
        if (bitCount == 32) {
            // Alpha counts only when both the flag and the mask announce it; otherwise the top
            // byte is treated as unused.
            image.format = (pixelFlags & kAlphaPixels) && alphaMask == 0xFF000000
                               ? kTextureA8R8G8B8
                               : kTextureX8R8G8B8;
        } else if (bitCount == 24) {
            image.format = kTextureR8G8B8;
        } else {
            return false;
        }
    } else {
        return false;
    }
    image.width = width;
    image.height = height;
    size_t offset = kHeaderBytes;
    uint32_t w = width;
    uint32_t h = height;
    // A level count beyond the chain or beyond what the file holds is damage, caught here
    // before anything is allocated for it.
    for (uint32_t level = 0; level < mipCount && level < 32; ++level) {
        const uint64_t levelBytes = TextureLevelBytes(image.format, w, h);
        // offset never exceeds size here, so the subtraction cannot wrap.
        if (levelBytes > size - offset) {
            image = {};
            return false;
        }
        image.levels.emplace_back(bytes + offset, bytes + offset + levelBytes);
        offset += levelBytes;
        // The chain ends at 1 x 1 whatever count the header gives: 8 x 2 yields 8 x 2, 4 x 1, 2 x
        // 1 and 1 x 1.
        if (w == 1 && h == 1) {
            break;
        }
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return true;
}
