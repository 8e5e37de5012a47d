/*
 * Converts between A8R8G8B8 texels and DXT1, DXT3 and DXT5 blocks, unpacking them by hand and
 * leaving the colour fit to stb_dxt. DecodeBlocks and EncodeBlocks walk a level block by block and
 * exchange sixteen texels in row order with DecodeBlock and EncodeBlock. The block size steers
 * both walks: a format whose size is 0 makes them return without writing. ColourPalette serves
 * both directions, since transparent DXT1 blocks choose their indices from the palette the decoder
 * will build, so a change to it alters encoding too.
 */
#include "platform/d3d/block_compression.h"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace qz::platform::d3d {

namespace {

// Repeats each channel's top bits in its low bits so that the full range is reached: red 31 gives
// 248 | 7 = 255, red 16 gives 128 | 4 = 132, and 0 stays 0.
uint32_t Expand565(uint16_t c) {
    const uint32_t r = (c >> 11) & 31;
    const uint32_t g = (c >> 5) & 63;
    const uint32_t b = c & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// (a x wa + b x wb) / sum per colour channel, truncated; opaque.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t sum) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        // The weights add up to the divisor, so a quotient stays within 255 and cannot spill into
        // the next channel: 255 and 0 mixed 2 to 1 give 510 / 3 = 170.
        out |= ((ca * wa + cb * wb) / sum) << shift;
    }
    return out;
}

// Two 5-6-5 end points and sixteen 2-bit indices. The end points' order picks DXT1's
// three-colour mode with transparent black; the colour half of DXT3 and DXT5 always has four.
void ColourPalette(const uint8_t* block, bool allowTransparent, uint32_t palette[4]) {
    const auto c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const auto c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    // Equal end points also take the three-colour branch when transparency is allowed, so index 3
    // then means transparent black even in a block of one colour.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = 0;
    }
}

void DecodeBlock(Format format, const uint8_t* block, uint32_t out[16]) {
    const uint8_t* colour = format == kFormatDXT1 ? block : block + 8;
    uint32_t palette[4];
    ColourPalette(colour, format == kFormatDXT1, palette);
    for (int i = 0; i < 16; ++i) {
        // Each row has one index byte, its leftmost texel in the lowest two bits: texel 6 reads
        // byte 5 of the colour half, shifted by 4.
        out[i] = palette[(colour[4 + i / 4] >> (2 * (i % 4))) & 3];
    }
    if (format == kFormatDXT3) {
        for (int i = 0; i < 16; ++i) {
            // The even texel sits in the low nibble. Multiplying by 17 spreads 0 to 15 evenly over
            // 0 to 255, so 8 becomes 136.
            const uint32_t a = (block[i / 2] >> (4 * (i % 2))) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17) << 24);
        }
    } else if (format == kFormatDXT5) {
        uint32_t alpha[8] = {block[0], block[1]};
        // The order of the two alphas picks the ramp. 255 then 0 gives six steps between, the
        // first 1530 / 7 = 218; 0 then 255 gives four, the first 51, plus exact 0 and 255.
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
        // The 3-bit indices cross byte borders (texel 2 uses bits 6 to 8), so all 48 bits are
        // gathered into one word first.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) {
            bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        }
        for (int i = 0; i < 16; ++i) {
            out[i] = (out[i] & 0x00FFFFFFu) | (alpha[(bits >> (3 * i)) & 7] << 24);
        }
    }
}

// Squared colour distance with alpha left out; the subtraction is signed because either channel
// may be the larger.
uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

// R, G, B, A bytes as the compressor reads them, alpha forced opaque where asked.
void ToRgba(const uint32_t texels[16], bool keepAlpha, uint8_t rgba[64]) {
    for (int i = 0; i < 16; ++i) {
        rgba[4 * i + 0] = static_cast<uint8_t>(texels[i] >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(texels[i] >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(texels[i]);
        rgba[4 * i + 3] = keepAlpha ? static_cast<uint8_t>(texels[i] >> 24) : 0xFF;
    }
}

// DXT1 with transparent texels: three-colour mode (first end point not above the second),
// index 3 for every transparent texel.
void EncodeTransparentDxt1(const uint32_t texels[16], uint8_t* out) {
    const uint32_t* firstOpaque =
        std::find_if(texels, texels + 16, [](uint32_t t) { return (t >> 24) >= 128; });
    std::memset(out, 0, 8);
    if (firstOpaque == texels + 16) {
        // With both end points zero the block is in three-colour mode, and every index is 3, so it
        // decodes to transparent black throughout.
        std::memset(out + 4, 0xFF, 4);
        return;
    }
    // End points fitted to the opaque texels alone.
    uint32_t opaque[16];
    for (int i = 0; i < 16; ++i) {
        // A transparent texel borrows the first opaque colour, so its hidden colour cannot pull
        // the fit.
        opaque[i] = (texels[i] >> 24) >= 128 ? texels[i] : *firstOpaque;
    }
    alignas(16) uint8_t rgba[64];
    ToRgba(opaque, false, rgba);
    uint8_t fitted[8];
    stb_compress_dxt_block(fitted, rgba, 0, STB_DXT_HIGHQUAL);
    const auto a = static_cast<uint16_t>(fitted[0] | fitted[1] << 8);
    const auto b = static_cast<uint16_t>(fitted[2] | fitted[3] << 8);
    // Putting the smaller end point first selects three-colour mode. That changes what the indices
    // mean, so the compressor's own are dropped and new ones are chosen below.
    const uint16_t low = std::min(a, b);
    const uint16_t high = std::max(a, b);
    out[0] = static_cast<uint8_t>(low);
    out[1] = static_cast<uint8_t>(low >> 8);
    out[2] = static_cast<uint8_t>(high);
    out[3] = static_cast<uint8_t>(high >> 8);
    uint32_t palette[4];
    ColourPalette(out, true, palette);
    for (int i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if ((texels[i] >> 24) >= 128) {
            index = 0;
            // Index 3 is not a candidate, since it would make an opaque texel transparent. Ties
            // keep the lower index.
            for (uint32_t k = 1; k < 3; ++k) {
                if (Distance(texels[i], palette[k]) < Distance(texels[i], palette[index])) {
                    index = k;
                }
            }
        }
        out[4 + i / 4] = static_cast<uint8_t>(out[4 + i / 4] | index << (2 * (i % 4)));
    }
}

void EncodeBlock(Format format, const uint32_t texels[16], uint8_t* out) {
    alignas(16) uint8_t rgba[64];
    if (format == kFormatDXT1) {
        if (std::any_of(texels, texels + 16, [](uint32_t t) { return (t >> 24) < 128; })) {
            EncodeTransparentDxt1(texels, out);
            return;
        }
        ToRgba(texels, false, rgba);
        stb_compress_dxt_block(out, rgba, 0, STB_DXT_HIGHQUAL);
        return;
    }
    if (format == kFormatDXT5) {
        ToRgba(texels, true, rgba);
        // With the alpha argument 1 the compressor writes all 16 bytes, alpha half first; with 0
        // it writes just the 8-byte colour block.
        stb_compress_dxt_block(out, rgba, 1, STB_DXT_HIGHQUAL);
        return;
    }
    // DXT3: sixteen 4-bit alphas, rounded to the nearest step of 17.
    std::memset(out, 0, 8);
    for (int i = 0; i < 16; ++i) {
        // 255 gives 263 / 17 = 15, which still fits the nibble; 8 gives 0 and 9 gives 1.
        const uint32_t alpha = ((texels[i] >> 24) + 8) / 17;
        out[i / 2] = static_cast<uint8_t>(out[i / 2] | alpha << (4 * (i % 2)));
    }
    ToRgba(texels, false, rgba);
    stb_compress_dxt_block(out + 8, rgba, 0, STB_DXT_HIGHQUAL);
}

}  // namespace

bool IsBlockFormat(Format format) {
    return format == kFormatDXT1 || format == kFormatDXT3 || format == kFormatDXT5;
}

uint32_t BlockBytes(Format format) {
    return format == kFormatDXT1 ? 8 : IsBlockFormat(format) ? 16 : 0;
}

// Rounds up to whole blocks before multiplying: a DXT1 level 5 texels wide takes 2 blocks, 16
// bytes.
size_t BlockRowPitch(Format format, uint32_t width) {
    return (static_cast<size_t>(width) + 3) / 4 * BlockBytes(format);
}

size_t BlockLevelBytes(Format format, uint32_t width, uint32_t height) {
    return BlockRowPitch(format, width) * ((static_cast<size_t>(height) + 3) / 4);
}

void DecodeBlocks(Format format, const uint8_t* blocks, size_t pitch, uint32_t width,
                  uint32_t height, uint32_t* argb) {
    const uint32_t blockBytes = BlockBytes(format);
    if (blockBytes == 0) {
        return;
    }
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            uint32_t texels[16];
            DecodeBlock(format, blocks + by * pitch + static_cast<size_t>(bx) * blockBytes, texels);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = bx * 4 + i % 4;
                const uint32_t y = by * 4 + i / 4;
                // Without this test, columns past the width would land in the next row of the
                // image: at width 6 the second block supplies only columns 4 and 5.
                if (x < width && y < height) {
                    argb[static_cast<size_t>(y) * width + x] = texels[i];
                }
            }
        }
    }
}

void EncodeBlocks(Format format, const uint32_t* argb, uint32_t width, uint32_t height,
                  uint8_t* blocks, size_t pitch) {
    const uint32_t blockBytes = BlockBytes(format);
    if (blockBytes == 0 || width == 0 || height == 0) {
        return;
    }
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            uint32_t texels[16];
            for (uint32_t i = 0; i < 16; ++i) {
                // At width 6 the second block reads columns 4, 5, 5, 5.
                const uint32_t x = std::min(bx * 4 + i % 4, width - 1);
                const uint32_t y = std::min(by * 4 + i / 4, height - 1);
                texels[i] = argb[static_cast<size_t>(y) * width + x];
            }
            EncodeBlock(format, texels, blocks + by * pitch + static_cast<size_t>(bx) * blockBytes);
        }
    }
}

}  // namespace qz::platform::d3d
