/*
 * Pins down the byte layout of the player and game records that sessions exchange. Records are
 * written into raw buffers and checked at literal offsets by two small readers, so an error that
 * writing and reading share cannot hide; they are then read back into fresh records. Damaged input
 * is covered too: short buffers, texts without a terminator and impossible player counts. The last
 * test sets global variables that new records take as defaults, and must clear them again.
 */
#include "net/session/session_records.h"

#include "foundation/property_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// memcpy because a byte buffer promises no alignment for an int at the given offset.
int32_t IntAt(const uint8_t* bytes, int32_t offset) {
    int32_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

// Builds each character from two bytes, low byte first, and does not stop at a zero, so
// terminators and padding can be compared as well.
std::u16string TextAt(const uint8_t* bytes, int32_t offset, int32_t chars) {
    std::u16string text;
    for (int32_t i = 0; i < chars; ++i) {
        text.push_back(
            static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8));
    }
    return text;
}

}  // namespace

TEST(SessionRecords, PlayerRecordLaysItsFieldsOutAtTheirOffsets) {
    qzMPPlayerRecord record;
    record.playerId = 7;
    record.playerName = u"Alex";
    record.carName = u"Vette";
    record.carSetup.skinIndex = 3;
    record.carSetup.gearTuning = 0.5f;
    record.ready = 1;
    // Filled with 0xEE so that a byte WriteTo fails to write shows up; the padding and zero-fill
    // checks below rely on it.
    std::vector<uint8_t> bytes(qzMPPlayerRecord::kSize, 0xEE);
    record.WriteTo(bytes.data());

    EXPECT_EQ(IntAt(bytes.data(), 0), 7);
    // The length is given because a plain literal would stop at the zero, and the terminator is
    // part of the check.
    EXPECT_EQ(TextAt(bytes.data(), 4, 5), std::u16string(u"Alex\0", 5));
    // Each text field takes 64 characters, 128 bytes: the name starts at 4, the car at 4 + 128 =
    // 132 and the set-up at 132 + 128 = 260.
    EXPECT_EQ(TextAt(bytes.data(), 132, 6), std::u16string(u"Vette\0", 6));
    EXPECT_EQ(IntAt(bytes.data(), 260), 3);  // the set-up's skin, its first word
    float gear = 0.0f;
    std::memcpy(&gear, bytes.data() + 260 + 404, sizeof(gear));
    EXPECT_EQ(gear, 0.5f);
    EXPECT_EQ(bytes[704], 1);
    // Three bytes of padding bring the record to 708. Joined with |, they give zero only if each
    // one is zero.
    EXPECT_EQ(bytes[705] | bytes[706] | bytes[707], 0);
    // The rest of a text field is zero.
    EXPECT_EQ(TextAt(bytes.data(), 14, 59), std::u16string(59, u'\0'));

    qzMPPlayerRecord back;
    back.ReadFrom(bytes.data());
    EXPECT_EQ(back.playerId, 7);
    EXPECT_EQ(back.playerName.View(), u"Alex");
    EXPECT_EQ(back.carName.View(), u"Vette");
    EXPECT_EQ(back.carSetup.skinIndex, 3);
    EXPECT_EQ(back.ready, 1);
}

TEST(SessionRecords, GameRecordRoundTripsAndKeepsItsHead) {
    qzMPGameRecord record;
    record.raceName = u"Harbour";
    record.lapCount = 5;
    record.raceOption = 2;
    record.hostName = u"Den";
    record.maxPlayers = 6;
    record.playerCount = 2;
    record.players[1].playerName = u"Kim";
    record.fixedCar = 1;
    record.carValue = 1.5f;
    std::vector<uint8_t> bytes(qzMPGameRecord::kSize);
    record.WriteTo(bytes.data());
    EXPECT_EQ(TextAt(bytes.data(), 0, 8), std::u16string(u"Harbour\0", 8));
    EXPECT_EQ(IntAt(bytes.data(), 128), 5);
    EXPECT_EQ(IntAt(bytes.data(), 132), 2);
    EXPECT_EQ(TextAt(bytes.data(), 136, 4), std::u16string(u"Den\0", 4));
    EXPECT_EQ(IntAt(bytes.data(), 268), 6);
    EXPECT_EQ(IntAt(bytes.data(), 272), 2);
    // The player table starts at 276 with 708 bytes a player, and the name lies 4 bytes into a
    // player, so the second name is at 988.
    EXPECT_EQ(TextAt(bytes.data(), 276 + 708 + 4, 3), u"Kim");
    // The table always has eight places, however many are in use: 276 + 8 * 708 = 5940 is the
    // first byte after it.
    EXPECT_EQ(bytes[5940], 1);
    EXPECT_EQ(bytes[5941], 0);

    qzMPGameRecord back;
    ASSERT_TRUE(back.ReadFrom(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(back.raceName.View(), u"Harbour");
    EXPECT_EQ(back.hostName.View(), u"Den");
    EXPECT_EQ(back.playerCount, 2);
    EXPECT_EQ(back.players[1].playerName.View(), u"Kim");
    EXPECT_EQ(back.carValue, 1.5f);
    // A record cut short changes nothing.
    qzMPGameRecord untouched;
    untouched.raceName = u"Keep";
    // One byte short is enough to be refused, and the record must not be half filled by then.
    EXPECT_FALSE(untouched.ReadFrom(bytes.data(), qzMPGameRecord::kSize - 1));
    EXPECT_EQ(untouched.raceName.View(), u"Keep");
}

TEST(SessionRecords, PeersCannotStretchTextsOrThePlayerTable) {
    std::vector<uint8_t> bytes(qzMPGameRecord::kSize, 0);
    // A host name field with no terminator: 64 characters, read up to the field's end only.
    for (int32_t i = 0; i < 64; ++i) {
        // Sets the low byte; the high byte is already zero, so each pair reads as 'x'.
        bytes[136 + 2 * i] = 'x';
    }
    bytes[264] = 'y';  // the next field, which must not join the name
    // The count is held between 0 and the eight places of the table: 9 becomes 8 and -1 becomes 0.
    // The record is still accepted, with the count corrected.
    const struct {
        int32_t wire;
        int32_t kept;
    } counts[] = {{3, 3}, {8, 8}, {9, 8}, {1000000, 8}, {-1, 0}};
    for (const auto& c : counts) {
        std::memcpy(bytes.data() + 272, &c.wire, sizeof(c.wire));
        qzMPGameRecord record;
        ASSERT_TRUE(record.ReadFrom(bytes.data(), qzMPGameRecord::kSize));
        EXPECT_EQ(record.playerCount, c.kept) << c.wire;
        EXPECT_EQ(record.hostName.View(), std::u16string(64, u'x'));
    }
    // Writing cuts a long text to 63 characters, so a zero always follows.
    qzMPGameRecord record;
    record.hostName = qzSharedString(std::u16string(80, u'z').c_str());
    // The buffer still holds 64 x's in this field, so the terminator has to be written and is not
    // there by luck.
    record.WriteTo(bytes.data());
    EXPECT_EQ(TextAt(bytes.data(), 136, 64), std::u16string(63, u'z') + u'\0');
}

TEST(SessionRecords, FreshRecordsTakeTheGameVariables) {
    // Set before the records below are built, because they read the variables as they are
    // constructed.
    g_Variables.Set(u"MPMaxPlayers", u"6");
    g_Variables.Set(u"MPLapCount", u"3");
    g_Variables.Set(u"MPGameID", u"42");
    qzMPGameRecord game;
    qzServerEntry entry;
    EXPECT_EQ(game.maxPlayers, 6);
    EXPECT_EQ(game.lapCount, 3);
    EXPECT_FALSE(game.hostName.IsEmpty());
    EXPECT_EQ(entry.gameId, 42);
    EXPECT_EQ(entry.maxPlayers, 6);
    EXPECT_EQ(entry.serverId, -1);
    EXPECT_EQ(entry.track.View(), u"----");
    EXPECT_EQ(entry.address.View(), u"localhost");
    EXPECT_EQ(entry.port, 5600);
    EXPECT_TRUE(entry.allowUdp);
    EXPECT_FALSE(entry.foundOnLan);
    // The variables are global; left set, they would change the defaults of records in later
    // tests.
    g_Variables.Set(u"MPMaxPlayers", u"");
    g_Variables.Set(u"MPLapCount", u"");
    g_Variables.Set(u"MPGameID", u"");
}
