/*
 * Runs language tables built by archive_writer through qzLanguage and checks the look-ups, the
 * collected characters and the log. The fixture rewrites one file on disk, and Load reads again
 * the path last given to LoadFile, so a test can swap the bytes under a live object. Failed
 * look-ups change the table as well: they add the key, which affects later look-ups until the next
 * load. The order of the calls therefore matters in these tests.
 */
#include "foundation/language.h"

#include "tests/foundation/archive_writer.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

namespace {

class Language : public TempFolderTest {
protected:
    void WriteTable(const std::string& bytes) {
        WriteHostFile(folder_ / "Misc" / "Test.QZL", bytes);
    }
};

TEST(LanguageText, UnscrambleInvertsTheWriter) {
    // The samples cover even and odd lengths, and code units up to 0xFFFF.
    for (const std::u16string text : {u"ab", u"abc", u"Hello, world", u"\u4E00\u0410x\uFFFF"}) {
        std::u16string stored = archive_writer::Scramble(text);
        EXPECT_NE(stored, text);
        qzSharedString plain = UnscrambleLanguageText(
            qzSharedString::FromWide(stored.data(), static_cast<int32_t>(stored.size())));
        EXPECT_EQ(plain.View(), text);
    }
    EXPECT_TRUE(UnscrambleLanguageText(qzSharedString()).IsEmpty());
}

TEST_F(Language, KeysIgnoreCaseAndTextsAreTrimmed) {
    // Five entries are stored but four are kept, since TITLE equals Title once case and outer
    // blanks are ignored, and the first one wins.
    WriteTable(archive_writer::LanguageTable({
        {u"  Title ", u"  Main menu  \t"},
        {u"TITLE", u"dropped duplicate \u4E01"},
        {u"1234", u"numbered"},
        {u"Cyrillic", u"\u0410b\u0410 \u4E00"},
        {u"\u0411\u0412", u"key characters are not collected"},
    }));
    qzLanguage language;
    language.LoadFile(u"misc\\test.qzl");
    // Only the end of the text is trimmed; its two leading blanks survive.
    EXPECT_EQ(language.GetText(u"title").View(), u"  Main menu");
    // A number is looked up by its decimal text, here the key "1234".
    EXPECT_EQ(language.GetText(1234).View(), u"numbered");
    // Collected in order of first use, from texts only, dropped duplicates included.
    EXPECT_EQ(std::u16string(language.Characters().begin(), language.Characters().end()),
              u"\u4E01\u0410\u4E00");

    LogCapture log;
    EXPECT_EQ(language.GetText(u"Missing").View(), u"Missing");
    // The failed look-up before this one stored Missing with itself as text. This one finds that
    // entry despite the different case, so it returns the first spelling and logs nothing.
    EXPECT_EQ(language.GetText(u"MISSING").View(), u"Missing");
    EXPECT_EQ(language.GetText(99).View(), u"99");
    EXPECT_EQ(language.GetText(99).View(), u"99");
    const std::vector<std::u16string> expected = {
        u"qzEngine: Requested key Missing is not in language",
        u"qzEngine: Requested key 99 is not in language"};
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_NE(language.Find(u"missing"), nullptr);

    // Reloading forgets the keys added for missing look-ups.
    language.Load();
    EXPECT_EQ(language.Find(u"Missing"), nullptr);
    EXPECT_EQ(language.Size(), 4u);
}

TEST_F(Language, BadFilesLeaveAnEmptyTable) {
    WriteTable(archive_writer::LanguageTable({{u"Key", u"\u0410 text"}}));
    qzLanguage language;
    language.LoadFile(u"Misc\\Test.QZL");
    ASSERT_EQ(language.Size(), 1u);

    struct Case {
        const char* label;
        std::string bytes;
        const char16_t* logged;
        size_t characters;
    };
    // A wrong magic and an empty file are logged, while format 2 is refused without a message. In
    // all three cases the table ends up empty.
    const Case cases[] = {
        {"bad magic", "QZ3" + archive_writer::LanguageTable({{u"Key", u"x"}}).substr(3),
         u"Misc\\Test.QZL is NOT a QZL File", 1},
        {"format 2", archive_writer::LanguageTable({{u"Key", u"x"}}, 2), nullptr, 1},
        {"empty", "", u"Misc\\Test.QZL is NOT a QZL File", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteTable(c.bytes);
        // A fresh capture for each case keeps the lines of one load out of the next comparison.
        LogCapture log;
        language.Load();
        EXPECT_EQ(language.Size(), 0u);
        EXPECT_EQ(language.Characters().size(), c.characters);  // kept from the last good load
        if (c.logged) {
            EXPECT_EQ(log.Lines(), std::vector<std::u16string>{c.logged});
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
    LogCapture log;
    language.LoadFile(u"Misc\\Nothing.QZL");
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"Misc\\Nothing.QZL is NOT a QZL File"});

    // A count beyond the entries stored keeps the entries read whole.
    std::string cut = archive_writer::LanguageTable({{u"One", u"first"}, {u"Two", u"second"}});
    cut[15] = '\x50';
    // Losing the last three bytes damages the second entry, so only One can still be read whole.
    WriteTable(cut.substr(0, cut.size() - 3));
    language.LoadFile(u"Misc\\Test.QZL");
    EXPECT_EQ(language.Size(), 1u);
    EXPECT_EQ(language.GetText(u"one").View(), u"first");
}

}  // namespace
