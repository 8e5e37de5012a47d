// Reading DirectDraw surface (.DDS) files: 2D images with their mip levels, block-compressed
// (DXT1, DXT3, DXT5) or 24- and 32-bit colour.
//
// `ReadDdsFile` checks the header and that every level's bytes are in the file, and gives the
// texture format code and each level's bytes in the layout textures load them from: rows top
// first, tightly packed (for block formats, rows of 4 x 4 blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct qzDdsImage {
    uint32_t format = 0;  // texture format code
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::vector<uint8_t>> levels;
};

// False for other files, cube maps, volumes, unsupported pixel formats and files too short for
// the levels they announce.
bool ReadDdsFile(const uint8_t* bytes, size_t size, qzDdsImage& image);

// The bytes of one level of `code` at the given size; 0 for codes without a fixed size.
uint64_t TextureLevelBytes(uint32_t code, uint32_t width, uint32_t height);
