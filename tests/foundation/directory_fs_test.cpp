/*
 * Exercises file look-up, listing and writing through the list of mounted sources, against real
 * files in a temporary folder. A test lays out host files, may mount further folder sources in
 * front of or behind the data folder, and then asks by engine name, with backslashes and in any
 * case. Look-ups go through the mounted sources in order, while writes go to a separate write
 * folder when one is set. The debug and output flags are global, so the tests that set them also
 * clear them.
 */
#include "foundation/directory_fs.h"

#include "foundation/file_system.h"
#include "foundation/startup_switches.h"
#include "platform/text/text.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class MountedFiles : public TempFolderTest {
protected:
    // A folder source rooted at a sub-folder of the test folder.
    std::unique_ptr<qzDirectoryFS> FolderSource(const std::string& name) {
        std::string root = (folder_ / name).string() + "\\";
        return std::make_unique<qzDirectoryFS>(qzSharedString::FromNarrow(root.c_str()));
    }

    // Reads a whole file through the mounted sources. A size below 0 marks a missing file, while
    // an empty one has size 0 and reads as "", so the two cannot be confused.
    static std::string ReadAll(const qzSharedString& name) {
        std::unique_ptr<qzInputStream> in = OpenFile(name);
        if (in->Size() < 0) {
            return "<missing>";
        }
        std::string bytes(static_cast<size_t>(in->Size()), '\0');
        in->ReadBytes(bytes.data(), in->Size());
        return bytes;
    }

    static std::vector<std::u16string> Texts(const std::vector<qzSharedString>& names) {
        std::vector<std::u16string> texts;
        for (const qzSharedString& name : names) {
            texts.emplace_back(name.View());
        }
        return texts;
    }
};

TEST_F(MountedFiles, FrontSourceOverridesUntilItIsDeleted) {
    WriteHostFile(folder_ / "Config.cfg", "data");
    WriteHostFile(folder_ / "Patch" / "Config.cfg", "patch");
    WriteHostFile(folder_ / "Extra" / "Config.cfg", "extra");

    std::unique_ptr<qzDirectoryFS> patch = FolderSource("Patch");
    std::unique_ptr<qzDirectoryFS> extra = FolderSource("Extra");
    MountFileSystem(patch.get(), true);
    MountFileSystem(extra.get(), false);  // behind the data folder: never asked for Config.cfg
    EXPECT_EQ(ReadAll(u"Config.cfg"), "patch");

    // Deleting a source also unmounts it, so the next look-up falls through to the data folder
    // without a call to UnmountFileSystem. Once extra is gone too, the data folder is the one
    // source left.
    patch.reset();
    EXPECT_EQ(ReadAll(u"Config.cfg"), "data");
    extra.reset();
    EXPECT_EQ(MountedFileSystems().size(), 1u);
}

TEST_F(MountedFiles, NothingMountedMeansNothingFound) {
    WriteHostFile(folder_ / "a.txt", "x");
    UnmountFileSystem(&DataFolderFileSystem());
    EXPECT_EQ(OpenFile(u"a.txt")->Size(), -1);
    EXPECT_FALSE(FileExists(u"a.txt"));
    EXPECT_FALSE(IsFile(u"a.txt"));
    std::vector<qzSharedString> names;
    EXPECT_FALSE(FindFiles(names, u"*", false, false));
    // A write still gives a stream: the stand-in that drops its bytes.
    EXPECT_EQ(OpenFileForWrite(u"b.txt", -1)->Write("abc", 3), 0);
    // Mounting the data folder again brings the file back, so the misses above came from the empty
    // list of sources and not from the file.
    MountFileSystem(&DataFolderFileSystem(), false);
    EXPECT_TRUE(FileExists(u"a.txt"));
}

TEST_F(MountedFiles, NamesResolveWithoutRegardToCase) {
    WriteHostFile(folder_ / "models" / "car.qzm", "car");
    // Two spellings of one name: the first in byte order ("A.txt") serves every other case,
    // while an exact spelling is served as itself.
    WriteHostFile(folder_ / "Text" / "a.txt", "lower");
    // Both files can exist side by side only where the host file system tells case apart;
    // elsewhere this write would replace the first file.
    WriteHostFile(folder_ / "Text" / "A.txt", "upper");

    EXPECT_EQ(ReadAll(u"Models\\CAR.QZM"), "car");
    EXPECT_EQ(ReadAll(u"TEXT\\A.TXT"), "upper");
    EXPECT_EQ(ReadAll(u"text\\a.txt"), "lower");
    EXPECT_TRUE(FileExists(u"MODELS\\Car.Qzm"));
    EXPECT_TRUE(IsFile(u"models\\CAR.qzm"));
    // CanCreate asks about a file that does not exist yet: its folder must exist, matched in any
    // case, so MODELS passes through models and Nowhere fails.
    EXPECT_TRUE(DataFolderFileSystem().CanCreate(u"MODELS\\New.qzm"));
    EXPECT_FALSE(DataFolderFileSystem().CanCreate(u"Nowhere\\New.qzm"));

    // Folders are no files.
    EXPECT_FALSE(FileExists(u"Models"));
    EXPECT_FALSE(IsFile(u"MODELS"));
    EXPECT_EQ(OpenFile(u"Models")->Size(), -1);
    EXPECT_FALSE(IsFile(u""));
}

// Look-ups keep folder listings between calls; files that appear later must still be found,
// whether another program made them or the engine wrote them itself.
TEST_F(MountedFiles, FilesMadeAfterALookUpAreFound) {
    for (int i = 0; i < 50; ++i) {
        WriteHostFile(folder_ / "Maps" / ("Town" + std::to_string(i) + ".qzw"), "x");
    }
    // The folder's last change lies well in the past, so its listing is trusted as kept.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10);
    std::filesystem::last_write_time(folder_ / "Maps", past);
    EXPECT_TRUE(FileExists(u"maps\\TOWN3.QZW"));
    EXPECT_FALSE(FileExists(u"MAPS\\late.qzw"));
    EXPECT_EQ(ReadAll(u"maps\\LATE.QZW"), "<missing>");

    // Behind the engine's back, in a case of its own.
    WriteHostFile(folder_ / "Maps" / "Late.qzw", "late");
    EXPECT_TRUE(FileExists(u"MAPS\\late.qzw"));
    EXPECT_EQ(ReadAll(u"maps\\LATE.QZW"), "late");

    // Removed behind its back: gone at once, the other names stay.
    std::filesystem::remove(folder_ / "Maps" / "Town3.qzw");
    EXPECT_FALSE(FileExists(u"maps\\TOWN3.QZW"));
    EXPECT_EQ(ReadAll(u"Maps\\Town3.qzw"), "<missing>");
    EXPECT_EQ(ReadAll(u"MAPS\\town4.QZW"), "x");

    // Written by the engine: found at once, in any case.
    std::filesystem::last_write_time(folder_ / "Maps", past);
    // The miss comes first so that the write has to make the new name visible even after a look-up
    // has found it absent. The folder's time was set back again because the changes above had
    // moved it.
    EXPECT_FALSE(FileExists(u"maps\\saved.qzw"));
    OpenFileForWrite(u"Maps\\Saved.qzw", -1)->Write("saved", 5);
    EXPECT_TRUE(FileExists(u"maps\\SAVED.QZW"));
    EXPECT_EQ(ReadAll(u"MAPS\\saved.qzw"), "saved");
}

TEST_F(MountedFiles, FindFilesFollowsWindowsWildcards) {
    for (const char* name : {"beta.QZC", "Alpha.QZC", "gamma.txt", "Readme", "Sub/x.QZC"}) {
        WriteHostFile(folder_ / "Vehicles" / name, "x");
    }
    // With prefix set, the names found carry the pattern's folder in front. In the rows below,
    // "*." takes names without an extension, "*.*" also takes names that have no dot, and the
    // folder Sub is listed beside the files.
    struct Case {
        const char16_t* pattern;
        bool prefix;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {u"Vehicles\\*.QZC", true, {u"Vehicles\\Alpha.QZC", u"Vehicles\\beta.QZC"}},
        {u"vehicles\\*.qzc", false, {u"Alpha.QZC", u"beta.QZC"}},
        {u"Vehicles\\*.", false, {u"Readme", u"Sub"}},
        {u"Vehicles\\*.*", false, {u"Alpha.QZC", u"beta.QZC", u"gamma.txt", u"Readme", u"Sub"}},
        {u"Vehicles\\?eta.qzc", false, {u"beta.QZC"}},
        {u"Vehicles\\Sub\\*", true, {u"Vehicles\\Sub\\x.QZC"}},
    };
    for (const Case& c : cases) {
        std::vector<qzSharedString> names;
        EXPECT_TRUE(FindFiles(names, c.pattern, c.prefix, true));
        EXPECT_EQ(Texts(names), c.expected)
            << qz::platform::ToUtf8(c.pattern, qz::platform::WideLength(c.pattern));
    }

    std::vector<qzSharedString> names;
    EXPECT_FALSE(FindFiles(names, u"Vehicles\\*.QZX", true, true));
    EXPECT_TRUE(names.empty());
    // FindFiles adds to the vector and returns whether it holds a name at the end, not whether
    // this pattern matched. The same pattern without a match therefore gives false for the empty
    // vector and true once zeta is in it.
    names.push_back(u"zeta");
    EXPECT_TRUE(FindFiles(names, u"Vehicles\\*.QZX", true, true));
    // Sorting takes in the names that were there before.
    EXPECT_TRUE(FindFiles(names, u"Vehicles\\A*", false, true));
    EXPECT_EQ(Texts(names), (std::vector<std::u16string>{u"Alpha.QZC", u"zeta"}));

    EXPECT_EQ(Texts(ListFiles(u"VEHICLES\\*.qzc")),
              (std::vector<std::u16string>{u"Alpha.QZC", u"beta.QZC"}));
}

TEST_F(MountedFiles, DebugFlagReportsForwardSlashes) {
    WriteHostFile(folder_ / "Models" / "Car.QZM", "car");
    LogCapture log;
    g_Debug = true;
    EXPECT_EQ(ReadAll(u"Models/Car.QZM"), "car");
    EXPECT_TRUE(FileExists(u"Models/Car.QZM"));
    std::vector<qzSharedString> names;
    // Under the flag a listing with a forward slash is reported and finds nothing, whereas opening
    // and testing a file go on after the report. The two calls above log the same name once each,
    // hence the count of 2.
    EXPECT_FALSE(FindFiles(names, u"Models/*", false, false));
    g_Debug = false;
    EXPECT_EQ(log.Count(u"^1Models/Car.QZM is an invalid filename"), 2u);
    EXPECT_EQ(log.Count(u"^1Models/* is an invalid filename"), 1u);
    EXPECT_TRUE(FindFiles(names, u"Models/*", false, false));  // used as it is
}

TEST_F(MountedFiles, WriteNamesStayInsideTheWriteFolder) {
    std::filesystem::path write = UseWriteFolder("Write");
    std::filesystem::create_directories(write / "Profiles");

    struct Case {
        const char16_t* name;
        const char* landsAt;  // under the write folder; null when refused
    };
    // Names are tidied before use: " Shots//.\b.tga " loses its outer spaces, the doubled
    // separator and the "." part, and lands at Shots/b.tga, with the folder made on the way.
    // Refused are names that start with a separator or a drive, empty names, and names that climb
    // out: "Shots\..\..\escape.txt" goes down one folder and up two.
    const Case cases[] = {
        {u"profiles/a.bin", "Profiles/a.bin"},  // an existing folder in another case
        {u" Shots//.\\b.tga ", "Shots/b.tga"},
        {u"..\\escape.txt", nullptr},
        {u"Shots\\..\\..\\escape.txt", nullptr},
        {u"\\escape.txt", nullptr},
        {u"/tmp/escape.txt", nullptr},
        {u"C:\\escape.txt", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // A refused name still gives a stream to write to, so the caller needs no null check; the
        // refusal shows in the log, as exactly one line.
        OpenFileForWrite(c.name, -1)->Write("abc", 3);
        if (c.landsAt) {
            EXPECT_EQ(ReadHostFile(write / c.landsAt), "abc") << c.landsAt;
            EXPECT_TRUE(log.Lines().empty());
        } else {
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_NE(log.Lines()[0].find(u"leaves the write folder"), std::u16string::npos);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "escape.txt"));
    // The existing Profiles folder was used for "profiles/a.bin", so no second folder in the other
    // case appeared beside it.
    EXPECT_FALSE(std::filesystem::exists(write / "profiles"));
}

TEST_F(MountedFiles, OutputFilesCopiesEveryFileReadFromDisk) {
    std::filesystem::path write = UseWriteFolder("Write");
    WriteHostFile(folder_ / "Maps" / "Town.bin", "town");
    WriteHostFile(folder_ / "Empty.bin", "");
    WriteHostFile(folder_ / "Patch" / "Menu.cfg", "menu");
    std::unique_ptr<qzDirectoryFS> patch = FolderSource("Patch");
    MountFileSystem(patch.get(), true);

    // While the flag is 1, a file that is read is also copied to Output under the write folder.
    // The copy is named as it was asked for, maps\town.bin, and not as Maps\Town.bin is spelled on
    // disk. An empty file leaves no copy.
    g_OutputFiles = 1;
    EXPECT_EQ(ReadAll(u"maps\\town.bin"), "town");
    EXPECT_EQ(ReadAll(u"Empty.bin"), "");
    EXPECT_EQ(ReadAll(u"Menu.cfg"), "menu");
    g_OutputFiles = 0;

    EXPECT_EQ(ReadHostFile(write / "Output" / "maps" / "town.bin"), "town");
    EXPECT_FALSE(std::filesystem::exists(write / "Output" / "Empty.bin"));
    // A rooted source's copy keeps the name asked for.
    EXPECT_EQ(ReadHostFile(write / "Output" / "Menu.cfg"), "menu");
}

}  // namespace
