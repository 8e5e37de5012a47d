/*
 * Converts between image files in memory and A8R8G8B8 pixel words, and saves encoded images to
 * disk. stb does all the decoding and the BMP and PNG encoding, while TGA bytes are built by hand
 * here. The encoders answer unusable sizes with an empty vector, and `WriteImageFile` turns an
 * empty vector into false, so the save functions simply chain the two and need no checks of their
 * own.
 */
#include "video/image_file.h"

#include "foundation/file_system.h"
#include "foundation/output_stream.h"

#include <climits>
#include <cstring>

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
// stb refuses a wider or higher image, so a decoded picture is at most 16384 × 16384 × 4 bytes = 1
// GiB, which still fits an int.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// stb works in R, G, B, A bytes; the engine's words are A8R8G8B8 (bytes B, G, R, A).
std::vector<uint8_t> ToRgba(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        // Shifting instead of copying memory fixes the byte order: 0x80FF4020 becomes FF 40 20 80.
        rgba[4 * i + 0] = static_cast<uint8_t>(argb[i] >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(argb[i]);
        rgba[4 * i + 3] = static_cast<uint8_t>(argb[i] >> 24);
    }
    return rgba;
}

// `context` must be the output vector. Data is added at the end because stb may deliver one image
// in several calls.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Clears `image` before anything can fail, so a false result leaves it empty. stb takes the length
// as an int, hence the upper limit on `size`.
bool DecodeImage(const uint8_t* bytes, size_t size, qzImage& image) {
    image = {};
    if (bytes == nullptr || size == 0 || size > INT_MAX) {
        return false;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    // `STBI_rgb_alpha` forces four bytes per pixel whatever the file holds, with alpha 255 where
    // it has none; `channels` receives the file's own count and is not needed.
    stbi_uc* rgba =
        stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, STBI_rgb_alpha);
    if (rgba == nullptr) {
        return false;
    }
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.argb.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        // The reverse of `ToRgba`. The casts come before the shifts because a byte promotes to a
        // signed int, which an alpha of 128 or more shifted by 24 would overflow.
        image.argb[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 |
                        static_cast<uint32_t>(rgba[4 * i + 0]) << 16 |
                        static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    }
    stbi_image_free(rgba);
    return true;
}

namespace {

// An uncompressed true-colour TGA, bottom row first: 32-bit with an 8-bit alpha, or 24-bit.
std::vector<uint8_t> EncodeTgaWithDepth(const std::vector<uint32_t>& argb, uint32_t width,
                                        uint32_t height, bool withAlpha) {
    std::vector<uint8_t> out;
    // The header stores each dimension in 16 bits. An empty picture with no pixels passes this
    // test and gives the bare 18-byte header, unlike in the BMP and PNG encoders.
    if (width > 0xFFFF || height > 0xFFFF || argb.size() != static_cast<size_t>(width) * height) {
        return out;
    }
    const uint8_t bits = withAlpha ? 32 : 24;
    const uint8_t descriptor = withAlpha ? 8 : 0;  // alpha bits per pixel
    // Type 2 is uncompressed true colour. Sizes go low byte first, so a width of 640 (0x0280) is
    // stored as 80 02. The descriptor's origin bits stay 0, meaning bottom-left, which is why the
    // rows below are written last to first.
    out = {0,
           0,
           2,
           0,
           0,
           0,
           0,
           0,
           0,
           0,
           0,
           0,
           static_cast<uint8_t>(width),
           static_cast<uint8_t>(width >> 8),
           static_cast<uint8_t>(height),
           static_cast<uint8_t>(height >> 8),
           bits,
           descriptor};
    const size_t bytesPerPixel = withAlpha ? 4 : 3;
    out.reserve(out.size() + argb.size() * bytesPerPixel);
    // The test runs before the decrement, so the unsigned `row` goes from height - 1 down to 0 and
    // the loop ends without using a wrapped value.
    for (uint32_t row = height; row-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = argb[static_cast<size_t>(row) * width + x];
            const uint8_t bgra[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                     static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
            // Alpha is the fourth byte, so copying only three drops it for 24-bit files. TGA rows
            // have no padding.
            out.insert(out.end(), bgra, bgra + bytesPerPixel);
        }
    }
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeTga(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    return EncodeTgaWithDepth(argb, width, height, true);
}

std::vector<uint8_t> EncodeTgaRgb(const std::vector<uint32_t>& argb, uint32_t width,
                                  uint32_t height) {
    return EncodeTgaWithDepth(argb, width, height, false);
}

std::vector<uint8_t> EncodeBmp(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
        argb.size() != static_cast<size_t>(width) * height) {
        return out;
    }
    const std::vector<uint8_t> rgba = ToRgba(argb);
    stbi_write_bmp_to_func(AppendBytes, &out, static_cast<int>(width), static_cast<int>(height), 4,
                           rgba.data());
    return out;
}

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
        argb.size() != static_cast<size_t>(width) * height) {
        return out;
    }
    const std::vector<uint8_t> rgba = ToRgba(argb);
    // The last argument is the row pitch in bytes; the rows of `rgba` are packed without gaps.
    stbi_write_png_to_func(AppendBytes, &out, static_cast<int>(width), static_cast<int>(height), 4,
                           rgba.data(), static_cast<int>(width * 4));
    return out;
}

bool SaveImageTga(const qzSharedString& path, const std::vector<uint32_t>& argb, uint32_t width,
                  uint32_t height) {
    return WriteImageFile(path, EncodeTga(argb, width, height));
}

bool SaveImageBmp(const qzSharedString& path, const std::vector<uint32_t>& argb, uint32_t width,
                  uint32_t height) {
    return WriteImageFile(path, EncodeBmp(argb, width, height));
}

bool SaveImagePng(const qzSharedString& path, const std::vector<uint32_t>& argb, uint32_t width,
                  uint32_t height) {
    return WriteImageFile(path, EncodePng(argb, width, height));
}

// Empty input is refused before the file is opened, so a failed encoding does not touch `path`.
// `Write` counts in int32, hence the upper limit, and a short write returns false.
bool WriteImageFile(const qzSharedString& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > INT32_MAX) {
        return false;
    }
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    return out->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
           static_cast<int32_t>(bytes.size());
}
