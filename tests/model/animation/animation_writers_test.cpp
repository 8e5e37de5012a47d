// The files the demo builder wrote: the kind fields and the places of the first records, read
// as bytes, and the same bytes as the builder makes now.
#include "tools/demo_figure.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> ReadBuilt(const char* name) {
    std::ifstream in(std::filesystem::path(QZ_DATA_DIR) / "Characters/Figure" / name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes.at(at + i);
    }
    return value;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t at) {
    return std::bit_cast<float>(U32At(bytes, at));
}

TEST(DemoFigureFiles, SkeletonFieldsSitWhereTheReaderLooks) {
    const std::vector<uint8_t> bytes = ReadBuilt("Body.QZSK");
    ASSERT_EQ(bytes, DemoFigureSkeleton());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "QZ2");
    EXPECT_EQ(U32At(bytes, 7), 4u);   // kind
    EXPECT_EQ(U32At(bytes, 11), 3u);  // version
    EXPECT_EQ(U32At(bytes, 19), 1u);  // one top-level bone
    EXPECT_EQ(U32At(bytes, 23), 6u);  // "Figure"
    EXPECT_EQ(std::string(bytes.begin() + 27, bytes.begin() + 33), "Figure");
    EXPECT_EQ(FloatAt(bytes, 33 + 12 + 4), 0.1f);  // the tail's y
    EXPECT_EQ(U32At(bytes, 33 + 36), 0u);          // index
    EXPECT_EQ(U32At(bytes, 33 + 40), 1u);          // one child: the hips
    // Eight bones of 48 bytes plus their names, after the 23 bytes of header.
    EXPECT_EQ(bytes.size(), 23u + 8 * 48 + 6 + 4 + 5 + 4 + 4 + 4 + 4 + 4);
}

TEST(DemoFigureFiles, AnimationFieldsSitWhereTheReaderLooks) {
    const std::vector<uint8_t> bytes = ReadBuilt("Walk.QZA");
    ASSERT_EQ(bytes, DemoWalkAnimation());
    EXPECT_EQ(U32At(bytes, 3), 0x100000u);  // kind
    EXPECT_EQ(U32At(bytes, 7), 5u);         // tracks
    EXPECT_EQ(U32At(bytes, 11), 4u);
    EXPECT_EQ(std::string(bytes.begin() + 15, bytes.begin() + 19), "Hips");
    const size_t frames = 11 + (4 + 4) * 5;  // five names of four characters
    EXPECT_EQ(U32At(bytes, frames), 5u);
    EXPECT_EQ(FloatAt(bytes, frames + 4), 0.25f);
    // Frame 1, the hips' matrix: translation in floats 12..14, the last float 1.
    const size_t second = frames + 4 + (4 + 5 * 64) + 4;
    EXPECT_EQ(FloatAt(bytes, second + 4 * 14), 0.25f);
    EXPECT_EQ(FloatAt(bytes, second + 4 * 15), 1.0f);
    EXPECT_EQ(FloatAt(bytes, second + 4 * 3), 0.0f);
    EXPECT_EQ(bytes.size(), frames + 4 + 5 * (4 + 5 * 64));
    EXPECT_EQ(U32At(ReadBuilt("Wave.QZA"), 7), 1u);
}

}  // namespace
