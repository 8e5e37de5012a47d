// Decoding and encoding the common image files through stb, the one place its headers are seen.
//
// Pixels are 32-bit A8R8G8B8 words, top row first, as the engine's textures hold them. Everything
// works on memory, so files from archives decode the same way as loose ones; the engine's image
// files (video/formats/image_file.h) call these and do the reading and writing of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::platform {

// PNG, TGA, BMP, JPG or GIF bytes into pixels. False (and no pixels) for bytes no decoder
// recognises, damaged data, or images larger than 16384 on a side.
bool DecodeImageBytes(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& argb);

// Empty for a size of 0 or above 65535 on a side, or a pixel count that does not match.
std::vector<uint8_t> EncodeBmpBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height);
std::vector<uint8_t> EncodePngBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height);

}  // namespace qz::platform
