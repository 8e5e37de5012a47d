/*
 * Pins down the behaviour of the shared UTF-16 string and of the hash key built on it. Handles
 * either are null or refer to a counted record; assignment shares that record, while copy
 * construction makes a new one, and a change to a shared handle must leave the other holders
 * alone. Further tests fix the return values of searches, trims, conversions and formatting, where
 * misses and limits have results of their own. The hash tests hold keys to one case-folding rule,
 * so that keys differing only in case hash alike.
 */
#include "foundation/shared_string.h"
#include "foundation/console.h"
#include "platform/text/text.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string S(const qzSharedString& s) {
    return std::u16string(s.View());
}

TEST(SharedString, EmptyAndNullHandlesReadAsEmpty) {
    qzSharedString empty = qzSharedString::CreateSized(0);
    ASSERT_FALSE(empty.IsNull());
    qzSharedString copied(empty);
    EXPECT_TRUE(copied.IsNull());  // copy construction of an empty string gives the null handle
    qzSharedString null;
    qzSharedString cloned = null.Clone();
    EXPECT_FALSE(cloned.IsNull());  // Clone of the null handle gives an empty record
    for (const qzSharedString* s : {&copied, &null, &cloned}) {
        EXPECT_EQ(S(*s), u"");
        EXPECT_EQ(s->Length(), 0);
        EXPECT_NE(s->CStr(), nullptr);
    }
    // An empty literal still gets a record of its own; only a null pointer yields the null handle.
    EXPECT_FALSE(qzSharedString(u"").IsNull());
    EXPECT_TRUE(qzSharedString(static_cast<const char16_t*>(nullptr)).IsNull());
}

TEST(SharedString, AssignmentSharesAndChangeCopies) {
    qzSharedString a(u"abc");
    qzSharedString b;
    b = a;
    // Both the count and the equal text pointers show that one record serves both handles.
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_EQ(a.CStr(), b.CStr());

    qzSharedString copy(a);  // copy construction never shares
    EXPECT_NE(copy.CStr(), a.CStr());

    struct Change {
        const char* name;
        void (*apply)(qzSharedString&);
        std::u16string expected;
    } changes[] = {
        {"Append", [](qzSharedString& s) { s.Append(u"de"); }, u"abcde"},
        {"Resize", [](qzSharedString& s) { s.Resize(1); }, u"a"},
        {"Assign", [](qzSharedString& s) { s.Assign(u"xyz"); }, u"xyz"},
        {"EraseAt", [](qzSharedString& s) { s.EraseAt(0); }, u"bc"},
        {"Format", [](qzSharedString& s) { s.Format(u"%d", 5); }, u"5"},
    };
    // Each row starts with two handles on one record. A use count back at 1 shows that the changed
    // handle moved to a record of its own instead of writing into the common one.
    for (const Change& change : changes) {
        qzSharedString original(u"abc");
        qzSharedString shared;
        shared = original;
        change.apply(shared);
        EXPECT_EQ(S(shared), change.expected) << change.name;
        EXPECT_EQ(S(original), u"abc") << change.name;
        EXPECT_EQ(original.UseCount(), 1) << change.name;
    }
}

TEST(SharedString, AppendToItself) {
    qzSharedString s(u"ab");
    // Source and target are the same record here, so the old characters must stay readable until
    // the result is complete.
    s.Append(s);
    EXPECT_EQ(S(s), u"abab");
}

TEST(SharedString, SubStringsAndTrims) {
    qzSharedString s(u"abcdef");
    // A count beyond the end is cut to what is left, a negative count gives an empty string, and
    // so does a start at the very end.
    EXPECT_EQ(S(s.Mid(2, 100)), u"cdef");
    EXPECT_EQ(S(s.Mid(1, -1)), u"");
    EXPECT_EQ(S(s.Mid(6, 1)), u"");
    EXPECT_EQ(S(s.Tail(4)), u"ef");
    // The two sides differ: TrimLeft removes spaces but stops at a tab, so this text stays as it
    // is, while TrimRight removes tabs as well.
    EXPECT_EQ(S(qzSharedString(u"\t a ").TrimLeft()), u"\t a ");
    EXPECT_EQ(S(qzSharedString(u"  a\t").TrimLeft()), u"a\t");
    EXPECT_EQ(S(qzSharedString(u" a \t").TrimRight()), u" a");
    EXPECT_EQ(S(qzSharedString(u"  a b  ").Trim()), u"a b");
    EXPECT_EQ(S(qzSharedString(u"ab").Concat(u"cd")), u"abcd");
    // Length reports the size asked for, while TextLength stops at the first zero character, which
    // here is the very first one.
    qzSharedString sized = qzSharedString::CreateSized(3);
    EXPECT_EQ(sized.Length(), 3);
    EXPECT_EQ(sized.TextLength(), 0);
}

TEST(SharedString, Searches) {
    struct Case {
        const char16_t* text;
        const char16_t* sub;
        int occurrence;
        int from;
        bool backwards;
        int expected;
    } cases[] = {
        {u"abc", u"BC", 1, 0, false, 1},  {u"abc", u"x", 1, 0, false, 3},
        {u"abab", u"AB", 2, 0, false, 2}, {u"abab", u"ab", 1, 4, true, 2},
        {u"abab", u"ab", 2, 4, true, 0},  {u"abab", u"ab", 3, 4, true, -1},
        {u"abab", u"ab", 1, 3, true, 0},  {u"a", u"abc", 1, 0, false, 1},
    };
    // Occurrences count from 1. A forward miss returns the text length, a backward miss -1. Going
    // backwards, a match must end by the start position: in abab, from 4 finds the ab at 2, but
    // from 3 that one would reach too far, so the result is 0.
    for (const Case& c : cases) {
        qzSharedString text(c.text);
        int found = c.backwards ? text.FindLastNoCase(c.sub, c.occurrence, c.from)
                                : text.FindNoCase(c.sub, c.occurrence, c.from);
        EXPECT_EQ(found, c.expected) << std::string(c.text, c.text + text.Length());
    }
    qzSharedString path(u"a\\b\\c");
    EXPECT_EQ(path.FindChar(u'\\'), 1);
    EXPECT_EQ(path.FindChar(u'\\', 2), 3);
    // The character searches follow the same rule for a miss: the length, 5, going forward and -1
    // going backward.
    EXPECT_EQ(path.FindChar(u'x'), 5);
    EXPECT_EQ(path.FindLastChar(u'\\', 1, 4), 3);
    EXPECT_EQ(path.FindLastChar(u'x', 1, 4), -1);
}

TEST(SharedString, Compares) {
    qzSharedString abc(u"ABC");
    EXPECT_TRUE(abc.EqualsNoCase(u"abc"));
    EXPECT_TRUE(abc.EqualsNoCase(qzSharedString(u"abc")));
    EXPECT_FALSE(qzSharedString(u"a").StartsWithNoCase(u"ab"));
    EXPECT_TRUE(abc.StartsWithNoCase(u"ab"));
    EXPECT_TRUE(abc.EndsWithNoCase(u"bC"));
    EXPECT_FALSE(abc.EndsWithNoCase(u"xabc"));
    EXPECT_EQ(abc.CompareNoCase(u"abd"), -1);
    // A null handle and a null pointer compare as equal, so neither side needs a check before the
    // call.
    EXPECT_TRUE(qzSharedString().EqualsNoCase(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(EqualsNoCase("Hello", "hELLO"));
    EXPECT_TRUE(StartsWithNoCase("Config.CFG", "config"));
    EXPECT_TRUE(EndsWithNoCase("Config.CFG", ".cfg"));
    EXPECT_FALSE(EndsWithNoCase("g", ".cfg"));
}

TEST(SharedString, NarrowConversions) {
    qzSharedString s;
    // Three ways to widen a byte: AssignNarrow extends the sign, giving 0xFFE9, FromNarrow keeps
    // the value, 0x00E9, and StringFromNarrow maps through a code page in which 0x80 is the euro
    // sign.
    s.AssignNarrow("\xE9");
    EXPECT_EQ(s.CStr()[0], 0xFFE9);
    EXPECT_EQ(qzSharedString::FromNarrow("\xE9").CStr()[0], 0x00E9);
    EXPECT_EQ(StringFromNarrow("\x80x", -1).CStr()[0], u'€');
    EXPECT_EQ(StringFromNarrow("abc", 2).Length(), 2);
    auto narrow = qzSharedString(u"é€a").NewNarrow();
    // The literal is split because the a would otherwise be read as another hex digit of the
    // escape before it.
    EXPECT_STREQ(narrow.get(),
                 "\xE9\x80"
                 "a");
    // One byte is room enough for a null handle, since just the terminator is written.
    char buffer[1] = {'x'};
    qzSharedString().CopyToNarrow(buffer);
    EXPECT_EQ(buffer[0], 0);
}

TEST(SharedString, Numbers) {
    EXPECT_EQ(qzSharedString(u"12abc").ToInt(), 12);
    // The argument is the index where parsing starts, here just after the equals sign.
    EXPECT_EQ(qzSharedString(u"x=42").ToInt(2), 42);
    EXPECT_EQ(qzSharedString().ToInt(), 0);
    EXPECT_FLOAT_EQ(qzSharedString(u"2.5").ToFloat(), 2.5f);
    EXPECT_EQ(ParseInt(nullptr), 0);
    EXPECT_FLOAT_EQ(ParseFloat(u" -1.25"), -1.25f);
}

TEST(SharedString, FormatHoldsAtMost4095Characters) {
    std::string fits(4095, 'x');
    std::string overflows(4096, 'x');
    // A %s takes narrow text even in a wide format string; %ls takes wide text, as the last check
    // shows.
    EXPECT_EQ(FormatString(u"%s", fits.c_str()).Length(), 4095);
    // One character too many does not cut the text short: the whole result is empty, though not
    // null.
    qzSharedString failed = FormatString(u"%s", overflows.c_str());
    EXPECT_FALSE(failed.IsNull());
    EXPECT_EQ(failed.Length(), 0);
    EXPECT_EQ(S(FormatString("%ls=%d", u"A", 1)), u"A=1");
}

TEST(SharedString, KeyHashIgnoresCase) {
    // 5381 * 33 + 65 = 177638, where 65 is the upper-case A that both spellings fold to.
    EXPECT_EQ(qzStringKey::Borrow(u"a").Hash(), 177638u);
    EXPECT_EQ(qzStringKey::Borrow(u"A").Hash(), 177638u);
    qzStringKey owned = qzStringKey::Own(qzSharedString(u"Name"));
    // The length limits the borrowed key to NAME, leaving the X out of both hash and comparison.
    qzStringKey borrowed = qzStringKey::Borrow(u"NAMEX", 4);
    EXPECT_EQ(owned.Hash(), borrowed.Hash());
    EXPECT_TRUE(owned.EqualsNoCase(borrowed));
    // Order ignores case too: by raw character values the capital B would come before the small a.
    EXPECT_TRUE(qzStringKey::Borrow(u"apple").Less(qzStringKey::Borrow(u"Banana")));
}

TEST(SharedString, KeyHashFoldsEveryCharacterAsToUpper) {
    // djb2 over the characters ToUpper gives, whichever way the hash folds them: ASCII, Latin-1,
    // other letters, letters whose upper case is ASCII (dotless i, long s), surrogates.
    const char16_t* texts[] = {
        u"Level\\File1.bin",   u"\u007f@[`{~",  u"caf\u00e9",      u"\u00ff\u00e0z",
        u"\u0101\u03c9\u0444", u"\u0131\u017f", u"a\xd83d\xde00z", u"\u00df"};
    for (const char16_t* t : texts) {
        uint32_t expected = 5381;
        for (const char16_t* c = t; *c; ++c) {
            expected = expected * 33 + qz::platform::ToUpper(*c);
        }
        EXPECT_EQ(qzStringKey::Borrow(t).Hash(), expected) << testing::PrintToString(S(t));
    }
    EXPECT_EQ(qzStringKey::Borrow(u"caf\u00e9").Hash(), qzStringKey::Borrow(u"CAF\u00c9").Hash());
    EXPECT_EQ(qzStringKey::Borrow(u"\u0131s").Hash(), qzStringKey::Borrow(u"I\u017f").Hash());
    // Folding changes case only; the accent stays and keeps the two keys apart.
    EXPECT_NE(qzStringKey::Borrow(u"caf\u00e9").Hash(), qzStringKey::Borrow(u"CAFE").Hash());
}

TEST(SharedString, NarrowCompareIsLogged) {
    LogCapture log;
    // The comparison with narrow text works, but leaves a log line that names both operands.
    EXPECT_TRUE(qzSharedString(u"Abc").EqualsNoCase("aBC"));
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"Comparing qzString Abc with char* aBC"});
}

}  // namespace
