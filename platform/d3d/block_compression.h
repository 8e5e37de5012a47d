// The block-compressed texture layouts DXT1, DXT3 and DXT5: the image is cut into 4 x 4 texel
// blocks, stored a row of blocks at a time from the top, each block 8 bytes (DXT1) or 16 (DXT3
// and DXT5: 8 bytes of alpha before the 8-byte colour block). A level narrower or lower than 4
// texels still takes whole blocks. Texels outside the level in its last row or column of
// blocks are ignored when decoding and repeat the nearest edge texel when encoding.
//
// The device layer decodes with these where a GL context cannot hold block formats itself;
// loading other pixels into a block-compressed texture encodes with them:
//
//     std::vector<uint8_t> blocks(BlockLevelBytes(kFormatDXT1, 64, 64));
//     EncodeBlocks(kFormatDXT1, argb.data(), 64, 64, blocks.data(), BlockRowPitch(kFormatDXT1,
//     64));
//
// Pixels on the other side are A8R8G8B8 words, top row first. DXT1 keeps one bit of alpha: a
// texel whose alpha is below 128 becomes transparent black.
#pragma once

#include "platform/d3d/d3d_texture.h"

#include <cstddef>
#include <cstdint>

namespace qz::platform::d3d {

bool IsBlockFormat(Format format);
// 8 or 16; 0 for other formats.
uint32_t BlockBytes(Format format);
// The bytes of one row of blocks of a level `width` texels wide.
size_t BlockRowPitch(Format format, uint32_t width);
size_t BlockLevelBytes(Format format, uint32_t width, uint32_t height);

// `pitch` is the bytes from one row of blocks to the next.
void DecodeBlocks(Format format, const uint8_t* blocks, size_t pitch, uint32_t width,
                  uint32_t height, uint32_t* argb);
void EncodeBlocks(Format format, const uint32_t* argb, uint32_t width, uint32_t height,
                  uint8_t* blocks, size_t pitch);

}  // namespace qz::platform::d3d
