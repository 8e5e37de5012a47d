// The texture file: field positions from a hand-made file, byte-exact rewriting, and damaged
// files refused without large allocations.
#include "video/formats/texture_file.h"

#include "foundation/name_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks the texture file reader and writer on byte arrays assembled here by hand, field by field
// with the low byte first, so an error shared by reader and writer cannot hide. The fixtures are
// read and compared field by field, written back, cut at each length, and overwritten at fixed
// offsets. Those offsets follow from the order of the Put calls, so adding or resizing a field
// means recomputing them.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Stores the float's bit pattern, not its converted value: 0.25f goes out as 0x3E800000.
void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// A frame header takes 39 bytes: seven 32-bit fields, four bytes of flags and padding, three
// address bytes and the bias. With frame 0 at 19, its first byte count lands at 19 + 39 = 58.
void PutFrame(std::vector<uint8_t>& out, uint32_t format, uint32_t kind, uint32_t size,
              uint32_t levels) {
    for (uint32_t v : {format, kind, size, size, size, size, levels}) {
        Put32(out, v);
    }
    out.insert(out.end(), {0, 0, 0, 0});  // flags and padding
    out.insert(out.end(), {3, 1, 2});     // address U, V, W
    PutFloat(out, 0.25f);
    const uint32_t faces = kind == 1 ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
        // Sizes halve per level and stop at 1. A size of 2 with two levels gives images of 16 and
        // 4 bytes, each behind its own byte count.
        for (uint32_t level = 0, s = size; level<levels; ++level, s = s> 1 ? s / 2 : 1) {
            Put32(out, s * s * 4);
            for (uint32_t i = 0; i < s * s * 4; ++i) {
                out.push_back(static_cast<uint8_t>(face * 16 + level * 4 + i));
            }
        }
    }
}

// Version 1, two 2D frames (2 x 2, two levels) and a three-entry sequence.
std::vector<uint8_t> AnimatedFixture() {
    // The header is 19 bytes and each frame 39 + 20 + 8 = 67, so the sequence starts at 153 and
    // the whole file is 185 bytes.
    std::vector<uint8_t> out = {'Q', 'Z', '2'};
    Put32(out, 1);
    Put32(out, 0x12345678);  // CRC
    Put32(out, 0xAABBCCDD);  // the field the loader does not use
    Put32(out, 2);           // frames
    PutFrame(out, 0, 0, 2, 2);
    PutFrame(out, 0, 0, 2, 2);
    Put32(out, 3);
    for (uint32_t frame : {0u, 1u, 0u}) {
        Put32(out, frame);
        PutFloat(out, 0.5f);
    }
    Put32(out, 1);  // loop start
    return out;
}

// Version 2: a 4 x 2 A8R8G8B8 image with two levels.
std::vector<uint8_t> Version2Fixture() {
    std::vector<uint8_t> out = {'Q', 'Z', '2'};
    Put32(out, 2);
    Put32(out, 0);
    PutFloat(out, -0.5f);
    // These four bytes and the 77 below are not compared by name in the reading test; the
    // byte-for-byte rewrite is what notices their loss.
    out.insert(out.end(), {9, 8, 7, 6});
    Put32(out, 4);  // used size
    Put32(out, 2);
    Put32(out, 77);
    out.push_back(0);  // A8R8G8B8
    Put32(out, 2);     // levels
    Put32(out, 4);
    Put32(out, 2);
    Put32(out, 32);
    out.insert(out.end(), 32, 0xAB);
    Put32(out, 2);
    Put32(out, 1);
    Put32(out, 8);
    out.insert(out.end(), 8, 0xCD);
    return out;
}

TEST(TextureFile, ReadsTheFieldsWhereTheyAreStored) {
    const std::vector<uint8_t> bytes = AnimatedFixture();
    qzTextureFile file;
    ASSERT_TRUE(ReadTextureFile(bytes.data(), bytes.size(), file));
    EXPECT_EQ(file.version, 1u);
    EXPECT_EQ(file.crc, 0x12345678u);
    EXPECT_TRUE(file.Animated());
    ASSERT_EQ(file.frames.size(), 2u);
    // Frame 1 comes out right only if reading frame 0 used up exactly its 67 bytes.
    const qzTextureFileFrame& frame = file.frames[1];
    EXPECT_EQ(frame.desc.usedWidth, 2u);
    EXPECT_EQ(frame.desc.mipLevels, 2u);
    EXPECT_EQ(frame.address[0], 3);
    EXPECT_EQ(frame.address[2], 2);
    EXPECT_EQ(frame.mipBias, 0.25f);
    ASSERT_EQ(frame.images.size(), 2u);
    EXPECT_EQ(frame.images[0].size(), 16u);
    // The fill is face * 16 + level * 4 + i, so level 1 of face 0 starts at 4.
    EXPECT_EQ(frame.images[1], std::vector<uint8_t>({4, 5, 6, 7}));
    ASSERT_EQ(file.sequence.size(), 3u);
    EXPECT_EQ(file.sequence[1].frame, 1u);
    EXPECT_EQ(file.sequence[1].duration, 0.5f);
    EXPECT_EQ(file.loopStart, 1u);

    const std::vector<uint8_t> v2 = Version2Fixture();
    // The object still holds the version 1 result, so the reader must cope with a target that is
    // not empty.
    ASSERT_TRUE(ReadTextureFile(v2.data(), v2.size(), file));
    EXPECT_EQ(file.mipBias, -0.5f);
    EXPECT_EQ(file.usedWidth, 4u);
    ASSERT_EQ(file.levels.size(), 2u);
    EXPECT_EQ(file.levels[0].width, 4u);
    EXPECT_EQ(file.levels[1].height, 1u);
    EXPECT_EQ(file.levels[1].bytes, std::vector<uint8_t>(8, 0xCD));
}

TEST(TextureFile, RewritesEveryVersionByteForByte) {
    // Version 0 has no frame count and no sequence: its single frame follows the header directly.
    std::vector<uint8_t> single = {'Q', 'Z', '2'};
    Put32(single, 0);
    Put32(single, 1);
    Put32(single, 5);
    PutFrame(single, 1, 1, 1, 1);            // a cube frame: six faces of one level
    single.insert(single.end(), {1, 2, 3});  // bytes after the last item stay
    for (const std::vector<uint8_t>& bytes : {AnimatedFixture(), Version2Fixture(), single}) {
        qzTextureFile file;
        ASSERT_TRUE(ReadTextureFile(bytes.data(), bytes.size(), file));
        // The writer sees only the structure, so the reader must have kept the unused fields and
        // the three trailing bytes in it.
        EXPECT_EQ(WriteTextureFile(file), bytes);
    }
}

TEST(TextureFile, EveryTruncationIsRefused) {
    for (const std::vector<uint8_t>& bytes : {AnimatedFixture(), Version2Fixture()}) {
        // Runs from the empty file to one byte short. Both fixtures end with their last field, so
        // each cut takes away something the reader needs.
        for (size_t size = 0; size < bytes.size(); ++size) {
            qzTextureFile file;
            EXPECT_FALSE(ReadTextureFile(bytes.data(), size, file)) << size;
        }
    }
}

TEST(TextureFile, DamagedFieldsAreRefused) {
    struct Damage {
        const char* what;
        bool version2;
        size_t offset;
        uint32_t value;
    };
    // Offsets into the fixtures: frames at 15, frame 0 at 19 (mip levels at 43), its first
    // byte count at 58; version 2 levels at 32 and the first byte count at 44.
    const Damage damages[] = {
        {"magic", false, 0, 0x00325A51},         {"version", false, 3, 3},
        {"frame count", false, 15, 0xFFFFFFFF},  {"kind volume", false, 23, 2},
        {"mip levels", false, 43, 0x40000000},   {"byte count", false, 58, 0xFFFFFFF0},
        {"v2 levels", true, 32, 0xFFFFFFFF},     {"v2 no levels", true, 32, 0},
        {"v2 byte count", true, 44, 0x7FFFFFFF},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bytes = damage.version2 ? Version2Fixture() : AnimatedFixture();
        // Overwrites four bytes in place and leaves the length alone. The huge values also test
        // the arithmetic: a byte count of 0xFFFFFFF0 added to position 62 would wrap to 46 in 32
        // bits and seem to fit.
        std::memcpy(bytes.data() + damage.offset, &damage.value, 4);
        qzTextureFile file;
        EXPECT_FALSE(ReadTextureFile(bytes.data(), bytes.size(), file)) << damage.what;
    }

    // The sequence: its length, and an entry naming a frame the file lacks.
    std::vector<uint8_t> bytes = AnimatedFixture();
    // Counted back from the end: 4 bytes of loop start, three entries of 8 and the 4-byte count,
    // so 185 - 32 = 153.
    const size_t sequence = bytes.size() - 4 - 3 * 8 - 4;
    qzTextureFile file;
    std::vector<uint8_t> damaged = bytes;
    // As a little-endian count this is 0x7FFFFFFF entries; times 8 bytes it no longer fits 32
    // bits.
    std::memcpy(damaged.data() + sequence, "\xFF\xFF\xFF\x7F", 4);
    EXPECT_FALSE(ReadTextureFile(damaged.data(), damaged.size(), file));
    damaged = bytes;
    // Skips the count and entry 0 to reach the frame number of entry 1. It becomes 2, while the
    // file's frames are 0 and 1.
    damaged[sequence + 4 + 8] = 2;
    EXPECT_FALSE(ReadTextureFile(damaged.data(), damaged.size(), file));
}

TEST(TextureFile, CrcCoversTheBytesFromSixteenOn) {
    const std::vector<uint8_t> bytes = Version2Fixture();
    // The stored CRC lies at bytes 7 to 10, before the hashed range, so writing it does not change
    // the sum. A file of just 16 bytes leaves nothing to hash and gives 0.
    EXPECT_EQ(TextureFileCrc(bytes.data(), bytes.size()),
              HashBytes(0, bytes.data() + 16, static_cast<uint32_t>(bytes.size() - 16)));
    EXPECT_EQ(TextureFileCrc(bytes.data(), 16), 0u);
}

}  // namespace
