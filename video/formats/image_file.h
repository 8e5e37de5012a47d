// Reading and writing the common image files textures come from and go to.
//
// `DecodeImage` turns the bytes of a PNG, TGA, BMP, JPG, GIF or TIF file into 32-bit A8R8G8B8
// pixels, top row first. `EncodeTga`, `EncodeTgaRgb`, `EncodeBmp`, `EncodePng` and `EncodeJpg`
// make file bytes from such pixels; the `SaveImage` functions write them through the engine's
// file systems. Everything works on memory so files from archives decode the same way as loose
// ones; the decoding and the BMP, PNG and JPG coding are the platform's
// (platform/image/image_coding.h).
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

struct qzImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

// The most pixels a picture from a file may hold, told from its header before it is decoded.
extern const uint64_t kMaxPicturePixels;

// False (and no pixels) for bytes no decoder recognises, damaged data, or images whose
// pixel count would not fit in memory sensibly (larger than 16384 on a side or of more than
// `maxPixels`).
bool DecodeImage(const uint8_t* bytes, size_t size, qzImage& image,
                 uint64_t maxPixels = kMaxPicturePixels);

// The size the bytes claim in their header, without decoding them; false when it cannot be
// told that way.
bool ImageSize(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height);

// The next smaller mip level: half the size (at least 1), each texel the rounded mean of the
// 2 x 2 texels it covers (at an odd edge the last row or column counts twice), channel by
// channel.
qzImage HalveImage(const qzImage& image);

// Uncompressed true colour with alpha, bottom row first as TGA readers expect by default.
std::vector<uint8_t> EncodeTga(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);
// 24 bits per pixel (blue, green, red), bottom row first: alpha is dropped.
std::vector<uint8_t> EncodeTgaRgb(const std::vector<uint32_t>& argb, uint32_t width,
                                  uint32_t height);
std::vector<uint8_t> EncodeBmp(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);
// Quality 90, alpha dropped.
std::vector<uint8_t> EncodeJpg(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);

// Writes encoded bytes through the file systems; false for empty bytes.
bool WriteImageFile(const qzSharedString& path, const std::vector<uint8_t>& bytes);
bool SaveImageTga(const qzSharedString& path, const std::vector<uint32_t>& argb, uint32_t width,
                  uint32_t height);
bool SaveImageBmp(const qzSharedString& path, const std::vector<uint32_t>& argb, uint32_t width,
                  uint32_t height);
bool SaveImagePng(const qzSharedString& path, const std::vector<uint32_t>& argb, uint32_t width,
                  uint32_t height);
