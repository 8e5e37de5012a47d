/*
 * Runs the archive, screenshot and wireframe commands on the global engine and checks what they
 * change: the list of mounted file systems, the files on disk and the flag of a small fake device.
 * Each fixture prepares its temporary folder first and then initialises the engine, since the
 * commands work on files below that folder. One test without a fixture checks the search folders
 * that Init gives the resource factories.
 */
#include "app/engine_commands.h"
#include "app/engine.h"
#include "foundation/decoder_factory.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "foundation/resource_factory.h"
#include "tests/foundation/archive_writer.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The same file name exists loose and in two archives, each time with different content. The text
// that comes back therefore tells which source answered.
class LevelArchiveTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        g_Engine.Init(0);
        WriteHostFile(folder_ / "X.TXT", "loose");
        for (const char* level : {"Town", "Port"}) {
            WriteHostFile(folder_ / "QZD" / (std::string(level) + ".QZX"),
                          archive_writer::TableArchive({{"X.TXT", level}}));
        }
    }

    static std::string Read(const char16_t* name) {
        std::unique_ptr<qzInputStream> in = OpenFile(name);
        // A negative size is taken as 0, because converted to size_t it would ask for an enormous
        // string.
        std::string bytes(static_cast<size_t>(std::max(in->Size(), 0)), '\0');
        in->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    }

    static void Run(const char16_t* command, const char16_t* arguments) {
        RunCommand(&g_Engine, command, arguments);
    }
};

TEST_F(LevelArchiveTest, EachCloseTakesTheArchiveOpenedUnderItsName) {
    // Counts are compared with this starting value, as Init may already have mounted sources. Town
    // and Port make it +2 and the write folder +3; closing port gives +2 and closing Town +1.
    const size_t mounted = MountedFileSystems().size();
    Run(u"OpenQZX", u"Nowhere");
    EXPECT_EQ(MountedFileSystems().size(), mounted);

    Run(u"OpenQZX", u"Town");
    Run(u"OpenQZX", u"Port");
    // The archive opened last is searched first, so Port hides both Town and the loose file.
    EXPECT_EQ(Read(u"x.txt"), "Port");
    // A source mounted in front later (the write folder) is not what CloseQZX closes.
    qzDirectoryFS writeFolder(qzSharedString(u"Elsewhere\\"));
    MountFileSystem(&writeFolder, true);

    Run(u"CloseQZX", u"Nowhere");
    EXPECT_EQ(MountedFileSystems().size(), mounted + 3);
    // Port is no longer at the front, so CloseQZX has to find it by name, in any letter case.
    // Removing the front entry would take the write folder.
    Run(u"CloseQZX", u"port");
    EXPECT_EQ(Read(u"X.TXT"), "Town");
    EXPECT_EQ(MountedFileSystems().front(), &writeFolder);
    Run(u"CloseQZX", u"Port");  // already closed: nothing more goes
    EXPECT_EQ(MountedFileSystems().size(), mounted + 2);
    Run(u"CloseQZX", u"Town");
    EXPECT_EQ(Read(u"X.TXT"), "loose");
    EXPECT_EQ(MountedFileSystems().size(), mounted + 1);
}

TEST(EngineInit, FillsTheResourceFactoriesFolderLists) {
    g_Engine.Init(0);
    g_Engine.Init(0);  // a second Init searches nothing twice
    using Folders = std::vector<std::u16string>;
    // Copies the names into plain strings, in order, since a factory's folders are compared as a
    // sequence.
    auto folders = [](const qzResourceFactory& factory) {
        Folders names;
        for (const qzSharedString& folder : factory.folders) {
            names.emplace_back(folder.View());
        }
        return names;
    };
    EXPECT_EQ(folders(g_TextureFactory), (Folders{u"Textures", u"Menu\\Images"}));
    EXPECT_EQ(folders(g_ShaderFactory), (Folders{u"Shaders\\Wii", u"Shaders", u"Shaders\\Legacy",
                                                 u"Shaders\\Sprite", u"Shaders\\Utils"}));
    EXPECT_EQ(folders(g_SoundFactory), (Folders{u"Audio"}));
    EXPECT_EQ(folders(g_MeshFactory), (Folders{u"Models"}));
}

// A device whose shown picture is a fixed 3x2 one: rows red green blue / white black grey.
class PictureDevice : public qzFrameDevice {
public:
    void BeginScene() override {}
    void Clear(uint32_t, const qzColour&, float, uint32_t) override {}
    void EndScene() override {}
    // Pixels are 0xAARRGGBB with the top row first. On failure it returns false and leaves the
    // outputs untouched.
    bool CaptureFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width,
                            int32_t& height) override {
        if (fail) {
            return false;
        }
        pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
        width = 3;
        height = 2;
        return true;
    }
    bool IsWireframe() const override { return wireframe; }
    void SetWireframe(bool on) override { wireframe = on; }
    bool fail = false;
    bool wireframe = false;
};

class ScreenshotTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        g_Engine.Init(0);
        write_ = UseWriteFolder("write");
        // Attach hands the device to the engine, and device_ is only a pointer for looking at it.
        // It is not valid after the Shutdown in TearDown.
        device_ = new PictureDevice;
        g_Engine.Attach(device_, nullptr, nullptr);
    }
    void TearDown() override {
        g_Engine.Shutdown();
        TempFolderTest::TearDown();
    }
    std::filesystem::path write_;
    PictureDevice* device_ = nullptr;
};

TEST_F(ScreenshotTest, WritesTheShownPictureBottomRowFirstUnderTheWriteFolder) {
    RunCommand(&g_Engine, u"SCREENSHOT", u"");
    const std::string file = ReadHostFile(write_ / "Shot0001.TGA");
    // The 18 header bytes say uncompressed true colour, 3 wide, 2 high and 24 (0x18) bits a pixel.
    // Each row is 3 pixels of 3 bytes, so 9 bytes with no padding, and the alpha byte is dropped.
    const std::string expected =
        std::string("\0\0\2\0\0\0\0\0\0\0\0\0\3\0\2\0\x18\0", 18) +
        // bottom row: white, black, grey; then the top row: red, green, blue (blue green red)
        std::string("\xFF\xFF\xFF\0\0\0\x80\x80\x80", 9) +
        std::string("\0\0\xFF\0\xFF\0\xFF\0\0", 9);
    EXPECT_EQ(file, expected);
    // Shots that exist only where reads come from (the data folder) do not take a number.
    WriteHostFile(folder_ / "Shot0002.TGA", "x");
    RunCommand(&g_Engine, u"SCREENSHOT", u"");
    EXPECT_TRUE(std::filesystem::exists(write_ / "Shot0002.TGA"));
}

TEST_F(ScreenshotTest, TakesTheFirstFreeNumberAndSaysWhenThereIsNoPicture) {
    for (const char* name : {"Shot0001.TGA", "Shot0002.TGA", "Shot0003.TGA"}) {
        WriteHostFile(write_ / name, "x");
    }
    EXPECT_EQ(NextScreenshotName().View(), u"Shot0004.TGA");
    // A gap is filled before the numbering goes on, so the name comes from the files present and
    // not from a counter.
    std::filesystem::remove(write_ / "Shot0002.TGA");
    EXPECT_EQ(NextScreenshotName().View(), u"Shot0002.TGA");
    // Nine files fill the single digits, so the next number must be padded to 0010 and not become
    // 00010.
    for (int i = 1; i <= 9; ++i) {
        WriteHostFile(write_ / ("Shot000" + std::to_string(i) + ".TGA"), "x");
    }
    EXPECT_EQ(NextScreenshotName().View(), u"Shot0010.TGA");

    device_->fail = true;
    LogCapture log;
    RunCommand(&g_Engine, u"SCREENSHOT", u"");
    EXPECT_EQ(log.Lines(),
              std::vector<std::u16string>{u"SCREENSHOT: the picture could not be read"});
    // The free name was Shot0010, so a failed capture must not leave an empty file under it.
    EXPECT_FALSE(std::filesystem::exists(write_ / "Shot0010.TGA"));
}

TEST_F(ScreenshotTest, WireframeTogglesTheDeviceFlag) {
    const struct {
        const char16_t* argument;
        // The cases build on each other. 1 and 0 set the flag, so a second 1 changes nothing;
        // other text, or none, flips it: on, on, off, on, off.
        bool expected;
    } kCases[] = {{u"1", true}, {u"1", true}, {u"", false}, {u" x", true}, {u"0", false}};
    for (const auto& c : kCases) {
        RunCommand(&g_Engine, u"WIREFRAME", c.argument);
        EXPECT_EQ(device_->wireframe, c.expected);
    }
}

}  // namespace
