// Camera view files in both byte orders, and the reader under damage.
#include "fuzz/camera_view_fuzz_entries.h"
#include "vehicles/types/cam_mode.h"

#include <gtest/gtest.h>

namespace {

// The ten floats all differ, so a value read from the wrong offset cannot pass for its neighbour.
qzCamMode View() {
    qzCamMode view;
    view.Position = {1.5f, -2.0f, 30.0f};
    view.Orientation = {0.1f, 0.2f, 0.3f, 0.9f};
    view.Target = {0.0f, 4.0f, -8.25f};
    return view;
}

TEST(CameraViewFile, BothByteOrdersHoldTheSamePlacement) {
    const std::vector<uint8_t> little = CameraViewBytes(View(), false);
    const std::vector<uint8_t> big = CameraViewBytes(View(), true);
    // 47 bytes are 3 leading bytes, a uint32 and ten floats: 3 + 4 + 40.
    ASSERT_EQ(little.size(), 47u);
    ASSERT_EQ(big.size(), 47u);
    EXPECT_EQ(little[3], 3);  // the uint32 3, least significant byte first
    // The uint32 spans bytes 3 to 6, so in big-endian order its low byte comes last.
    EXPECT_EQ(big[6], 3);
    for (const auto& [bytes, bigEndian] : {std::pair{little, false}, std::pair{big, true}}) {
        qzCamMode read;
        ASSERT_TRUE(ParseCameraView(bytes.data(), bytes.size(), bigEndian, read));
        EXPECT_EQ(read.Position.z, 30.0f);
        EXPECT_EQ(read.Orientation.w, 0.9f);
        EXPECT_EQ(read.Target.z, -8.25f);
    }
    // Read in the wrong order, the floats come out swapped.
    qzCamMode wrong;
    ASSERT_TRUE(ParseCameraView(big.data(), big.size(), false, wrong));
    // The parse still succeeds, because the reader relies on its caller for the byte order. The
    // bytes 41 F0 00 00 of 30.0f are taken as 00 00 F0 41, a tiny number.
    EXPECT_NE(wrong.Position.z, 30.0f);
}

TEST(CameraViewFile, ShortOrForeignFilesKeepTheDefaults) {
    const std::vector<uint8_t> good = CameraViewBytes(View(), false);
    qzCamMode read;
    EXPECT_FALSE(ParseCameraView(good.data(), 9, false, read));
    std::vector<uint8_t> foreign = good;
    foreign[2] = '3';
    EXPECT_FALSE(ParseCameraView(foreign.data(), foreign.size(), false, read));
    EXPECT_EQ(read.Position.x, qzCamMode().Position.x);
    // Cut inside the orientation: the position is read, the rest keeps its defaults.
    ASSERT_TRUE(ParseCameraView(good.data(), 25, false, read));
    EXPECT_EQ(read.Position.x, 1.5f);
    // The orientation starts at byte 19, so a cut at 25 leaves x (19 to 22) whole and splits y (23
    // to 26).
    EXPECT_EQ(read.Orientation.x, 0.1f);
    EXPECT_EQ(read.Orientation.y, qzCamMode().Orientation.y);
}

TEST(CameraViewFuzz, DamagedFilesAreReadSafely) {
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    uint32_t random = 99;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (bool bigEndian : {false, true}) {
        const std::vector<uint8_t> seed = CameraViewBytes(View(), bigEndian);
        for (size_t cut = 0; cut <= seed.size(); ++cut) {
            // No result is checked: the test fails only if a call crashes or a sanitizer stops it.
            // The cuts run from no bytes at all to the whole file.
            camera_view_fuzz::CameraView(seed.data(), cut);
        }
        for (int round = 0; round < 256; ++round) {
            std::vector<uint8_t> bytes = seed;
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            camera_view_fuzz::CameraView(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
