/*
 * Moves pictures between file bytes and 32-bit ARGB pixels, and makes smaller mip levels from
 * them. Decoding and the BMP, PNG and JPG encoders are passed on to the platform layer, while TGA
 * encoding and the halving are done here. Each save function encodes in memory first and hands the
 * result to `WriteImageFile`, so an encoder reports failure by returning no bytes and the write
 * then returns false.
 */
#include "video/formats/image_file.h"

#include "foundation/file_system.h"
#include "foundation/output_stream.h"
#include "platform/image/image_coding.h"

#include <algorithm>
#include <climits>

const uint64_t kMaxPicturePixels = qz::platform::kMaxImagePixels;

bool ImageSize(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height) {
    return qz::platform::ImageBytesSize(bytes, size, width, height);
}

bool DecodeImage(const uint8_t* bytes, size_t size, qzImage& image, uint64_t maxPixels) {
    // Clearing first means no pixels of an earlier picture are left if the decoder fails before
    // storing its own.
    image = {};
    return qz::platform::DecodeImageBytes(bytes, size, image.width, image.height, image.argb,
                                          maxPixels);
}

qzImage HalveImage(const qzImage& image) {
    qzImage out;
    out.width = std::max(1u, image.width / 2);
    out.height = std::max(1u, image.height / 2);
    // The output is sized before the input is checked, so a pixel array that doesn't match its
    // width and height gives a halved image of zeros (transparent black), and an empty 0 x 0 image
    // gives a single such texel.
    out.argb.resize(static_cast<size_t>(out.width) * out.height);
    if (image.argb.size() != static_cast<size_t>(image.width) * image.height ||
        image.argb.empty()) {
        return out;
    }
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // The clamps matter when a side is 1: x1 becomes 0 and the only column counts twice.
            // For a width of 5 the output is 2 wide and reads columns 0 to 3.
            const uint32_t x0 = std::min(2 * x, image.width - 1);
            const uint32_t x1 = std::min(2 * x + 1, image.width - 1);
            const uint32_t y0 = std::min(2 * y, image.height - 1);
            const uint32_t y1 = std::min(2 * y + 1, image.height - 1);
            const uint32_t texels[4] = {image.argb[static_cast<size_t>(y0) * image.width + x0],
                                        image.argb[static_cast<size_t>(y0) * image.width + x1],
                                        image.argb[static_cast<size_t>(y1) * image.width + x0],
                                        image.argb[static_cast<size_t>(y1) * image.width + x1]};
            uint32_t mean = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Channels are summed one at a time so that none carries into its neighbour.
                // Values 1, 2, 2, 2 give (2 + 7) / 4 = 2, and four times 255 gives 1022 / 4 = 255,
                // which still fits the byte.
                uint32_t sum = 2;  // rounds to nearest
                for (uint32_t texel : texels) {
                    sum += (texel >> shift) & 0xFF;
                }
                mean |= (sum / 4) << shift;
            }
            out.argb[static_cast<size_t>(y) * out.width + x] = mean;
        }
    }
    return out;
}

namespace {

// An uncompressed true-colour TGA, bottom row first: 32-bit with an 8-bit alpha, or 24-bit.
std::vector<uint8_t> EncodeTgaWithDepth(const std::vector<uint32_t>& argb, uint32_t width,
                                        uint32_t height, bool withAlpha) {
    std::vector<uint8_t> out;
    // The header stores each side in 16 bits, so larger pictures are refused, as is a pixel array
    // of the wrong length, which the loops below would overrun.
    if (width > 0xFFFF || height > 0xFFFF || argb.size() != static_cast<size_t>(width) * height) {
        return out;
    }
    const uint8_t bits = withAlpha ? 32 : 24;
    const uint8_t descriptor = withAlpha ? 8 : 0;  // alpha bits per pixel
    // The 18-byte header: type 2 is uncompressed true colour, and the sizes go low byte first, so
    // a width of 300 is stored as 44, 1.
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
    // The descriptor leaves the origin bits at 0, meaning bottom-left, so the last row must go out
    // first. Testing before the decrement lets the unsigned counter stop after row 0.
    for (uint32_t row = height; row-- > 0;) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = argb[static_cast<size_t>(row) * width + x];
            // Low byte first, an ARGB value falls apart into blue, green, red, alpha, the order
            // TGA stores. The 24-bit form takes just the first three, which drops alpha.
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

std::vector<uint8_t> EncodeJpg(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    return qz::platform::EncodeJpgBytes(argb, width, height);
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
    // Write takes a 32-bit signed count, hence the upper limit. Both tests come before the file is
    // opened, so refused bytes leave whatever is at the path untouched.
    if (bytes.empty() || bytes.size() > INT32_MAX) {
        return false;
    }
    // Success needs the full count from Write and then 0 from Flush; a short write returns false
    // without flushing.
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    // Bytes the stream still buffers can fail on their way out as well.
    return out->Write(bytes.data(), static_cast<int32_t>(bytes.size())) ==
               static_cast<int32_t>(bytes.size()) &&
           out->Flush() == 0;
}
