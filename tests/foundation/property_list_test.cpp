/*
 * Checks how named text variables are set, watched, copied, parsed from scripts and saved. Values
 * are read back through Get, which ignores letter case and searches the fallback lists for a name
 * the list itself lacks. The file tests run in a scratch folder made the current directory, so
 * relative script paths resolve there, and they capture the log to check what is reported.
 */
#include "foundation/property_list.h"
#include "foundation/console.h"
#include "platform/os/file.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string S(const qzSharedString& s) {
    return std::u16string(s.View());
}

// Keeps a copy of each text it is told and gives a fixed answer, so a test can see both how often
// it was called and whether its answer stopped the watchers added after it.
class RecordingWatcher : public qzVariableListener {
public:
    explicit RecordingWatcher(bool answer = true) : answer(answer) {}
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override {
        seen.emplace_back(text.View());
        return answer;
    }
    bool answer;
    std::vector<std::u16string> seen;
};

// Runs each test in a scratch folder that is both the data and the write folder.
class PropertyListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // The process id and the test name keep runs at the same time out of each other's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_props_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        log_ = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        log_.reset();
        // Leaves the folder before deleting it, so that the process is not left in a current
        // directory that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    static void WriteFile(const std::string& path, const std::string& bytes) {
        // A bare name such as loop.cfg has an empty parent path, and the current folder stands in
        // for it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                                ? "."
                                                : std::filesystem::path(path).parent_path());
        qz::platform::WriteWholeFile(path, bytes.data(), bytes.size());
    }
    static std::string ReadFile(const std::string& path) {
        std::vector<char> bytes;
        qz::platform::ReadWholeFile(path, bytes);
        return std::string(bytes.begin(), bytes.end());
    }

    std::unique_ptr<LogCapture> log_;

private:
    std::filesystem::path previous_, folder_;
};

TEST(PropertyList, SetIgnoresCaseOnlyChangesUnlessForced) {
    qzPropertyList list;
    RecordingWatcher watcher;
    list.Set(u"Name", u"abc");
    // The default text is passed over because Name already has a value, so the watcher hears abc.
    list.AddListener(u"Name", &watcher, u"unused");
    ASSERT_EQ(watcher.seen, std::vector<std::u16string>{u"abc"});  // told at once

    // The texts are compared without regard to case, so ABC over abc neither replaces the stored
    // text nor tells the watcher. The forced call below does both.
    list.Set(u"NAME", u"ABC");
    EXPECT_EQ(S(list.Get(u"name").Text()), u"abc");
    EXPECT_EQ(watcher.seen.size(), 1u);

    list.Set(u"NAME", u"ABC", true);
    EXPECT_EQ(S(list.Get(u"name").Text()), u"ABC");
    EXPECT_EQ(watcher.seen.back(), u"ABC");
}

TEST(PropertyList, AWatcherReturningFalseStopsTheOnesBehindIt) {
    qzPropertyList list;
    RecordingWatcher first(false), second;
    list.AddListener(u"X", &first, u"0");
    list.AddListener(u"X", &second, u"0");
    list.Set(u"X", u"1");
    // One call came when the watcher was added and one from Set. The second watcher gets its next
    // call only after the first has been removed.
    EXPECT_EQ(first.seen.size(), 2u);
    EXPECT_EQ(second.seen.size(), 1u);  // only the call made when it was added

    list.RemoveListener(u"X", &first);
    list.Set(u"X", u"2");
    EXPECT_EQ(first.seen.size(), 2u);
    EXPECT_EQ(second.seen.size(), 2u);
}

TEST(PropertyList, TypedReadersAndTheSharedCache) {
    qzPropertyList list;
    EXPECT_FALSE(list.Get(u"Missing").IsDefined());
    EXPECT_EQ(list.Get(u"Missing").GetInt(5), 5);
    // Reading a missing name does not create it.
    EXPECT_FALSE(list.Contains(u"Missing"));

    list.Set(u"N", u"12abc");
    // Digits are read up to the first character that is not one, so the rest of the text is
    // ignored.
    EXPECT_EQ(list.Get(u"N").GetInt(0), 12);
    list.Set(u"N", u"7");
    EXPECT_EQ(list.Get(u"N").GetInt(0), 7);  // the change dropped the cache

    list.Set(u"F", u"2.5");
    EXPECT_FLOAT_EQ(list.Get(u"F").GetFloat(0), 2.5f);
    list.Set(u"I", u"3");
    EXPECT_EQ(list.Get(u"I").GetInt(0), 3);
    // The first typed read fixed the cache: the integer's bits read as a float.
    float bits = list.Get(u"I").GetFloat(0);
    // Integer 3 taken as float bits is about 4.2e-45, so the bits are compared rather than the
    // value.
    EXPECT_EQ(std::bit_cast<uint32_t>(bits), 3u);
}

TEST(PropertyList, CopiesShareUntilOneWrites) {
    qzPropertyList first;
    first.Set(u"A", u"1");
    qzPropertyList copy(first);
    EXPECT_EQ(S(copy.Get(u"A").Text()), u"1");
    // Writing to the copy must separate it first, otherwise the change and the new variable would
    // show up in the original.
    copy.Set(u"A", u"2");
    copy.Set(u"B", u"3");
    EXPECT_EQ(S(first.Get(u"A").Text()), u"1");
    EXPECT_FALSE(first.Contains(u"B"));

    qzPropertyList assigned;
    assigned = first;
    // Assigning a list to itself must not release the shared contents before taking them up again.
    assigned = assigned;
    EXPECT_EQ(S(assigned.Get(u"A").Text()), u"1");
}

TEST(PropertyList, FallbacksAreSearchedInOrder) {
    qzPropertyList defaults, overrides, list;
    defaults.Set(u"A", u"default");
    defaults.Set(u"B", u"b");
    overrides.Set(u"A", u"override");
    list.Set(u"C", u"c");
    // The list pushed first wins: A is found in overrides and defaults is not reached, while B
    // falls through to defaults.
    list.Fallbacks().push_back(&overrides);
    list.Fallbacks().push_back(&defaults);
    EXPECT_EQ(S(list.Get(u"A").Text()), u"override");
    EXPECT_EQ(S(list.Get(u"b").Text()), u"b");
    EXPECT_TRUE(list.Contains(u"B"));
    // The saved text leaves out what comes from a fallback, so defaults are not written into the
    // user's list.
    EXPECT_TRUE(list.ToConfigText().View().find(u"VAR A") == std::u16string_view::npos);
}

TEST(PropertyList, ScriptLines) {
    qzPropertyList list;
    list.ParseText(u"A 1\r\nB two words\r\n;K 3\r\n\r\nD");
    EXPECT_EQ(S(list.Get(u"A").Text()), u"1");
    EXPECT_EQ(S(list.Get(u"B").Text()), u"two words");
    // A name with nothing after it, even on a last line without a line end, is defined with empty
    // text. The line starting with a semicolon is skipped whole.
    EXPECT_TRUE(list.Get(u"D").IsDefined());
    EXPECT_EQ(S(list.Get(u"D").Text()), u"");
    EXPECT_FALSE(list.Contains(u";K"));
    EXPECT_FALSE(list.Contains(u"K"));

    qzPropertyList lf;
    lf.ParseText(u"A 1\nB 2\r\nC 3\rXD 4\n");  // LF, CR LF, and CR with the byte after it
    EXPECT_EQ(S(lf.Get(u"A").Text()), u"1");
    EXPECT_EQ(S(lf.Get(u"B").Text()), u"2");
    EXPECT_EQ(S(lf.Get(u"C").Text()), u"3");
    // The X after the lone CR is taken as the second half of the line end, so the name is D and
    // not XD.
    EXPECT_EQ(S(lf.Get(u"D").Text()), u"4");

    qzPropertyList blanks;
    blanks.ParseText(u" lead\r\nKEY  spaced\t");
    // The first blank ends the name. A line that starts with a blank therefore sets the empty
    // name, and after KEY the second blank and the tab stay in the value.
    EXPECT_EQ(S(blanks.Get(u"").Text()), u"lead");
    EXPECT_EQ(S(blanks.Get(u"KEY").Text()), u" spaced\t");
}

TEST(PropertyList, OverlongLinesAreCutSafely) {
    std::u16string text = u"LONG " + std::u16string(2000, u'x') + u"\r\nNEXT 1";
    qzPropertyList list;
    list.ParseText(qzSharedString(text.c_str()));
    // A line keeps 511 characters, of which the name and its blank take 5, leaving 506 of the
    // 2000. The line after it must still be read.
    EXPECT_EQ(list.Get(u"LONG").Text().Length(), 511 - 5);
    EXPECT_EQ(S(list.Get(u"NEXT").Text()), u"1");
}

TEST(PropertyList, AttributeText) {
    qzPropertyList list;
    EXPECT_EQ(S(list.ToAttributeText()), u"");
    list.Set(u"A", u"1");
    EXPECT_EQ(S(list.ToAttributeText()), u"A=\"1\" ");
    // The two forms differ: attributes put the value in quotes and end with a blank, while a
    // config line starts with VAR and ends with CR LF.
    EXPECT_EQ(S(list.ToConfigText()), u"VAR A 1\r\n");
}

TEST_F(PropertyListFiles, IncludesUseTheBaseFolderAndAnyLetterCase) {
    WriteFile("Levels/X/sub.cfg", "S from-include\r\n");
    // The base folder is put before each included name, and its backslashes must work as
    // separators on this file system. A missing include logs one line and parsing goes on to T.
    qzPropertyList list(u"file sub.cfg\r\nFILE missing.cfg\r\nT 1", u"Levels\\X\\");
    EXPECT_EQ(S(list.Get(u"S").Text()), u"from-include");
    EXPECT_EQ(S(list.Get(u"T").Text()), u"1");
    ASSERT_EQ(log_->Lines().size(), 1u);
    EXPECT_EQ(log_->Lines()[0], u"Script Levels\\X\\missing.cfg not found");
}

TEST_F(PropertyListFiles, AScriptThatIncludesItselfEnds) {
    // The script sets A before including itself, so the value must survive however the repeated
    // inclusion is cut off.
    WriteFile("loop.cfg", "A 1\r\nFILE loop.cfg\r\n");
    qzPropertyList list;
    list.Load(u"loop.cfg");
    EXPECT_EQ(S(list.Get(u"A").Text()), u"1");
}

TEST_F(PropertyListFiles, LoadOfAMissingFileIsSilent) {
    qzPropertyList list;
    list.Load(u"nothing.cfg");
    // Unlike a missing include, a missing file given to Load directly logs nothing.
    EXPECT_TRUE(log_->Lines().empty());
}

TEST_F(PropertyListFiles, WriteConfigWritesDefinedVariablesOnly) {
    qzPropertyList list;
    list.Set(u"A", u"1");
    // Creates the entry without giving it a value, so B exists but is not defined and is left out.
    list.GetOrCreate(u"B");
    list.WriteConfig(u"Config.cfg");
    EXPECT_EQ(ReadFile("Config.cfg"), "VAR A 1\r\n");
    EXPECT_EQ(log_->Lines().at(0), u"qzPropertyList::WriteConfig: Config.cfg");

    list.Set(u"A", u"\u00e9");  // the code page's byte
    list.WriteConfig(u"Config.cfg");
    // One byte, E9, where UTF-8 would need two. The earlier value is gone too, so a second write
    // replaces the file and does not append.
    EXPECT_EQ(ReadFile("Config.cfg"), "VAR A \xE9\r\n");
}

TEST_F(PropertyListFiles, WriteConfigInATestBuildWritesNothing) {
    qzPropertyList list;
    list.Set(u"TESTBUILD", u"1");
    list.WriteConfig(u"Config.cfg");
    EXPECT_FALSE(qz::platform::FileExists("Config.cfg"));
    EXPECT_EQ(log_->Lines().size(), 1u);  // the log line is still written
}

TEST_F(PropertyListFiles, WriteConfigReportsAFullDisk) {
    // The write path and the name join to /dev/full, a Linux device on which writes fail for lack
    // of space. g_Variables is shared by the process, so the path is set back before the check and
    // later tests do not write there.
    g_Variables.Set(u"WritePath", u"/dev/", true);
    qzPropertyList list;
    list.Set(u"A", u"1");
    list.WriteConfig(u"full");
    g_Variables.Set(u"WritePath", u"", true);
    EXPECT_EQ(log_->Lines().back(), u"^1qzPropertyList::WriteConfig: full was not written");
}

}  // namespace
