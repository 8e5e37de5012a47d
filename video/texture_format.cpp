/*
 * Translates between the engine's texture format codes and Direct3D formats, and picks a
 * substitute when a device lacks the wanted format. One table, indexed by code, serves both
 * directions of the translation. The substitutes come from a fixed preference list for each
 * format, tested through a check the caller supplies. Failure is a return value throughout: the
 * unknown format, the "no code" value or 0 bits.
 */
#include "video/texture_format.h"

#include <initializer_list>

namespace d3d = qz::platform::d3d;

namespace {

// Indexed by code; codes 16, 17 and 22 have no device format, 18 to 21 all share A8L8.
constexpr d3d::Format kCodeFormats[] = {
    d3d::kFormatA8R8G8B8,      d3d::kFormatX8R8G8B8,
    d3d::kFormatR8G8B8,        d3d::kFormatA8,
    d3d::kFormatDXT1,          d3d::kFormatDXT3,
    d3d::kFormatDXT5,          d3d::kFormatR16F,
    d3d::kFormatR32F,          d3d::kFormatA16B16G16R16F,
    d3d::kFormatA32B32G32R32F, d3d::kFormatD32,
    d3d::kFormatD24S8,         d3d::kFormatD16,
    d3d::kFormatA16B16G16R16,  d3d::kFormatA2R10G10B10,
    d3d::kFormatUnknown,       d3d::kFormatUnknown,
    d3d::kFormatA8L8,          d3d::kFormatA8L8,
    d3d::kFormatA8L8,          d3d::kFormatA8L8,
    d3d::kFormatUnknown,       d3d::kFormatG16R16F,
    d3d::kFormatG32R32F,
};
// Taken from the table itself, so an added row widens the range both lookups accept.
constexpr uint32_t kCodeCount = sizeof(kCodeFormats) / sizeof(kCodeFormats[0]);

}  // namespace

// Codes past the end of the table give the same answer as the codes that have no device format, so
// callers have one value to test.
d3d::Format TextureFormatToD3D(uint32_t code) {
    return code < kCodeCount ? kCodeFormats[code] : d3d::kFormatUnknown;
}

uint32_t D3DToTextureFormat(d3d::Format format) {
    // A8L8 stands for four codes, so it has no way back; neither has "unknown".
    if (format == d3d::kFormatUnknown || format == d3d::kFormatA8L8) {
        return kTextureNoCode;
    }
    // Apart from the two formats turned away above, each format stands in the table once, so the
    // first match is the only one. Formats absent from it, such as L8 or D24X8, have no code even
    // though `ChooseSupportedFormat` can return them.
    for (uint32_t code = 0; code < kCodeCount; ++code) {
        if (kCodeFormats[code] == format) {
            return code;
        }
    }
    return kTextureNoCode;
}

// For the DXT codes this is not the stored size, which is 4 bits a pixel for DXT1 and 8 for DXT3
// and DXT5. Codes not listed, the float and depth ones among them, give 0, so check for that
// before dividing by the result.
uint32_t GetFormatBits(uint32_t code) {
    switch (code) {
        case kTextureA8R8G8B8:
        case kTextureX8R8G8B8:
        case kTextureDXT3:
        case kTextureDXT5:
            return 32;
        case kTextureR8G8B8:
            return 24;
        case kTextureA8:
            return 8;
        case kTextureDXT1:
            return 16;
        default:
            return 0;
    }
}

d3d::Format ChooseSupportedFormat(uint32_t usage, d3d::ResourceType type, d3d::Format format,
                                  const qzFormatCheck& supported) {
    using namespace d3d;
    // Asks about the candidates from left to right and stops at the first one supported, so the
    // order in each list below is the order of preference.
    auto first = [&](std::initializer_list<Format> chain) {
        for (Format candidate : chain) {
            if (supported(usage, type, candidate)) {
                return candidate;
            }
        }
        return kFormatUnknown;
    };
    switch (static_cast<uint32_t>(format)) {
        case kFormatR8G8B8:
            return first({kFormatR8G8B8, kFormatX8R8G8B8, kFormatDXT1, kFormatDXT3, kFormatDXT5,
                          kFormatR5G6B5});
        case kFormatA8R8G8B8:
            return first({kFormatA8R8G8B8, kFormatDXT3, kFormatDXT5, kFormatA4R4G4B4, kFormatDXT1});
        case kFormatX8R8G8B8:
            return first({kFormatX8R8G8B8, kFormatR8G8B8, kFormatDXT1, kFormatDXT3, kFormatDXT5,
                          kFormatR5G6B5});
        // L8 is tried ahead of A8, so a device that supports both gets L8. In the other lists,
        // A8L8's aside, the requested format comes first.
        case kFormatA8:
            return first({kFormatL8, kFormatA8});
        case kFormatA2R10G10B10:
            return first({kFormatA2R10G10B10, kFormatA8R8G8B8});
        case kFormatA16B16G16R16:
            return first({kFormatA16B16G16R16, kFormatA8R8G8B8});
        case kFormatA8L8:
            // Without 32-bit colour there is no lossless home for two channels; a 16-bit
            // colour format keeps both at reduced precision.
            return first({kFormatA8R8G8B8, kFormatA4R4G4B4});
        case kFormatD32:
            return first({kFormatD32, kFormatD24S8, kFormatD24X8, kFormatD16});
        // Only the first entry has stencil bits. On a device that supports just D32 and D16, the
        // first two fail and D32 is returned, so a caller that needs stencil must look at the
        // result.
        case kFormatD24S8:
            return first({kFormatD24S8, kFormatD24X8, kFormatD32, kFormatD16});
        case kFormatD16:
            return first({kFormatD16, kFormatD24X8, kFormatD24S8, kFormatD32});
        // Single-channel formats are tried before A8R8G8B8, and the other float format before the
        // integer ones, which cannot hold values outside 0 to 1.
        case kFormatR16F:
            return first(
                {kFormatR16F, kFormatR32F, kFormatL16, kFormatL8, kFormatA8, kFormatA8R8G8B8});
        case kFormatR32F:
            return first(
                {kFormatR32F, kFormatR16F, kFormatL16, kFormatL8, kFormatA8, kFormatA8R8G8B8});
        // There is no two-channel substitute in the list: the fallback keeps 16-bit floats and
        // carries two more channels.
        case kFormatG16R16F:
            return first({kFormatG16R16F, kFormatA16B16G16R16F});
        case kFormatA16B16G16R16F:
            return first({kFormatA16B16G16R16F, kFormatA32B32G32R32F});
        case kFormatG32R32F:
            return first({kFormatG32R32F, kFormatA32B32G32R32F});
        case kFormatA32B32G32R32F:
            return first({kFormatA32B32G32R32F, kFormatA16B16G16R16F});
        // After the other DXT formats come only formats without alpha, so DXT1's one-bit alpha is
        // lost there. DXT3 and DXT5 fall back to formats that have alpha.
        case kFormatDXT1:
            return first({kFormatDXT1, kFormatDXT3, kFormatDXT5, kFormatX8R8G8B8, kFormatR8G8B8,
                          kFormatR5G6B5});
        case kFormatDXT3:
            return first({kFormatDXT3, kFormatDXT5, kFormatA8R8G8B8, kFormatA4R4G4B4});
        case kFormatDXT5:
            return first({kFormatDXT5, kFormatDXT3, kFormatA8R8G8B8, kFormatA4R4G4B4});
        // Reached by the unknown format and by those that serve only as substitutes, such as L16
        // or R5G6B5; the device is not asked about them.
        default:
            return kFormatUnknown;
    }
}
