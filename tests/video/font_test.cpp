/*
 * Checks fonts from character sets and text measuring up to glyph pages rendered on a device and
 * kept in files. A stub font with fixed advances feeds the measuring cases, so their expected
 * sizes can be added up by hand. The list cases write an XML list, load it and look fonts up by
 * name. The page cases create glyphs, which writes a cache file, then read that file back intact
 * or damaged. Settings in g_Variables outlive a test, so they are set before glyphs are created
 * and put back in TearDown.
 */
#include "video/font.h"
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tests/video/device_in_temp_folder.h"
#include "tests/video/font_list_folder.h"
#include "video/glyph_page.h"
#include "video/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every character is 10 pixels wide, '^' 7; each page made is counted.
class FixedFont : public qzFont {
public:
    FixedFont() : qzFont(16) { lineSpacing = 20; }
    // Stands in for rendering: each requested character gets a glyph without a texture, and the
    // call is counted so a test can tell a lookup from a new page.
    void CreateGlyphs(const qzCharArray& characters) override {
        ++pagesMade;
        for (char16_t c : characters) {
            InsertGlyph(c, {nullptr, 0, 0, 1, 1, c == u'^' ? 7.0f : 10.0f});
        }
    }
    int pagesMade = 0;
};

// True if some captured line contains the fragment, so callers need not know the full wording of a
// message.
bool Logged(const LogCapture& log, const std::u16string& fragment) {
    for (const std::u16string& line : log.Lines()) {
        if (line.find(fragment) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

qzSharedString Text(const char16_t* text) {
    return qzSharedString(text);
}

}  // namespace

TEST(FontCharacterSets, EachBitGivesItsCharacters) {
    struct Case {
        uint32_t bit;
        uint32_t count;
        char16_t first;
        char16_t last;
    };
    for (const Case& c : {Case{1, 26, u'a', u'z'}, Case{2, 26, u'A', u'Z'}, Case{4, 10, u'0', u'9'},
                          Case{8, 33, u' ', u'~'}, Case{16, 161, u'\u007F', u'\u011F'}}) {
        const qzCharArray set = BuildCharacterSet(c.bit);
        // Stops on a wrong count, since the first and last characters are indexed next.
        ASSERT_EQ(set.count, c.count) << c.bit;
        EXPECT_EQ(set[0], c.first) << c.bit;
        EXPECT_EQ(set[set.count - 1], c.last) << c.bit;
    }
    // One bit at a time: a combination such as 3 gives nothing, so callers append the sets one by
    // one.
    EXPECT_EQ(BuildCharacterSet(3).count, 0u);
    // The blank to '/' fill indexes 0 to 15, and ':' follows at 16 because the digits between them
    // belong to another set.
    EXPECT_EQ(BuildCharacterSet(8)[16], u':');  // the punctuation runs follow each other

    qzCharArray all;
    for (uint32_t bit : {1u, 2u, 4u, 8u, 16u}) {
        AppendCharArray(all, BuildCharacterSet(bit));
    }
    EXPECT_EQ(all.count, 256u);
    // Appending an array to itself has to copy the 256 original characters even though the array
    // grows meanwhile; index 256 is then the first character again.
    AppendCharArray(all, all);
    EXPECT_EQ(all.count, 512u);
    EXPECT_EQ(all[256], u'a');
    ResizeCharArray(all, 514, u'?');
    EXPECT_EQ(all[513], u'?');
    ResizeCharArray(all, 2, u'?');
    EXPECT_EQ(all.count, 2u);
    EXPECT_EQ(all[1], u'b');
}

TEST(FontMeasure, ColourCodesTakeNoRoom) {
    struct Case {
        const char16_t* text;
        qzRange range;
        float limit;
        float width;
    };
    FixedFont font;
    // "^1" is a code and adds nothing, "^^" draws one caret (10 + 7 + 10 = 27), and a caret at the
    // end counts as itself. A range that starts after the caret sees '1' as an ordinary character,
    // giving 30.
    for (const Case& c : {Case{u"^1AB", {0, 4}, 1000, 20}, Case{u"A^^B", {0, 4}, 1000, 27},
                          Case{u"AB^", {0, 3}, 1000, 27}, Case{u"^1AB", {1, 3}, 1000, 30},
                          Case{u"ABCDEF", {0, 6}, 25, 30}, Case{u"ABC", {1, 10}, 1000, 20},
                          Case{u"", {0, 0}, 1000, 0}}) {
        EXPECT_EQ(font.MeasureTextRange(Text(c.text), c.range, c.limit), c.width)
            << c.range.first << "," << c.range.count;
    }
    font.offsetX = 2.0f;
    // The offset comes off once for the whole text, not for each character: 20 - 2 = 18.
    EXPECT_EQ(font.MeasureText(Text(u"AB"), 1000), 18.0f);
}

TEST(FontMeasure, WrappedTextBreaksAtBlanksAndForcedBreaks) {
    struct Case {
        const char16_t* text;
        qzTextExtent box;
        qzTextExtent size;
    };
    FixedFont font;
    for (const Case& c : {
             Case{u"AB CD", {100, 1000}, {50, 16}},       // fits: one line of the size
             Case{u"AB\u2026CD", {100, 1000}, {20, 36}},  // forced break, then the last line
             Case{u"AB CD EF", {55, 1000}, {50, 36}},     // "AB CD" | "EF"
             Case{u"AB CD EF", {25, 1000}, {20, 56}},     // one word a line
             Case{u"ABCDEFGH", {25, 1000}, {20, 136}},    // a word wider: a char a line
             Case{u"AB CD EF", {25, 30}, {20, 30}},       // height limited by the box
         }) {
        // The width is that of the widest line. For the eight-letter word, 136 is 16 + 20 * 6, or
        // seven lines, so one line holds two letters and gives the width 20.
        const qzTextExtent size = font.MeasureWrapped(Text(c.text), c.box);
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
    }
}

TEST(FontGlyphs, AMissingCharacterGetsOnePageOfItsOwn) {
    FixedFont font;
    qzFloatRect rect;
    float advance = 0.0f;
    qzTexture* page = nullptr;
    EXPECT_TRUE(font.GetGlyph(u'\u0416', rect, advance, page));
    EXPECT_EQ(advance, 10.0f);
    EXPECT_TRUE(font.GetGlyph(u'\u0416', rect, advance, page));
    // The second request finds the glyph made by the first, so the character costs one page
    // however often it is asked for.
    EXPECT_EQ(font.pagesMade, 1);
    font.InsertGlyph(u'\u0416', {nullptr, 0, 0, 0, 0, 99.0f});
    EXPECT_EQ(font.GetCharAdvance(u'\u0416'), 10.0f);  // the first glyph stays
}

TEST(GlyphPages, TwinPageKeepsEveryInkedRow) {
    struct Case {
        bool ink;
        uint32_t lastRow;
        uint32_t height;
    };
    for (const Case& c : {Case{false, 0, 4}, Case{true, 0, 4}, Case{true, 3, 4}, Case{true, 4, 8},
                          Case{true, 7, 8}, Case{true, 8, 12}}) {
        // With ink, the height is lastRow + 1 rounded up to a multiple of 4: row 3 needs 4, row 4
        // needs 8. Without ink it is still 4, not 0.
        EXPECT_EQ(GlyphTwinHeight(c.ink, c.lastRow), c.height) << c.lastRow;
    }
}

TEST(GlyphPages, BlurPassSpreadsAlphaInPlace) {
    // 3 x 1 pixels, alpha 0, 250, 0; k = 1: each pixel averages itself with four neighbours,
    // edge neighbours standing in for the missing ones, left to right in place.
    std::vector<uint8_t> pixels = {0, 0, 0, 0, 0, 0, 0, 250, 0, 0, 0, 0};
    BlurPass(pixels.data(), 3, 1, 1.0f);
    // First: (250 + 0 + 0 + 0 + 0) / 5 = 50. Middle: (0 + 50 + 250 + 250 + 250) / 5 = 160.
    // Last: (0 + 160 + 0 + 0 + 0) / 5 = 32.
    EXPECT_EQ(pixels[3], 50);
    // The left neighbour is already blurred to 50 when the middle is computed. Averaging from an
    // untouched copy would give 150 here and 50 for the last pixel, so the order is part of the
    // result.
    EXPECT_EQ(pixels[7], 160);
    EXPECT_EQ(pixels[11], 32);
}

using FontListTest = FontListFolderTest;

TEST_F(FontListTest, FontsAreRegisteredSharedAndFoundByName) {
    WriteFontList(R"(<Fonts>
        <FONT Name="DefaultFont" Font="DejaVu Sans" Size="20" LineSpacing="30"/>
        <Group><Font Name="Twin" Font="dejavu sans" Size="20"/></Group>
        <Font Name="Spaced" LineSpacing="30" Size="20" Font="DejaVu Sans" Bold="1"/>
        <Font Name="DefaultFont" Font="DejaVu Sans" Size="12"/>
        <Font Name="Plain"/>
        <Other Name="Ignored"/>
    </Fonts>)");
    LogCapture log;
    LoadFonts(nullptr);
    EXPECT_FALSE(Logged(log, u"Font reading error"));

    qzFont* base = FindFont(u"defaultfont");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(DefaultFont(), base);
    // The face name differs just in case and the size is equal, so no second font is made. Twin
    // names no spacing, and the shared font keeps 30.
    EXPECT_EQ(FindFont(u"Twin"), base);  // same look: one font, the first one's spacing
    EXPECT_EQ(base->lineSpacing, 30);
    // The later entry with the same name and size 12 does not replace the first one.
    EXPECT_EQ(base->size, 20);
    // Attributes apply in the order they are written: Size comes after LineSpacing here and sets
    // the spacing to 20 * 5 / 4 = 25. In DefaultFont the order is reversed and 30 holds.
    EXPECT_EQ(FindFont(u"Spaced")->lineSpacing, 25);
    EXPECT_TRUE(FindFont(u"Spaced")->bold);
    EXPECT_EQ(FindFont(u"Plain")->size, 10);
    // The default size 10 gives 12.5, cut to 12.
    EXPECT_EQ(FindFont(u"Plain")->lineSpacing, 12);
    EXPECT_EQ(FindFont(u"Ignored"), base);  // unknown names give the default font
    EXPECT_EQ(base->glyphs.size(), 256u);
    EXPECT_GT(base->glyphs.at(u'W').advance, base->glyphs.at(u'i').advance);
}

TEST_F(FontListTest, ABadOrMissingListIsReportedAndKeepsNoDefault) {
    for (const char* xml : {"", "<Fonts><Font Name=\"DefaultFont\"", "<a></b>"}) {
        // An entry without text leaves the list unwritten, which is the missing file; the others
        // are malformed XML.
        if (*xml) {
            WriteFontList(xml);
        }
        // A new capture for each list, so an error logged for one cannot satisfy the check for the
        // next.
        LogCapture log;
        LoadFonts(nullptr);
        EXPECT_TRUE(Logged(log, u"Font reading error")) << xml;
        EXPECT_EQ(DefaultFont(), nullptr) << xml;
    }
}

class GlyphPageTest : public DeviceInTempFolder {
protected:
    void SetUp() override {
        DeviceInTempFolder::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to check and
        // leave by itself.
        if (IsSkipped()) {
            return;
        }
        UseWriteFolder("write");
        g_Variables.Set(u"FontSize", u"256", true);
    }
    void TearDown() override {
        // The switches stay defined for later tests: on, as when they are not set.
        g_Variables.Set(u"FontSize", u"1024", true);
        g_Variables.Set(u"WriteFontFiles", u"1", true);
        g_Variables.Set(u"WriteWiiFonts", u"1", true);
        DeviceInTempFolder::TearDown();
    }
    // Every font made here is called "Test", so two of them with the same characters share a cache
    // file. Change the name when a test must not read an earlier page.
    std::unique_ptr<qzCachedFont> MakeFont(float outline, float blur = 0.0f) {
        auto font =
            std::make_unique<qzCachedFont>(video_.get(), u"Test", u"DejaVu Sans", 16, false);
        font->outline = outline;
        font->blur = blur;
        return font;
    }
    static qzCharArray Characters(const char16_t* text) {
        qzCharArray array;
        array.Resize(static_cast<uint32_t>(std::char_traits<char16_t>::length(text)), text, 1);
        return array;
    }
    // The cache name uses backslashes. Its "Fonts\Cache\" prefix is cut off and the folders are
    // rebuilt as host path parts; the suffix goes straight after the file name.
    std::filesystem::path CachePath(const qzCharArray& characters, const char* suffix = "") {
        const qzSharedString name = GlyphCacheName(u"Test", characters);
        std::string file(name.View().begin() + std::strlen("Fonts\\Cache\\"), name.View().end());
        return folder_ / "write" / "Fonts" / "Cache" / (file + suffix);
    }
};

TEST_F(GlyphPageTest, OutlineWidensEveryGlyphAndSpacesThem) {
    const qzCharArray characters = Characters(u"AB");
    auto plain = MakeFont(0.0f);
    plain->CreateGlyphs(characters);
    g_Variables.Set(u"WriteFontFiles", u"0", true);
    auto outlined = MakeFont(2.0f);
    // The plain font has just written a page for "Test" with these characters. Under another name
    // the outlined font cannot pick that page up and has to render its own.
    outlined->name = u"Outlined";
    outlined->CreateGlyphs(characters);

    EXPECT_EQ(plain->offsetX, 0.0f);
    EXPECT_EQ(outlined->offsetX, 2.0f);
    const qzGlyph& a = plain->glyphs.at(u'A');
    const qzGlyph& wide = outlined->glyphs.at(u'A');
    EXPECT_EQ(a.right - a.left, a.advance);
    // The outline of 2 is added on both sides, so width and height each grow by 4.
    EXPECT_EQ(wide.right - wide.left, a.right - a.left + 4.0f);
    EXPECT_EQ(wide.bottom - wide.top, a.bottom - a.top + 4.0f);
    EXPECT_EQ(outlined->glyphs.at(u'B').left - wide.left, wide.advance + 8.0f);
    ASSERT_EQ(plain->pages.size(), 1u);
    ASSERT_NE(plain->pages[0], nullptr);
}

TEST_F(GlyphPageTest, CacheFileFollowsTheLayoutAndASecondRunReadsIt) {
    const qzCharArray characters = Characters(u"Hi!");
    auto first = MakeFont(1.0f, 2.5f);
    first->CreateGlyphs(characters);

    const std::string bytes = ReadHostFile(CachePath(characters));
    ASSERT_GT(bytes.size(), 31u);
    // The fields start at odd offsets such as 3 and 7, so the value is copied out, not read
    // through a pointer.
    const auto u32 = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    EXPECT_EQ(bytes.substr(0, 3), "QZ2");
    EXPECT_EQ(u32(3), 0u);
    EXPECT_EQ(u32(7), 8u);
    EXPECT_EQ(u32(11), 1u);
    EXPECT_EQ(u32(15), 256u);  // FontSize
    const uint32_t height = u32(19);
    EXPECT_EQ(height, 32u);  // one row of 16-pixel glyphs: halved from 256 while it fits
    const uint32_t pitch = u32(23);
    // A pitch covers four pixel rows, hence the division: a height of 32 takes 8 pitches.
    const size_t level = static_cast<size_t>(pitch) * height / 4;
    // The header is a 3-byte mark and six 4-byte fields, 27 bytes. After the pixels come a 4-byte
    // count and 22 bytes for each of the three glyphs.
    ASSERT_EQ(bytes.size(), 27 + level + 4 + 22 * 3);
    EXPECT_EQ(u32(27 + level), 3u);
    uint16_t second = 0;
    std::memcpy(&second, bytes.data() + 31 + level + 22, 2);
    EXPECT_EQ(second, u'i');
    ASSERT_TRUE(std::filesystem::exists(CachePath(characters, "wii")));

    // Removing the twin makes rendering visible: a page made anew would write it again, a page
    // read from the cache does not.
    std::filesystem::remove(CachePath(characters, "wii"));
    auto again = MakeFont(1.0f, 2.5f);
    again->CreateGlyphs(characters);
    EXPECT_FALSE(std::filesystem::exists(CachePath(characters, "wii")));  // nothing rendered
    ASSERT_EQ(again->glyphs.size(), 3u);
    for (char16_t c : characters) {
        const qzGlyph& a = first->glyphs.at(c);
        const qzGlyph& b = again->glyphs.at(c);
        EXPECT_EQ(std::vector<float>({a.left, a.top, a.right, a.bottom, a.advance}),
                  std::vector<float>({b.left, b.top, b.right, b.bottom, b.advance}));
        EXPECT_EQ(b.page, again->pages[0]);
    }
    // The offset comes from the font's outline and has to be set even when the page is read from a
    // file.
    EXPECT_EQ(again->offsetX, 1.0f);
}

TEST_F(GlyphPageTest, SwitchesDecideWhichFilesAreWritten) {
    struct Case {
        const char16_t* writeFontFiles;
        const char16_t* writeWiiFonts;
        bool cache;
        bool twin;
    };
    int round = 0;
    for (const Case& c : {Case{u"0", u"1", false, false}, Case{u"1", u"0", true, false},
                          Case{u"1", u"1", true, true}}) {
        g_Variables.Set(u"WriteFontFiles", c.writeFontFiles, true);
        g_Variables.Set(u"WriteWiiFonts", c.writeWiiFonts, true);
        // Each round uses another letter, 'a', 'b', then 'c', so a file written in one round
        // cannot be found in the next.
        const char16_t text[] = {static_cast<char16_t>(u'a' + round++), 0};
        const qzCharArray characters = Characters(text);
        MakeFont(0.0f)->CreateGlyphs(characters);
        EXPECT_EQ(std::filesystem::exists(CachePath(characters)), c.cache) << round;
        EXPECT_EQ(std::filesystem::exists(CachePath(characters, "wii")), c.twin) << round;
    }
}

TEST_F(GlyphPageTest, RowsBelowThePageAreClipped) {
    g_Variables.Set(u"FontSize", u"32", true);
    auto font = std::make_unique<qzCachedFont>(video_.get(), u"Tiny", u"DejaVu Sans", 24, true);
    font->outline = 3.0f;
    qzCharArray characters;
    for (uint32_t bit : {1u, 2u}) {
        AppendCharArray(characters, BuildCharacterSet(bit));
    }
    font->CreateGlyphs(characters);
    EXPECT_EQ(font->glyphs.size(), 52u);
    // The 52 letters need more rows than a 32-pixel page has. Z lies wholly below it and still
    // gets a glyph; its pixels must be dropped, not written past the page.
    EXPECT_GT(font->glyphs.at(u'Z').top, 32.0f);
}

TEST_F(GlyphPageTest, DamagedCacheFilesGiveNoPage) {
    const qzCharArray characters = Characters(u"Ok");
    MakeFont(0.0f)->CreateGlyphs(characters);
    const std::string good = ReadHostFile(CachePath(characters));

    std::vector<std::string> damaged = {"", "QZ2", "QZ3" + good.substr(3)};
    std::string version = good;
    version[7] = 9;
    damaged.push_back(version);
    // The cuts fall inside the 27-byte header, just after it, halfway, and one byte before the
    // end.
    for (size_t cut : {size_t{10}, size_t{20}, size_t{30}, good.size() / 2, good.size() - 1}) {
        damaged.push_back(good.substr(0, cut));
    }
    std::string huge = good;
    std::memset(huge.data() + 15, 0xFF, 12);  // width, height and pitch far out of range
    damaged.push_back(huge);
    std::string count = good;
    // The count sits before the two 22-byte records, so it is reached by counting back from the
    // end of the file.
    std::memset(count.data() + good.size() - 22 * 2 - 4, 0x7F, 4);
    damaged.push_back(count);

    for (size_t i = 0; i < damaged.size(); ++i) {
        auto font = MakeFont(0.0f);
        qzMemoryInputStream stream(damaged[i].data(), static_cast<int32_t>(damaged[i].size()));
        LogCapture log;
        EXPECT_EQ(ReadGlyphCacheFrom(*font, stream, u"Fonts\\Cache\\x.QZF"), nullptr) << i;
        // A rejected file must leave no glyphs behind, even when the first record was complete, as
        // in the copy that lacks just its last byte.
        EXPECT_TRUE(font->glyphs.empty()) << i;
    }
    // Mutated copies of the good file: whatever they hold, reading them stays in bounds.
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 214013 + 2531011) >> 16; };
    for (int round = 0; round < 300; ++round) {
        std::string mutated = good;
        for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips) {
            // The inner remainder draws a varying upper bound of at least 64, so the changes fall
            // more often near the front, where the header is. The minimum keeps the index inside
            // the text.
            mutated[next() % std::min<size_t>(mutated.size(), 64 + next() % mutated.size())] =
                static_cast<char>(next());
        }
        auto font = MakeFont(0.0f);
        qzMemoryInputStream stream(mutated.data(), static_cast<int32_t>(mutated.size()));
        LogCapture quiet;
        font->pages.push_back(ReadGlyphCacheFrom(*font, stream, u"Fonts\\Cache\\x.QZF"));
        // The good file holds two glyphs, and a changed count must not make the reader produce
        // more than its bytes can hold.
        EXPECT_LE(font->glyphs.size(), 2u);
    }

    LogCapture log;
    qzMemoryInputStream stream(version.data(), static_cast<int32_t>(version.size()));
    auto font = MakeFont(0.0f);
    ReadGlyphCacheFrom(*font, stream, u"Fonts\\Cache\\x.QZF");
    EXPECT_TRUE(Logged(log, u"Fonts\\Cache\\x.QZF is not a font"));
}
