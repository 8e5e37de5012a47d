#include "video/formats/image_file.h"

#include "foundation/file_system.h"
#include "foundation/output_stream.h"
#include "platform/image/image_coding.h"

#include <climits>

bool DecodeImage(const uint8_t* bytes, size_t size, qzImage& image) {
    image = {};
    return qz::platform::DecodeImageBytes(bytes, size, image.width, image.height, image.argb);
}

namespace {

// An uncompressed true-colour TGA, bottom row first: 32-bit with an 8-bit alpha, or 24-bit.
std::vector<uint8_t> EncodeTgaWithDepth(const std::vector<uint32_t>& argb, uint32_t width,
                                        uint32_t height, bool withAlpha) {
    std::vector<uint8_t> out;
    if (width > 0xFFFF || height > 0xFFFF || argb.size() != static_cast<size_t>(width) * height) {
        return out;
    }
    const uint8_t bits = withAlpha ? 32 : 24;
    const uint8_t descriptor = withAlpha ? 8 : 0;  // alpha bits per pixel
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
    for (uint32_t row = height; row-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = argb[static_cast<size_t>(row) * width + x];
            const uint8_t bgra[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                     static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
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
    return qz::platform::EncodeBmpBytes(argb, width, height);
}

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    return qz::platform::EncodePngBytes(argb, width, height);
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

bool WriteImageFile(const qzSharedString& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > INT32_MAX) {
        return false;
    }
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    return out->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
           static_cast<int32_t>(bytes.size());
}
