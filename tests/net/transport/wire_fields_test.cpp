/*
 * Checks how text fields of fixed width and the three-integer packet header are laid out in bytes.
 * Text is written by the copy functions and read back through ReadNameField, and single bytes are
 * compared where their order matters. The tests share no state.
 */
#include "net/transport/wire_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WireFields, NameFieldsKeepAtLeastOneZeroAfterTheText) {
    struct Case {
        void (*copy)(uint8_t*, const qzSharedString&);
        size_t bytes;
        const char16_t* text;
        std::u16string stored;
    };
    const std::u16string sixtyFour(64, u'n');
    // A field of n bytes keeps n / 2 - 1 UTF-16 units and a zero: 16 bytes hold 7, so "EightChr"
    // loses its last letter, and 128 bytes hold 63 of the 64.
    const Case cases[] = {
        {CopyNameField16, 16, u"", u""},
        {CopyNameField16, 16, u"Seven77", u"Seven77"},
        {CopyNameField16, 16, u"EightChr", u"EightCh"},
        {CopyNameField32, 32, u"Fifteen letters", u"Fifteen letters"},
        {CopyNameField32, 32, u"Sixteen letters!", u"Sixteen letters"},
        {CopyNameField74, 74, u"\u00e9t\u00e9 \u4e2d", u"\u00e9t\u00e9 \u4e2d"},
        {CopyNameField128, 128, sixtyFour.c_str(), sixtyFour.substr(0, 63).c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        std::vector<uint8_t> field(c.bytes + 4, 0xCC);  // guard bytes after the field
        c.copy(field.data(), c.text);
        EXPECT_EQ(ReadNameField(field.data(), c.bytes).View(), std::u16string_view(c.stored));
        EXPECT_EQ(field[c.bytes - 2], 0);
        EXPECT_EQ(field[c.bytes - 1], 0);
        EXPECT_EQ(field[c.bytes], 0xCC);  // nothing written past the field
    }
    // UTF-16LE on the wire, whatever the machine.
    uint8_t field[16];
    CopyNameField16(field, u"\u4e2dA");
    EXPECT_EQ(field[0], 0x2D);
    EXPECT_EQ(field[1], 0x4E);
    EXPECT_EQ(field[2], 'A');
    EXPECT_EQ(field[3], 0);
}

TEST(WireFields, AFieldWithoutAZeroIsReadWithinItsWidth) {
    // No zero ends this text, so only the size stops the read: 6 bytes give 3 units.
    const uint8_t field[6] = {'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(ReadNameField(field, sizeof(field)).View(), u"abc");
}

TEST(WireFields, PacketHeadersAreLittleEndian) {
    uint8_t bytes[kPacketHeaderSize];
    // In two's complement -2 is FE FF FF FF with the low byte first.
    WritePacketHeader(bytes, {-2, 0x01020304, 12});
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[8], 12);
    const qzPacketHeader header = ReadPacketHeader(bytes);
    EXPECT_EQ(header.target, -2);
    EXPECT_EQ(header.messageId, 0x01020304);
    EXPECT_EQ(header.totalSize, 12);
}

}  // namespace
