/*
 * Turns image file bytes in memory into A8R8G8B8 words, and such words into BMP, PNG or JPG bytes.
 * Decoding hands TIF bytes straight to the libtiff decoder; other bytes first pass a check of PNG
 * chunk lengths and of the claimed size against the pixel limit, then go to stb. The BMP and PNG
 * encoders reorder the words into bytes and collect stb's output through a callback, while the JPG
 * encoder gives TurboJPEG the words themselves and keeps its compressor per thread. A failed
 * decode leaves a size of 0 and no pixels.
 */
#include "platform/image/image_coding.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <turbojpeg.h>

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
// Must be defined before stb is included below: stb falls back to a far larger limit of its own
// when the name is missing.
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

namespace qz::platform {

namespace {

// stb works in R, G, B, A bytes; the engine's words are A8R8G8B8 (bytes B, G, R, A).
std::vector<uint8_t> ToRgba(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i + 0] = static_cast<uint8_t>(argb[i] >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(argb[i]);
        rgba[4 * i + 3] = static_cast<uint8_t>(argb[i] >> 24);
    }
    return rgba;
}

// stb may deliver one picture in several pieces, so each is added at the end of the vector
// `context` points to.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The limit on the sides also keeps the encoders' casts to int and their row lengths in range:
// 65535 * 4 is 262140.
bool Encodable(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    return width != 0 && height != 0 && width <= 0xFFFF && height <= 0xFFFF &&
           argb.size() == static_cast<size_t>(width) * height;
}

// A PNG whose image-data chunk claims more bytes than the file has left is refused before the
// decoder sees it: the decoder sizes its buffer from the claim (up to 2 GB for a few bytes of
// file) and only then finds the bytes missing. Other chunks are the decoder's to judge.
bool PngDataChunksFit(const uint8_t* bytes, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || !std::equal(kSignature, kSignature + 8, bytes)) {
        return true;
    }
    size_t at = 8;
    // `at` never passes `size`, so the subtraction cannot wrap: the step at the end is taken only
    // when the chunk's data and its 4 checksum bytes lie within the file. An IDAT at 33 claiming
    // 1000 bytes in a file of 100 has 100 - 33 - 8 = 59 left and is refused.
    while (size - at >= 8) {
        const uint32_t length = static_cast<uint32_t>(bytes[at]) << 24 |
                                static_cast<uint32_t>(bytes[at + 1]) << 16 |
                                static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        const uint8_t* type = bytes + at + 4;
        const size_t left = size - at - 8;
        if (std::equal(type, type + 4, "IDAT") && length > left) {
            return false;
        }
        if (std::equal(type, type + 4, "IEND") || left - std::min<size_t>(left, length) < 4) {
            return true;
        }
        at += 12 + size_t{length};
    }
    return true;
}

}  // namespace

bool ImageBytesSize(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height) {
    width = 0;
    height = 0;
    // stb takes the length as an int, so a larger size would be cut by the cast below.
    if (bytes == nullptr || size == 0 || size > INT_MAX || IsTiffBytes(bytes, size)) {
        return false;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels) || w <= 0 ||
        h <= 0) {
        return false;
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

bool DecodeImageBytes(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& argb, uint64_t maxPixels) {
    width = 0;
    height = 0;
    argb.clear();
    if (bytes == nullptr || size == 0 || size > INT_MAX) {
        return false;
    }
    if (IsTiffBytes(bytes, size)) {
        return DecodeTiffBytes(bytes, size, width, height, argb, maxPixels);
    }
    // A size that cannot be read from the header refuses nothing here; the decoder then decides.
    if (!PngDataChunksFit(bytes, size) ||
        (ImageBytesSize(bytes, size, width, height) && uint64_t{width} * height > maxPixels)) {
        width = 0;
        height = 0;
        return false;
    }
    // The check above has filled in the claimed size, which must not survive a decode that fails.
    width = 0;
    height = 0;
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* rgba =
        stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, STBI_rgb_alpha);
    if (rgba == nullptr) {
        return false;
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    argb.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < argb.size(); ++i) {
        // Bytes 11 22 33 FF (hex) become the word 0xFF112233, the reverse of `ToRgba`.
        argb[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 |
                  static_cast<uint32_t>(rgba[4 * i + 0]) << 16 |
                  static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    }
    stbi_image_free(rgba);
    return true;
}

std::vector<uint8_t> EncodeBmpBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height) {
    std::vector<uint8_t> out;
    if (!Encodable(argb, width, height)) {
        return out;
    }
    const std::vector<uint8_t> rgba = ToRgba(argb);
    stbi_write_bmp_to_func(AppendBytes, &out, static_cast<int>(width), static_cast<int>(height), 4,
                           rgba.data());
    return out;
}

std::vector<uint8_t> EncodePngBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height) {
    std::vector<uint8_t> out;
    if (!Encodable(argb, width, height)) {
        return out;
    }
    const std::vector<uint8_t> rgba = ToRgba(argb);
    stbi_write_png_to_func(AppendBytes, &out, static_cast<int>(width), static_cast<int>(height), 4,
                           rgba.data(), static_cast<int>(width * 4));
    return out;
}

std::vector<uint8_t> EncodeJpgBytes(const std::vector<uint32_t>& argb, uint32_t width,
                                    uint32_t height) {
    if (!Encodable(argb, width, height)) {
        return {};
    }
    // Each writer thread keeps its compressor and one output buffer, of the largest size a
    // picture can need: it grows for a larger picture and is never cleared, so an encode
    // writes its bytes once and copies only what it wrote.
    struct Writer {
        struct Destroy {
            void operator()(void* handle) const { tjDestroy(handle); }
        };
        std::unique_ptr<void, Destroy> compressor{tjInitCompress()};
        std::unique_ptr<unsigned char[]> buffer;
        unsigned long capacity = 0;
    };
    thread_local Writer writer;
    // The compressor is made once per thread, so if that failed, later calls on the thread return
    // empty too.
    if (!writer.compressor) {
        return {};
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const unsigned long needed = tjBufSize(w, h, TJSAMP_420);
    if (needed == static_cast<unsigned long>(-1)) {
        return {};
    }
    // The new buffer is allocated before either member changes, so buffer and capacity still agree
    // if the allocation throws.
    if (needed > writer.capacity) {
        writer.buffer.reset(new unsigned char[needed]);
        writer.capacity = needed;
    }
    // The words' bytes in memory are B, G, R, A: TurboJPEG reads them as they lie.
    unsigned char* written = writer.buffer.get();
    unsigned long size = 0;
    // With TJFLAG_NOREALLOC TurboJPEG writes into the thread's buffer and never replaces it, so
    // the buffer must have the size `tjBufSize` gave for the same sides and the same chroma
    // sampling: change TJSAMP_420 in both calls or in neither.
    if (tjCompress2(writer.compressor.get(), reinterpret_cast<const unsigned char*>(argb.data()), w,
                    w * 4, h, TJPF_BGRA, &written, &size, TJSAMP_420, 90, TJFLAG_NOREALLOC) != 0) {
        return {};
    }
    return std::vector<uint8_t>(written, written + size);
}

}  // namespace qz::platform
