/*
 * Checks the table that links key names and codes against the two lookup maps of an input object
 * and against the host's scancodes. Names are unique, but several may share a code; the map from
 * codes to names then keeps the first. These maps are filled without calling Init, so a plain
 * object is enough.
 */
#include "input/key_names.h"
#include "input/di8_input.h"
#include "platform/input/input_devices.h"

#include <gtest/gtest.h>

#include <set>

TEST(KeyNames, EveryEntryRoundTripsThroughTheInputMaps) {
    size_t count = 0;
    const qzKeyNameEntry* table = KeyNameTable(count);
    ASSERT_EQ(count, 212u);
    qzDI8Input input;
    std::set<int32_t> seen;
    for (size_t i = 0; i < count; ++i) {
        const qzSharedString name = qzSharedString::FromNarrow(table[i].name);
        // Starts from a value no key is expected to have, so a lookup that succeeds without
        // writing a code is caught.
        int32_t code = -5;
        ASSERT_TRUE(FindKeyCode(input, name, code)) << table[i].name;
        EXPECT_EQ(code, table[i].code) << table[i].name;
        // A code named twice maps back to its first name.
        if (seen.insert(table[i].code).second) {
            // Only the first entry for a code is compared, as later names for it are not what the
            // reverse map returns.
            EXPECT_TRUE(input.KeyNamesByCode.at(table[i].code).EqualsNoCase(name)) << table[i].name;
        }
    }
    EXPECT_EQ(input.KeyCodesByName.size(), 212u);
    EXPECT_EQ(input.KeyNamesByCode.size(), seen.size());
}

TEST(KeyNames, MarkersNamesInAnyCaseAndUnlistedCodes) {
    qzDI8Input input;
    struct Case {
        const char16_t* name;
        int32_t code;
    };
    // ENTER and RETURN are different keys with codes 156 and 28.
    for (const Case& c : {Case{u"qzk_EsCaPe", 1}, Case{u"QZK_TILDE", 41}, Case{u"QZK_ENTER", 156},
                          Case{u"QZK_RETURN", 28}, Case{u"QZK_WII_C", 9625},
                          Case{u"QZK_WIIWHEEL0_2", 863}, Case{u"QZK_WII1_LEFT", 415}}) {
        int32_t code = -1;
        EXPECT_TRUE(FindKeyCode(input, c.name, code)) << qzSharedString(c.name).NewNarrow().get();
        EXPECT_EQ(code, c.code);
    }
    // Code 255 is also the first mouse button, yet the marker is what comes back, as it is listed
    // first.
    EXPECT_TRUE(input.KeyNamesByCode.at(255).EqualsNoCase(u"QZK_MOUSESTART"));
    EXPECT_TRUE(input.KeyNamesByCode.at(263).EqualsNoCase(u"QZK_MOUSEEND"));
    EXPECT_TRUE(input.KeyNamesByCode.at(269).EqualsNoCase(u"QZK_MOUSEAXISEND"));
    for (int32_t unlisted : {0, 84, 85, 238, 254, 282, 864}) {
        EXPECT_EQ(input.KeyNamesByCode.count(unlisted), 0u) << unlisted;
    }
    int32_t untouched = 77;
    EXPECT_FALSE(FindKeyCode(input, u"QZK_NOSUCHKEY", untouched));
    // A failed lookup leaves the caller's value alone.
    EXPECT_EQ(untouched, 77);
}

TEST(KeyNames, EveryKeyboardNameHasAHostKeyThatMapsBack) {
    size_t count = 0;
    const qzKeyNameEntry* table = KeyNameTable(count);
    // Stops at the first code of 255 or more, so it relies on the keyboard's entries standing
    // first in the table; one placed later would go unchecked.
    for (size_t i = 0; i < count && table[i].code < 255; ++i) {
        const int32_t host = qz::platform::HostScancodeForKeyboardCode(table[i].code);
        // Zero means that the host has no such key.
        ASSERT_NE(host, 0) << table[i].name;
        EXPECT_EQ(qz::platform::KeyboardCodeForHost(host), table[i].code) << table[i].name;
    }
}
