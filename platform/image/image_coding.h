// Decoding and encoding the common image files through stb, the one place its headers are seen,
// TIF files through libtiff (platform/image/tiff_decoder.cpp), and JPG writing through TurboJPEG.
//
// Pixels are 32-bit A8R8G8B8 words, top row first, as the engine's textures hold them. Everything
// works on memory, so files from archives decode the same way as loose ones; the engine's image
// files (video/formats/image_file.h) call these and do the reading and writing of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::platform {

// The most pixels a picture may claim: a few bytes of a compressed file can claim gigabytes,
// so larger pictures are refused from their header, before anything is decoded. 8192 x 4096,
// or a cube map of 2048 on a side, in 128 MB of pixels.
constexpr uint64_t kMaxImagePixels = 32ull << 20;

// The size PNG, TGA, BMP, JPG or GIF bytes claim in their header, without decoding them; false
// for bytes whose size cannot be told that way (TIF among them).
bool ImageBytesSize(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height);

// PNG, TGA, BMP, JPG, GIF or TIF bytes into pixels. False (and no pixels) for bytes no decoder
// recognises, damaged data, or images larger than 16384 on a side or of more than `maxPixels`
// pixels.
bool DecodeImageBytes(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& argb, uint64_t maxPixels = kMaxImagePixels);

// Whether the bytes start as a TIF file does (either byte order).
bool IsTiffBytes(const uint8_t* bytes, size_t size);
// The first image of a TIF file, whatever its layout, compression and colour kind libtiff
// reads, into pixels (a file without alpha is opaque). False, silently, for damaged files and
// images larger than 16384 on a side or of more than `maxPixels` pixels.
bool DecodeTiffBytes(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height,
                     std::vector<uint32_t>& argb, uint64_t maxPixels = kMaxImagePixels);

// Empty for a size of 0 or above 65535 on a side, or a pixel count that does not match.
std::vector<uint8_t> EncodeBmpBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height);
std::vector<uint8_t> EncodePngBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height);
// Baseline JPEG at quality 90 with 4:2:0 chroma, by TurboJPEG; alpha is dropped. Thread-safe:
// each thread keeps a compressor and an output buffer of the largest picture it encoded.
std::vector<uint8_t> EncodeJpgBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height);

}  // namespace qz::platform
