// Comparison of a drawn picture with its golden image in tests/data/golden.
//
// A missing golden image fails the test, unless QZ_WRITE_GOLDEN is set: then the picture is
// written as the new golden image (look at it before committing it). At most five differing
// pixels are reported. `allowedDifferences` lets a picture of the whole program (a window
// capture) differ in that many pixels, where coplanar surfaces may resolve either way.
#pragma once

#include "platform/image/image_coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline void ExpectGoldenImage(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                              const std::string& name, size_t allowedDifferences = 0) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(QZ_TEST_DATA_DIR) / "golden";
    const fs::path path = folder / (name + ".png");
    if (!fs::exists(path)) {
        if (std::getenv("QZ_WRITE_GOLDEN")) {
            const std::vector<uint8_t> png = qz::platform::EncodePngBytes(
                pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
            fs::create_directories(folder);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
            return;
        }
        FAIL() << path << " is missing (QZ_WRITE_GOLDEN=1 writes it)";
    }
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    uint32_t goldenWidth = 0, goldenHeight = 0;
    std::vector<uint32_t> golden;
    ASSERT_TRUE(qz::platform::DecodeImageBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), goldenWidth, goldenHeight, golden));
    ASSERT_EQ(goldenWidth, static_cast<uint32_t>(width));
    ASSERT_EQ(goldenHeight, static_cast<uint32_t>(height));
    ASSERT_EQ(pixels.size(), golden.size());
    size_t wrong = 0;
    for (size_t i = 0; i < golden.size(); ++i) {
        if (pixels[i] != golden[i] && ++wrong <= 5 && allowedDifferences == 0) {
            ADD_FAILURE() << name << ": pixel " << i % width << "," << i / width << " is "
                          << std::hex << pixels[i] << ", not " << golden[i];
        }
    }
    EXPECT_LE(wrong, allowedDifferences) << name << ": " << wrong << " pixels differ";
}
