/*
 * Pins down the text helpers: comparing and hashing names without regard to case, converting
 * characters, parsing numbers, formatting and random numbers. Fixed tables give the expected
 * answers, except that the fast comparison is measured against the collator and the hash against
 * the equality that results. The formatting tests go mostly through one variadic helper that turns
 * a refused format into a text the expectations can name.
 */
#include "platform/text/text.h"
#include "platform/text/format.h"
#include "platform/text/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace qz::platform;

namespace {

// Formats into a 256-unit buffer and builds the result from the returned count, so a wrong count
// shows up as a wrong text. A negative count becomes "<fail>".
std::u16string Fmt(const char* format, ...) {
    char16_t buffer[256];
    va_list args;
    va_start(args, format);
    int n = FormatV(buffer, 256, format, args);
    va_end(args);
    return n < 0 ? u"<fail>" : std::u16string(buffer, n);
}

TEST(PlatformText, CompareNoCaseIgnoresCaseKeepsAccents) {
    struct Case {
        std::u16string a, b;
        int expected;
    } cases[] = {
        {u"ABC", u"abc", 0}, {u"abc", u"abd", -1}, {u"b", u"A", 1},     {u"é", u"É", 0},
        {u"e", u"é", -1},    {u"", u"", 0},        {u"ab", u"abc", -1}, {u"Zebra", u"apple", 1},
    };
    // A length of -1 means the text ends at its null character. The order is checked by exact
    // value, -1, 0 or 1, not only by sign.
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCase(c.a.c_str(), -1, c.b.c_str(), -1), c.expected)
            << std::string(c.a.begin(), c.a.end());
        EXPECT_EQ(EqualsNoCase(c.a.c_str(), -1, c.b.c_str(), -1), c.expected == 0);
    }
}

// Names are still compared by objects torn down at exit after the thread's own collator went
// (a level held in a static, say). A process of its own makes the thread's collator first.
TEST(PlatformText, ComparesAfterTheThreadsCollatorWentAtExit) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The exit code tells where it went wrong: 2 is a wrong answer before the exit, 3 a wrong one
    // during it, 0 all right.
    const auto run = [] {
        struct AtExit {
            ~AtExit() {
                const bool right = CompareNoCase(u"é", -1, u"É", -1) == 0 &&
                                   CompareNoCase(u"e", -1, u"é", -1) < 0 &&
                                   HashNoCase(u"é", -1) == HashNoCase(u"É", -1);
                std::_Exit(right ? 0 : 3);
            }
        };
        // Built before the first comparison. At exit the thread's own objects are destroyed before
        // the statics, so this destructor compares when the thread's collator is already gone.
        static AtExit atExit;
        if (CompareNoCase(u"é", -1, u"É", -1) != 0) {
            std::_Exit(2);
        }
        // The destructor's _Exit replaces this status; 1 would remain only if the destructor had
        // not run.
        std::exit(1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// The fast path for printable ASCII must give the collator's own answers, and the hash must
// agree with its equality, for ASCII names and for names outside ASCII alike.
TEST(PlatformText, CompareAndHashAgreeWithTheCollator) {
    std::vector<std::u16string> names = {
        u"",           u"a",          u"A",           u"ab",           u"AB",
        u"a b",        u"a-b",        u"a_b",         u"a.b",          u"a\\b",
        u"a/b",        u"A1",         u"a10",         u"a2",           u"~tilde",
        u"{brace}",    u"[x]",        u"Car.QZM",     u"car.qzm",      u"Car.QZMS",
        u"qzSceneAdd", u"QZSCENEADD", u"qzScene_Add", u"Models\\Cars", u"MODELS\\cars",
        u"'quote",     u"\"dq",       u"#1",          u"$1",           u"@home",
        u"é",          u"É",          u"e",           u"ÉCOLE",        u"école",
        u"ecole",      u"straße",     u"STRASSE",     u"ﬁle",          u"FILE",
        u"a\u0001b",   u"ab\u007f",   u"tab\there",   u"Ωmega",        u"ωMEGA",
        u"日本",       u"Ä",          u"a\u0308",     u"naïve",        u"NAIVE",
    };
    // Random printable ASCII names, short enough for many near collisions.
    std::mt19937 random(13);
    // Names of 0 to 4 characters from 0x20 to 0x7E. With the 50 above they make 450 names, so
    // 202,500 ordered pairs, each name against itself included. The fixed seed repeats the same
    // names in every run.
    for (int i = 0; i < 400; ++i) {
        std::u16string name;
        for (int n = random() % 5; n > 0; --n) {
            name += static_cast<char16_t>(0x20 + random() % 95);
        }
        names.push_back(name);
    }
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            const int count_a = static_cast<int>(a.size());
            const int count_b = static_cast<int>(b.size());
            const int expected = CompareNoCaseByCollator(a.data(), count_a, b.data(), count_b);
            ASSERT_EQ(CompareNoCase(a.data(), count_a, b.data(), count_b), expected)
                << ToUtf8(a.data(), a.size()) << " / " << ToUtf8(b.data(), b.size());
            ASSERT_EQ(EqualsNoCase(a.data(), count_a, b.data(), count_b), expected == 0);
            // Checked one way only: equal names must share a hash, but different names may share
            // one too.
            if (expected == 0) {
                ASSERT_EQ(HashNoCase(a.data(), count_a), HashNoCase(b.data(), count_b))
                    << ToUtf8(a.data(), a.size()) << " / " << ToUtf8(b.data(), b.size());
            }
        }
    }
    // Every printable ASCII pair in both orders, one character each and behind a common stem.
    for (char16_t x = 0x20; x <= 0x7E; ++x) {
        for (char16_t y = 0x20; y <= 0x7E; ++y) {
            // The stems differ in case and the lengths differ. Where x and y compare equal, the
            // extra z has to decide; elsewhere the middle character must win over the length.
            const std::u16string a = {u'q', x, u'z'};
            const std::u16string b = {u'Q', y};
            ASSERT_EQ(CompareNoCase(a.data(), 3, b.data(), 2),
                      CompareNoCaseByCollator(a.data(), 3, b.data(), 2));
            // Single characters without a terminator, so the given length of 1 must be respected.
            ASSERT_EQ(CompareNoCase(&x, 1, &y, 1), CompareNoCaseByCollator(&x, 1, &y, 1));
        }
    }
}

TEST(PlatformText, AnsiCodePageIsWindows1252) {
    EXPECT_EQ(AnsiToWide(0xE9), u'é');
    EXPECT_EQ(AnsiToWide(0x80), u'€');
    EXPECT_EQ(AnsiToWide(0x81), 0x81);  // undefined byte keeps its value
    // The last character has no place in the code page and becomes '?'. The array has no
    // terminator; the count of 4 bounds the conversion.
    char16_t text[] = {u'A', u'é', u'€', 0x4E2D};
    char bytes[4];
    WideToAnsi(text, 4, bytes);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0x80);
    EXPECT_EQ(bytes[3], '?');
}

TEST(PlatformText, UpperCase) {
    EXPECT_EQ(ToUpper(u'a'), u'A');
    EXPECT_EQ(ToUpper(u'é'), u'É');
    EXPECT_EQ(ToUpper(u'1'), u'1');
}

// Parsing skips leading white space, takes one sign and stops at the first character that is no
// digit. Values out of range stick at the nearest limit: 99999999999 gives 2147483647. In "- 5"
// the blank after the sign ends the number before any digit, so the result is 0.
TEST(PlatformText, ParseIntClampsLikeA32BitLong) {
    struct Case {
        std::u16string text;
        int32_t expected;
    } cases[] = {
        {u"12abc", 12},
        {u"  -7", -7},
        {u"+3", 3},
        {u"abc", 0},
        {u"", 0},
        {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN},
        {u"\t\n42", 42},
        {u"- 5", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInt(c.text.c_str()), c.expected);
    }
}

TEST(PlatformText, ParseDoubleIgnoresProcessLocale) {
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the returned string.
    std::string saved = previous ? previous : "C";
    setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the test holds either way
    // With a decimal comma in force, a parser that followed the locale would stop at the dot and
    // give 1.
    EXPECT_DOUBLE_EQ(ParseDouble(u"1.5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseDouble(u" -2.25e2x"), -225.0);
    EXPECT_DOUBLE_EQ(ParseDouble(u".5"), 0.5);
    EXPECT_DOUBLE_EQ(ParseDouble(u"abc"), 0.0);
    // An exponent without digits is not part of the number, so "3e" is read as 3.
    EXPECT_DOUBLE_EQ(ParseDouble(u"3e"), 3.0);
    EXPECT_EQ(Fmt("%.2f", 1.5), u"1.50");
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PlatformFormat, Conversions) {
    const char16_t wide[] = u"wide";
    EXPECT_EQ(Fmt("%d|%5d|%-3d|%03d", 1, 2, 3, 4), u"1|    2|3  |004");
    EXPECT_EQ(Fmt("%ls and %s", wide, "narrow"), u"wide and narrow");
    EXPECT_EQ(Fmt("%x %X %u", 255, 255, 7u), u"ff FF 7");
    // I64 is the Microsoft run-time's length prefix for 64 bits; it must work beside the standard
    // ll.
    EXPECT_EQ(Fmt("%I64d %lld", 1LL << 40, -1LL), u"1099511627776 -1");
    EXPECT_EQ(Fmt("%c%lc", 'a', u'é'), u"aé");
    EXPECT_EQ(Fmt("%.2s|%6ls|%-6s|", "abc", wide, "x"), u"ab|  wide|x     |");
    EXPECT_EQ(Fmt("%s", static_cast<const char*>(nullptr)), u"(null)");
    EXPECT_EQ(Fmt("100%%"), u"100%");
    // The star takes the width from the arguments, ahead of the value: width 4, value 9.
    EXPECT_EQ(Fmt("%*d", 4, 9), u"   9");
    // A negative width from the arguments means left-aligned, so -3 pads 1 to "1  ". The long row
    // of repeated flags must count as a single '-', however long the specification gets.
    EXPECT_EQ(Fmt("%*d|%--------------------------------------------------------5d|", -3, 1, 2),
              u"1  |2    |");
    EXPECT_EQ(Fmt("%s", "\xE9"), u"\u00E9");
    // %n would write through its argument, so the whole format is refused.
    EXPECT_EQ(Fmt("%n", nullptr), u"<fail>");
}

// The limits are included because the smallest negative values have no positive counterpart of the
// same width. Shorter lengths keep the low bits: 300 - 256 = 44 and 70000 - 65536 = 4464.
TEST(PlatformFormat, PlainDecimalsMatchTheCLibrary) {
    EXPECT_EQ(Fmt("%d %d %i %d", 0, -7, INT32_MIN, INT32_MAX), u"0 -7 -2147483648 2147483647");
    EXPECT_EQ(Fmt("%u %lu", 4294967295u, 0ul), u"4294967295 0");
    EXPECT_EQ(Fmt("%lld %llu %zu", LLONG_MIN, ULLONG_MAX, size_t(12)),
              u"-9223372036854775808 18446744073709551615 12");
    // Narrowing lengths keep the C library's truncation.
    EXPECT_EQ(Fmt("%hhd %hu", 300, 70000), u"44 4464");
}

TEST(PlatformFormat, ResultThatDoesNotFitFails) {
    char16_t buffer[4];
    // Three characters and the terminator fill the four units exactly; a fourth character leaves
    // no room for the terminator.
    EXPECT_EQ(Format(buffer, 4, "abc"), 3);
    EXPECT_EQ(Format(buffer, 4, "abcd"), -1);
    // A failed call leaves an empty string, not the part that would have fitted.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(Format(buffer, 4, u"%ls", u"ab"), 2);
}

// The numbers are those of the Microsoft C run-time's rand after srand(1). Seeding again with the
// same value must restart the sequence.
TEST(PlatformRandom, MatchesTheRunTimeSequence) {
    SeedRand(1);
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(Rand(), 6334);
    SeedRand(1);
    EXPECT_EQ(Rand(), 41);
}

}  // namespace
