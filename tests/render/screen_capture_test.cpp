// Screenshots and recorded frames: the capture names after the files already there, the TGA
// header and row order, a write that fails reported, and the recording folders in turn.
#include "render/capture/screen_capture.h"

#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Each test runs in its own temporary folder with a file system mounted there, so files written by
// plain std::ofstream are the ones the capture code finds.
class ScreenCaptureTest : public TempFolderTest {
protected:
    // The base call comes first because it creates the temporary folder and makes it the current
    // one before the mount.
    void SetUp() override {
        TempFolderTest::SetUp();
        saved_ = g_Variables;  // the recording variables are put back as they were
        folder_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(folder_.get(), true);
    }
    void TearDown() override {
        // The mount was given a raw pointer, so it is undone while folder_ still owns the object.
        // The variables go back before the base TearDown, which then sets WritePath itself.
        UnmountFileSystem(folder_.get());
        g_Variables = saved_;
        TempFolderTest::TearDown();
    }
    std::unique_ptr<qzDirectoryFS> folder_;
    qzPropertyList saved_;
};

TEST_F(ScreenCaptureTest, NamesArePaddedToFourDigitsAndFollowTheFilesAlreadyThere) {
    const std::pair<int32_t, const char16_t*> cases[] = {{1, u"ScreenCap0001.TGA"},
                                                         {10, u"ScreenCap0010.TGA"},
                                                         {999, u"ScreenCap0999.TGA"},
                                                         {1234, u"ScreenCap1234.TGA"}};
    for (const auto& [number, name] : cases) {
        EXPECT_TRUE(ScreenCaptureName(number).EqualsNoCase(name)) << number;
    }
    // An empty folder gives number 1. With 0001 and 0002 on disk the next name is 0003. Each
    // temporary stream closes at the end of its statement, so the file exists before the next
    // lookup.
    EXPECT_TRUE(NextScreenCaptureName().EqualsNoCase(u"ScreenCap0001.TGA"));
    std::ofstream("ScreenCap0001.TGA") << "x";
    std::ofstream("ScreenCap0002.TGA") << "x";
    EXPECT_TRUE(NextScreenCaptureName().EqualsNoCase(u"ScreenCap0003.TGA"));
}

TEST_F(ScreenCaptureTest, TheFileIsAnUncompressedTgaWrittenFromTheBottomRowUp) {
    // Two rows of two pixels, B G R A, top row first.
    const std::vector<uint8_t> bgra = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    // The result has 18 header bytes and 2 x 2 x 3 colour bytes, 30 in all. The row 7 to 12 comes
    // first, then 1 to 6, and the four alpha bytes of 255 are dropped.
    const std::vector<uint8_t> file = EncodeScreenCapture(2, 2, bgra);
    const std::vector<uint8_t> expected = {0, 0,  2, 0, 0, 0, 0,  0,  0,  0, 0, 0, 2, 0, 2,
                                           0, 24, 0, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(file, expected);
    const std::vector<uint8_t> wide = EncodeScreenCapture(3072, 1, std::vector<uint8_t>(3072 * 4));
    ASSERT_GE(wide.size(), 18u);
    EXPECT_EQ(wide[12], 0x00);  // 3072 = 0x0C00, low byte first
    EXPECT_EQ(wide[13], 0x0C);
    // Two by two pixels need 16 bytes of input. With only 3 the encoder must return an empty
    // vector and not a partial file.
    EXPECT_TRUE(EncodeScreenCapture(2, 2, std::vector<uint8_t>(3)).empty()) << "too few pixels";
}

TEST_F(ScreenCaptureTest, AWriteThatFailsIsReportedAndNotTakenForSuccess) {
    LogCapture log;
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    EXPECT_TRUE(WriteScreenCapture(u"ScreenCap0001.TGA", 1, 1, pixel));
    EXPECT_EQ(std::filesystem::file_size("ScreenCap0001.TGA"), 18u + 3u);
    std::filesystem::create_directory("Taken.TGA");  // a folder where the file should go
    // A folder cannot be opened as a file for writing, which forces the failure. The result must
    // be false and the log must hold the message exactly once.
    EXPECT_FALSE(WriteScreenCapture(u"Taken.TGA", 1, 1, pixel));
    EXPECT_EQ(log.Count(u"SCREENCAP: could not write Taken.TGA"), 1u);
}

// The folders as narrow text, joined by '|'.
std::string Folders() {
    std::string joined;
    for (const qzSharedString& folder : qzVideoRecorder::RecordFolders()) {
        char narrow[64] = {};
        folder.CopyToNarrow(narrow);
        // The separator goes in only once something has been joined, so a single folder has no '|'
        // and two give one between them.
        joined += std::string(joined.empty() ? "" : "|") + narrow;
    }
    return joined;
}

TEST_F(ScreenCaptureTest, RecordingFoldersCycleUpToTheFirstMissingVariable) {
    // The checks build on one another. With nothing set the fallback is Video, DEFAULTRECORDPATH
    // replaces it, and the numbered variables then replace that default instead of adding to it.
    // RecordPath2 is not set, so the list ends after two.
    EXPECT_EQ(Folders(), "Video\\");
    g_Variables.Set(u"DEFAULTRECORDPATH", u"Frames\\");
    EXPECT_EQ(Folders(), "Frames\\");
    g_Variables.Set(u"RecordPath0", u"A\\");
    g_Variables.Set(u"RecordPath1", u"B\\");
    EXPECT_EQ(Folders(), "A\\|B\\");
}

}  // namespace
