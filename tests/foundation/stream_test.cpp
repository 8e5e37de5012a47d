/*
 * Fixes the byte format of the binary streams and their behaviour at the edges of the data.
 * Writers are compared with literal bytes first, then readers must take back what writers
 * produced, so a mistake made alike on both sides would still show. Other tests feed damaged
 * counts, short data and odd seeks to the memory streams, and check that null streams quietly
 * accept the same calls. The last test runs a cursor over a stream with a memory window and over
 * one without, and expects the values, end position and failure flag that direct reads give.
 */
#include "foundation/memory_stream.h"
#include "foundation/null_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs one writer on a fresh stream and hands back what it produced, so each case starts at
// position zero.
Bytes Written(const std::function<void(qzOutputStream&)>& write) {
    qzMemoryOutputStream out;
    write(out);
    return out.Bytes();
}

TEST(Streams, EncodingsByteForByte) {
    struct Case {
        const char* what;
        std::function<void(qzOutputStream&)> write;
        Bytes bytes;
    };
    // Plain writers put the low byte first, BE ones the high byte; for strings this covers the
    // 32-bit count and, in wide text, each character. The count is in characters, not bytes: wide
    // AB stores 2 and then four bytes. A requested count above the text length is lowered to it,
    // so 9 for ab stores 2. Narrow text keeps the low byte of a character, so 0x0141 becomes 0x41.
    const Case cases[] = {
        {"u32", [](qzOutputStream& s) { s.WriteU32(0x01020304); }, {4, 3, 2, 1}},
        {"u32 BE", [](qzOutputStream& s) { s.WriteU32BE(0x01020304); }, {1, 2, 3, 4}},
        {"u16", [](qzOutputStream& s) { s.WriteU16(0xA1B2); }, {0xB2, 0xA1}},
        {"u16 BE", [](qzOutputStream& s) { s.WriteU16BE(0xA1B2); }, {0xA1, 0xB2}},
        {"float", [](qzOutputStream& s) { s.WriteFloat(1.0f); }, {0, 0, 0x80, 0x3F}},
        {"float BE", [](qzOutputStream& s) { s.WriteFloatBE(1.0f); }, {0x3F, 0x80, 0, 0}},
        {"u64",
         [](qzOutputStream& s) { s.WriteU64(0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"empty string", [](qzOutputStream& s) { s.WriteString(u""); }, {0, 0, 0, 0}},
        {"narrow keeps low bits",
         [](qzOutputStream& s) { s.WriteNarrowString(u"A\u0141"); },
         {2, 0, 0, 0, 'A', 0x41}},
        {"narrow BE", [](qzOutputStream& s) { s.WriteStringBE(u"hi"); }, {0, 0, 0, 2, 'h', 'i'}},
        {"narrow prefix",
         [](qzOutputStream& s) { s.WriteString(u"abc", 2); },
         {2, 0, 0, 0, 'a', 'b'}},
        {"narrow count beyond the text",
         [](qzOutputStream& s) { s.WriteString(u"ab", 9); },
         {2, 0, 0, 0, 'a', 'b'}},
        {"wide",
         [](qzOutputStream& s) { s.WriteWideString(u"AB"); },
         {2, 0, 0, 0, 0x41, 0, 0x42, 0}},
        {"wide BE",
         [](qzOutputStream& s) { s.WriteWideStringBE(u"AB"); },
         {0, 0, 0, 2, 0, 0x41, 0, 0x42}},
        {"wide prefix",
         [](qzOutputStream& s) { s.WriteWideString(u"AB", 1); },
         {1, 0, 0, 0, 0x41, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(c.write), c.bytes) << c.what;
    }
}

TEST(Streams, ReadersDecodeWhatWritersWrite) {
    qzMemoryOutputStream out;
    out.WriteU8(0xFE);
    out.WriteU16(0x1234);
    out.WriteU16BE(0x1234);
    out.WriteU32(0xDEADBEEF);
    out.WriteU32BE(0x01020304);
    out.WriteFloat(-2.5f);
    out.WriteFloatBE(3.25f);
    out.WriteString(u"name");
    out.WriteStringBE(u"big");
    out.WriteWideString(u"\u00E9t\u00E9");
    out.WriteWideStringBE(u"\u4E2D\u6587");

    // The data carries no type marks, so the reads below must follow the order of the writes
    // exactly.
    qzMemoryInputStream in(out.TakeBytes());
    EXPECT_EQ(in.ReadU8(), 0xFE);
    EXPECT_EQ(in.ReadU16(), 0x1234);
    EXPECT_EQ(in.ReadU16BE(), 0x1234);
    EXPECT_EQ(in.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(in.ReadU32BE(), 0x01020304u);
    EXPECT_EQ(in.ReadFloat(), -2.5f);
    EXPECT_EQ(in.ReadFloatBE(), 3.25f);
    EXPECT_EQ(in.ReadString().View(), u"name");
    EXPECT_EQ(in.ReadStringBE().View(), u"big");
    EXPECT_EQ(in.ReadWideString().View(), u"\u00E9t\u00E9");
    EXPECT_EQ(in.ReadWideStringBE().View(), u"\u4E2D\u6587");
    // Ending exactly at the size shows that the readers together took neither more nor fewer bytes
    // than were written.
    EXPECT_EQ(in.Tell(), in.Size());
    EXPECT_FALSE(in.Failed());
}

TEST(Streams, NarrowStringsWidenWithSignAndEmptyIsNotNull) {
    // Two strings in a row: a count of 1 with the byte 0xE9, then a count of 0 with no text.
    const uint8_t bytes[] = {1, 0, 0, 0, 0xE9, 0, 0, 0, 0};
    qzMemoryInputStream in(bytes, sizeof bytes);
    // The byte is widened as a signed value, so 0xE9 turns into 0xFFE9 and not into 0x00E9.
    EXPECT_EQ(in.ReadString().View(), u"\uFFE9");
    qzSharedString empty = in.ReadNarrowString();
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.Length(), 0);
}

TEST(Streams, SignedBytesAsFloats) {
    const uint8_t bytes[] = {0xFF, 0x80, 0x7F, 0x00};
    qzMemoryInputStream in(bytes, sizeof bytes);
    EXPECT_EQ(in.ReadS8AsFloat(), -1.0f);
    // The value is converted, not scaled to the range -1 to 1: byte 0x80 gives -128.
    EXPECT_EQ(in.ReadS8AsFloat(), -128.0f);
    EXPECT_EQ(in.ReadS8AsFloat(), 127.0f);
    EXPECT_EQ(in.ReadS8AsFloat(), 0.0f);
}

// A damaged count must neither allocate what it claims nor read past the data.
TEST(Streams, StringCountBeyondTheDataFailsCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
        qzSharedString (qzInputStream::*read)();
    };
    // The counts run from one too many up to all bits set, which is -1 when taken as signed. In
    // the overflow row 0x80000000 characters times two is 2^32, which wraps to 0 in 32 bits, so a
    // size check done in that width would let the count through.
    const Case cases[] = {
        {"narrow, huge", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, &qzInputStream::ReadString},
        {"narrow, all bits", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, &qzInputStream::ReadString},
        {"narrow, one too many", {3, 0, 0, 0, 'a', 'b'}, &qzInputStream::ReadString},
        {"narrow BE", {0x7F, 0xFF, 0xFF, 0xFF}, &qzInputStream::ReadStringBE},
        {"wide, half the bytes", {2, 0, 0, 0, 'a', 0}, &qzInputStream::ReadWideString},
        {"wide, count times two overflows 32 bits",
         {0x00, 0x00, 0x00, 0x80, 'a', 0},
         &qzInputStream::ReadWideString},
        {"wide BE", {0xFF, 0xFF, 0xFF, 0xFF}, &qzInputStream::ReadWideStringBE},
    };
    for (const Case& c : cases) {
        qzMemoryInputStream in(c.bytes);
        qzSharedString result = (in.*c.read)();
        EXPECT_EQ(result.Length(), 0) << c.what;
        // Even a failed read returns an empty record rather than the null handle.
        EXPECT_FALSE(result.IsNull()) << c.what;
        EXPECT_TRUE(in.Failed()) << c.what;
    }

    // The other side of the limit: a count that uses up the data to its last byte must still
    // succeed.
    const Bytes exact = {2, 0, 0, 0, 'o', 'k'};
    qzMemoryInputStream in(exact);
    EXPECT_EQ(in.ReadString().View(), u"ok");
    EXPECT_FALSE(in.Failed());
}

TEST(Streams, ReadingPastTheEndGivesZerosAndMarksFailure) {
    const uint8_t bytes[] = {0x11, 0x22};
    qzMemoryInputStream in(bytes, sizeof bytes);
    // The two bytes present fill the low half and the missing ones count as zero, hence
    // 0x00002211.
    EXPECT_EQ(in.ReadU32(), 0x2211u);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.ReadU8(), 0);
}

TEST(Streams, MemoryInputSeeksButNeverBeforeTheStart) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    qzMemoryInputStream in(bytes, sizeof bytes);
    EXPECT_EQ(in.GetCaps(), 3);
    // Two before the end of eight bytes is position 6, which holds 7. That read moves to 7, three
    // back gives 4, and the skip returns to 6.
    EXPECT_EQ(in.Seek(-2, qzInputStream::kFromEnd), 0);
    EXPECT_EQ(in.ReadU8(), 7);
    EXPECT_EQ(in.Seek(-3, qzInputStream::kFromCurrent), 0);
    EXPECT_EQ(in.Tell(), 4);
    in.Skip(2);
    EXPECT_EQ(in.ReadU8(), 7);

    // A refused seek returns -1 and leaves the position at 7, where the last read ended.
    EXPECT_EQ(in.Seek(-1, qzInputStream::kFromStart), -1);
    EXPECT_EQ(in.Seek(-100, qzInputStream::kFromCurrent), -1);
    EXPECT_EQ(in.Tell(), 7);

    // Past the end is a position like any other; reads there deliver nothing.
    EXPECT_EQ(in.Seek(4, qzInputStream::kFromEnd), 0);
    EXPECT_EQ(in.Tell(), 12);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(in.Read(buffer, 4), 0);
    // Having been past the end does no lasting harm: after seeking back, reads deliver data again.
    EXPECT_EQ(in.Seek(0, qzInputStream::kFromStart), 0);
    EXPECT_EQ(in.Read(buffer, 4), 4);
    EXPECT_EQ(buffer[3], 4);
}

TEST(Streams, MemoryOutputOverwritesAndFillsGaps) {
    qzMemoryOutputStream out;
    out.Write("abcdef", 6);
    // From 6 back to 3, so XY replaces d and e and leaves the position at 5. Two past the end is
    // then 8, and writing there fills positions 6 and 7 with zeros.
    out.Seek(-3, qzOutputStream::kFromCurrent);
    out.Write("XY", 2);
    out.Seek(2, qzOutputStream::kFromEnd);
    out.Write("!", 1);
    EXPECT_EQ(out.Bytes(), (Bytes{'a', 'b', 'c', 'X', 'Y', 'f', 0, 0, '!'}));
    EXPECT_EQ(out.Seek(-1, qzOutputStream::kFromStart), -1);
    EXPECT_EQ(out.Tell(), 9);
}

TEST(Streams, NullStreamsStandForMissingFiles) {
    qzNullInputStream in(u"Missing.bin");
    EXPECT_EQ(in.Size(), -1);
    EXPECT_EQ(in.GetCaps(), 1);
    // Reads give zeros as they do past the end of a memory stream, but here the failure flag stays
    // clear.
    EXPECT_EQ(in.ReadU32(), 0u);
    EXPECT_EQ(in.ReadString().Length(), 0);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Name().View(), u"Missing.bin");

    qzNullOutputStream out(u"Nowhere.bin");
    // The value is dropped and the position does not move, yet the caller sees no error.
    out.WriteU32(7);
    EXPECT_EQ(out.Tell(), 0);
    EXPECT_EQ(out.Flush(), 0);
    EXPECT_EQ(out.GetCaps(), 0);
}

}  // namespace

// A stream without a window, as a file on disk is: every value goes through Read.
class UnwindowedStream : public qzInputStream {
public:
    explicit UnwindowedStream(Bytes bytes) : bytes_(std::move(bytes)) {
        // Read limits each request by size_, so it has to match the number of bytes held.
        size_ = static_cast<int32_t>(bytes_.size());
    }
    // Ignores the origin and takes the offset as counted from the start, so it suits only callers
    // that seek that way.
    int Seek(int32_t offset, int) override {
        position_ = offset;
        return 0;
    }
    int32_t Tell() override { return position_; }
    int32_t Read(void* buffer, int32_t count) override {
        // Gives what is left when less than count remains, and the lower bound keeps a position
        // past the end from yielding a negative length.
        const int32_t n = std::max(0, std::min(count, size_ - position_));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    int GetCaps() override { return 3; }

private:
    Bytes bytes_;
    int32_t position_ = 0;
};

// Reads one value of each kind in turn until `reads` values were read, through any reader with
// the stream's fixed readers, and lists what came back.
template <typename Reader>
std::vector<double> ReadMixed(Reader& reader, int reads) {
    // A double holds every 32-bit integer and every float value exactly, so mixing the kinds in
    // one list loses nothing.
    std::vector<double> values;
    for (int i = 0; i < reads; ++i) {
        switch (i % 6) {
            case 0:
                values.push_back(reader.ReadU32());
                break;
            case 1:
                values.push_back(reader.ReadU16BE());
                break;
            case 2:
                values.push_back(reader.ReadFloat());
                break;
            case 3:
                values.push_back(reader.ReadS8AsFloat());
                break;
            case 4:
                values.push_back(reader.ReadU32BE());
                break;
            default:
                values.push_back(reader.ReadU8());
                break;
        }
    }
    return values;
}

TEST(Streams, CursorReadsWhatTheStreamReadsAndFailsAlike) {
    Bytes bytes;
    // One round of six reads takes 16 bytes. Of these 23, seven reads use 20; the ninth, a float
    // starting at 22, finds a single byte, and twelve reads run wholly past the end.
    for (int i = 0; i < 23; ++i) {
        bytes.push_back(static_cast<uint8_t>(i * 37 + 0x81));
    }
    // Within the data, up to its last byte, and past it (a value cut short, then only zeros).
    for (int reads : {3, 6, 7, 9, 12}) {
        SCOPED_TRACE(reads);
        qzMemoryInputStream plain(bytes);
        // Direct reads from a plain stream serve as the reference for both cursor runs.
        const std::vector<double> expected = ReadMixed(plain, reads);

        qzMemoryInputStream windowed(bytes);
        UnwindowedStream unwindowed(bytes);
        for (qzInputStream* stream :
             {static_cast<qzInputStream*>(&windowed), static_cast<qzInputStream*>(&unwindowed)}) {
            {
                // The inner block ends the cursor before the stream is asked for its position and
                // failure flag.
                qzStreamCursor cursor(*stream);
                EXPECT_EQ(ReadMixed(cursor, reads), expected);
            }
            EXPECT_EQ(stream->Tell(), plain.Tell());
            EXPECT_EQ(stream->Failed(), plain.Failed());
        }
    }

    // A cursor starts where the stream stands and hands back where it stopped.
    qzMemoryInputStream in(bytes);
    in.Skip(3);
    {
        qzStreamCursor cursor(in);
        EXPECT_EQ(cursor.ReadU8(), bytes[3]);
    }
    EXPECT_EQ(in.Tell(), 4);
    EXPECT_EQ(in.ReadU8(), bytes[4]);
}
