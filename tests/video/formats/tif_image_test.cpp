// TIF images: files written here with libtiff in several layouts decode to their pixels, as
// bytes and as textures loaded by name; damaged and cut-short files are refused without harm.
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/image_file.h"
#include "video/formats/texture_decoders.h"
#include "video/texture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TifLayout {
    const char* what;
    const char* mode;  // "w" little-endian, "wb" big-endian
    uint16_t samples;  // 1 grey, 3 RGB, 4 RGBA
    uint16_t compression;
    uint16_t orientation;
};

// The pixels of a 3 x 2 image (top row first) as the file holds them for the layout.
const std::vector<uint32_t> kPixels = {0x80FF0000, 0xFF00FF00, 0x400000FF,
                                       0xFFFFFFFF, 0x00102030, 0xFF808080};

uint8_t Channel(uint32_t argb, int shift) {
    return static_cast<uint8_t>(argb >> shift);
}

// What decoding must give: grey images take the red channel as grey, images without alpha
// are opaque.
uint32_t Expected(const TifLayout& layout, uint32_t argb) {
    if (layout.samples == 1) {
        const uint32_t g = Channel(argb, 16);
        return 0xFF000000u | g << 16 | g << 8 | g;
    }
    return layout.samples == 3 ? argb | 0xFF000000u : argb;
}

std::vector<uint8_t> WriteTif(const fs::path& path, const TifLayout& layout) {
    TIFF* tif = TIFFOpen(path.c_str(), layout.mode);
    if (tif == nullptr) {
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 layout.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    if (layout.samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    for (uint32_t row = 0; row < 2; ++row) {
        // A bottom-left file stores the image's last row first.
        const uint32_t source = layout.orientation == ORIENTATION_BOTLEFT ? 1 - row : row;
        std::vector<uint8_t> bytes;
        for (uint32_t x = 0; x < 3; ++x) {
            const uint32_t p = kPixels[source * 3 + x];
            bytes.push_back(Channel(p, 16));
            if (layout.samples >= 3) {
                bytes.push_back(Channel(p, 8));
                bytes.push_back(Channel(p, 0));
            }
            if (layout.samples == 4) {
                bytes.push_back(Channel(p, 24));
            }
        }
        TIFFWriteScanline(tif, bytes.data(), row, 0);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const TifLayout kLayouts[] = {
    {"RGBA, LZW", "w", 4, COMPRESSION_LZW, ORIENTATION_TOPLEFT},
    {"RGB, big-endian", "wb", 3, COMPRESSION_NONE, ORIENTATION_TOPLEFT},
    {"grey, deflate", "w", 1, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT},
    {"RGBA, bottom row first", "w", 4, COMPRESSION_PACKBITS, ORIENTATION_BOTLEFT},
};

class TifImage : public DeviceInTempFolder {};

TEST_F(TifImage, FilesOfEveryLayoutDecodeToTheirPixels) {
    for (const TifLayout& layout : kLayouts) {
        const std::vector<uint8_t> bytes = WriteTif("image.tif", layout);
        ASSERT_FALSE(bytes.empty()) << layout.what;
        qzImage image;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), image)) << layout.what;
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        std::vector<uint32_t> expected;
        for (uint32_t p : kPixels) {
            expected.push_back(Expected(layout, p));
        }
        EXPECT_EQ(image.argb, expected) << layout.what;
    }
}

TEST_F(TifImage, DamagedAndShortFilesAreRefusedWithoutHarm) {
    const std::vector<uint8_t> bytes = WriteTif("image.tif", kLayouts[0]);
    ASSERT_GT(bytes.size(), 8u);
    qzImage image;
    // Every length cut short of the whole file: the header alone, half the strips, ...
    for (size_t size = 0; size < bytes.size(); ++size) {
        if (DecodeImage(bytes.data(), size, image)) {
            // Only a cut in bytes after the image data may still decode, and then in full.
            EXPECT_EQ(image.argb.size(), 6u) << size;
        }
    }
    // Damage at every byte, several values each: nothing may crash or read outside the file.
    std::mt19937 random(17);
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (int n = 0; n < 4; ++n) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] = static_cast<uint8_t>(random());
            if (DecodeImage(damaged.data(), damaged.size(), image)) {
                EXPECT_EQ(image.argb.size(), static_cast<size_t>(image.width) * image.height);
            }
        }
    }
    // A width beyond what any image may claim.
    TIFF* tif = TIFFOpen("huge.tif", "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<uint8_t> row(100000, 7);
    TIFFWriteScanline(tif, row.data(), 0, 0);
    TIFFClose(tif);
    std::ifstream in("huge.tif", std::ios::binary);
    const std::vector<uint8_t> huge{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), image));
    EXPECT_TRUE(image.argb.empty());
}

TEST_F(TifImage, TexturesLoadFromTifFilesAndShortOnesGetTheFallback) {
    RegisterTextureDecoders();
    const std::vector<uint8_t> bytes = WriteTif("Photo.TIF", kLayouts[1]);
    WriteBytes("Short.tif", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    std::unique_ptr<qzTexture> photo(video_->LoadTexture(u"Photo.TIF"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->GetName().View(), u"Photo.TIF");
    EXPECT_EQ(photo->GetUsedWidth(), 3.0f);
    const qzLockedBits locked = photo->Lock({0, 0, 3, 2}, 0);
    ASSERT_NE(locked.bits, nullptr);
    const auto* texels = static_cast<const uint32_t*>(locked.bits);
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[2], 0xFF0000FFu);
    photo->Unlock(0);

    LogCapture log;
    std::unique_ptr<qzTexture> cut(video_->LoadTexture(u"Short.tif"));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetName().View(), u"MISSING");
}

}  // namespace
