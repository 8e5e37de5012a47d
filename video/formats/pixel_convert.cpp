/*
 * Converts texels between stored texture formats and two working forms, 32-bit ARGB and four
 * floats. Both decoders ask `FloatLayoutOf` whether a code is a float format and share
 * `DecodeFloatPixel` for those; `DecodeToFloats` sends other codes through `DecodeToArgb` and
 * rescales the bytes. In the other direction, `EncodeFromArgb` packs one pixel at a time. The
 * half-float conversions work directly on the IEEE bit patterns and serve both directions.
 */
#include "video/formats/pixel_convert.h"

#include "platform/d3d/block_compression.h"
#include "video/texture_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d = qz::platform::d3d;

namespace {

// Channels and bytes per channel of the float formats; 0 channels for any other code.
struct FloatLayout {
    uint32_t channels = 0;
    uint32_t bytes = 0;
};

FloatLayout FloatLayoutOf(uint32_t code) {
    switch (code) {
        case kTextureR16F:
            return {1, 2};
        case kTextureG16R16F:
            return {2, 2};
        case kTextureA16B16G16R16F:
            return {4, 2};
        case kTextureR32F:
            return {1, 4};
        case kTextureG32R32F:
            return {2, 4};
        case kTextureA32B32G32R32F:
            return {4, 4};
        default:
            return {};
    }
}

// Channels the format lacks stay 1, so an R16F texel reads as (r, 1, 1, 1). The memcpy calls allow
// source bytes of any alignment.
void DecodeFloatPixel(const uint8_t* pixel, FloatLayout layout, float rgba[4]) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
    for (uint32_t c = 0; c < layout.channels; ++c) {
        if (layout.bytes == 2) {
            uint16_t half;
            std::memcpy(&half, pixel + 2 * c, 2);
            rgba[c] = HalfToFloat(half);
        } else {
            std::memcpy(&rgba[c], pixel + 4 * c, 4);
        }
    }
}

uint32_t ChannelByte(float value) {
    // NaN reads as 0; the comparison is false for it.
    if (!(value > 0.0f)) {
        return 0;
    }
    // Values of 1 and above, infinity included, are cut off before lround, so it only sees numbers
    // that fit a byte: 0.5 becomes 127.5 and rounds to 128.
    return value >= 1.0f ? 255u : static_cast<uint32_t>(std::lround(value * 255.0f));
}

}  // namespace

uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF) {
        // Infinity stays infinity; NaN stays a (quiet) NaN.
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    }
    // Changes the exponent bias from 127 to 15: 1.0 has exponent 127, so e is 15 and the result is
    // 0x3C00. From e = 31 on, that is from 65536, the value is too large for a half and becomes
    // infinity.
    const int32_t e = static_cast<int32_t>(exponent) - 127 + 15;
    if (e >= 31) {
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    if (e <= 0) {
        // A subnormal half (or zero): shift the full mantissa into the 10 bits, rounding to the
        // nearest with ties to even.
        if (e < -10) {
            // Below 2^-25, less than half the smallest subnormal (2^-24), everything rounds to
            // zero, with the sign kept.
            return sign;
        }
        // Subnormals have no implied leading 1, so it is made explicit before the shift. The shift
        // runs from 14 at e = 0 to 24 at e = -10; 2^-24 has e = -9 and gives 0x800000 >> 23 = 1.
        mantissa |= 0x800000u;
        const uint32_t shift = static_cast<uint32_t>(14 - e);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u))) {
            // A carry out of the 10 bits gives 0x400, which is just the smallest normal half.
            ++half;
        }
        return static_cast<uint16_t>(sign | half);
    }
    // The 13 mantissa bits a half cannot hold decide the rounding, ties going to even. 65520 gives
    // 0x7BFF with a rest of exactly 0x1000; that is odd, so it rounds up to 0x7C00, infinity.
    uint32_t half = static_cast<uint32_t>(e) << 10 | mantissa >> 13;
    const uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) {
        ++half;  // a carry into the exponent is the right result, up to infinity
    }
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        // Zero and subnormals are mantissa x 2^-24, which a float holds exactly. Negating the
        // magnitude also preserves negative zero.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        // A zero mantissa gives infinity; otherwise the NaN's payload bits move to the top of the
        // wider mantissa.
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        bits = sign | (exponent - 15 + 127) << 23 | mantissa << 13;
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool DecodeToArgb(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                  uint32_t height, std::vector<uint32_t>& argb) {
    // Sized and zeroed before the code is looked at, so after a false return the array still holds
    // width x height zeros.
    argb.assign(static_cast<size_t>(width) * height, 0);
    const d3d::Format format = TextureFormatToD3D(code);
    if (d3d::IsBlockFormat(format)) {
        d3d::DecodeBlocks(format, source, static_cast<size_t>(pitch), width, height, argb.data());
        return true;
    }
    const FloatLayout floats = FloatLayoutOf(code);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = source + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t& out = argb[static_cast<size_t>(y) * width + x];
            if (floats.channels != 0) {
                float rgba[4];
                DecodeFloatPixel(row + static_cast<size_t>(x) * floats.channels * floats.bytes,
                                 floats, rgba);
                // Floats come in red, green, blue, alpha order and are rearranged to ARGB; values
                // outside 0..1 are clamped on the way.
                out = ChannelByte(rgba[3]) << 24 | ChannelByte(rgba[0]) << 16 |
                      ChannelByte(rgba[1]) << 8 | ChannelByte(rgba[2]);
                continue;
            }
            switch (code) {
                case kTextureA8R8G8B8:
                    std::memcpy(&out, row + 4 * x, 4);
                    break;
                case kTextureX8R8G8B8:
                    std::memcpy(&out, row + 4 * x, 4);
                    // The X byte has no defined content, so alpha is forced to opaque.
                    out |= 0xFF000000u;
                    break;
                case kTextureR8G8B8:
                    // Stored as blue, green, red: bytes 10, 20, 30 become 0xFF1E140A.
                    out = 0xFF000000u | row[3 * x] | row[3 * x + 1] << 8 |
                          static_cast<uint32_t>(row[3 * x + 2]) << 16;
                    break;
                case kTextureA8:
                    // An alpha-only texel decodes to black with that alpha.
                    out = static_cast<uint32_t>(row[x]) << 24;
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

bool DecodeToFloats(const uint8_t* source, int32_t pitch, uint32_t code, uint32_t width,
                    uint32_t height, std::vector<float>& rgba) {
    const size_t count = static_cast<size_t>(width) * height;
    rgba.assign(count * 4, 0.0f);
    const FloatLayout floats = FloatLayoutOf(code);
    // Float formats are read directly, so values outside 0..1 and the full precision survive,
    // which the 8-bit route below would lose.
    if (floats.channels != 0) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = source + static_cast<size_t>(y) * pitch;
            for (uint32_t x = 0; x < width; ++x) {
                DecodeFloatPixel(row + static_cast<size_t>(x) * floats.channels * floats.bytes,
                                 floats, &rgba[(static_cast<size_t>(y) * width + x) * 4]);
            }
        }
        return true;
    }
    std::vector<uint32_t> argb;
    if (!DecodeToArgb(source, pitch, code, width, height, argb)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        rgba[4 * i + 0] = static_cast<float>((argb[i] >> 16) & 0xFF) / 255.0f;
        rgba[4 * i + 1] = static_cast<float>((argb[i] >> 8) & 0xFF) / 255.0f;
        rgba[4 * i + 2] = static_cast<float>(argb[i] & 0xFF) / 255.0f;
        rgba[4 * i + 3] = static_cast<float>(argb[i] >> 24) / 255.0f;
    }
    return true;
}

// Writes 8 bytes in red, green, blue, alpha order, so target must have room for them.
void EncodeHalfPixel(const float rgba[4], uint8_t* target) {
    for (int c = 0; c < 4; ++c) {
        const uint16_t half = FloatToHalf(rgba[c]);
        std::memcpy(target + 2 * c, &half, 2);
    }
}

// Writes 2, 4 or 8 bytes depending on the format, and the caller provides that room. For an
// unsupported format nothing is written and the result is false.
bool EncodeFromArgb(uint32_t argb, d3d::Format format, uint8_t* target) {
    switch (format) {
        case d3d::kFormatA8R8G8B8:
        case d3d::kFormatX8R8G8B8:
            std::memcpy(target, &argb, 4);
            return true;
        case d3d::kFormatR5G6B5: {
            // Keeps the top 5, 6 and 5 bits of each channel without rounding: 0xFFFF8040 gives 31,
            // 32 and 8, packed as 0xFC08.
            const uint16_t c = static_cast<uint16_t>(((argb >> 19) & 31) << 11 |
                                                     ((argb >> 10) & 63) << 5 | ((argb >> 3) & 31));
            std::memcpy(target, &c, 2);
            return true;
        }
        case d3d::kFormatA1R5G5B5:
        case d3d::kFormatX1R5G5B5: {
            // Alpha shrinks to its top bit, so 128 and above is opaque and 127 becomes 0. The X
            // format gets the same bit in its unused place.
            const uint16_t c =
                static_cast<uint16_t>((argb >> 31) << 15 | ((argb >> 19) & 31) << 10 |
                                      ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31));
            std::memcpy(target, &c, 2);
            return true;
        }
        case d3d::kFormatA16B16G16R16F: {
            const float rgba[4] = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                                   static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                                   static_cast<float>(argb & 0xFF) / 255.0f,
                                   static_cast<float>(argb >> 24) / 255.0f};
            EncodeHalfPixel(rgba, target);
            return true;
        }
        default:
            return false;
    }
}
