// The cube-map capture through PUSHMLP on the headless device: the demo sky (a box around the
// origin whose sides each have their own colour) rendered into six faces that are read back
// from their TGA files, and the captures that cannot start.
#include "program/cube_mapper.h"
#include "app/command_queue.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "foundation/resource_factory.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tools/demo_meshes.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/image_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data";

// Runs captures through the command the game uses, with the sky mesh and its shaders in a
// temporary folder and a real device without a display. Engine, queue, factories and current
// device are globals, so TearDown has to undo what SetUp and a capture change in them.
class CubeMapperTest : public TempFolderTest {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        // Both factories outlive the test, so their folder lists are kept here and replaced by
        // ones that find only the files laid out below.
        shaderFolders_ = g_ShaderFactory.folders;
        meshFolders_ = g_MeshFactory.folders;
        g_ShaderFactory.folders = {u"Shaders"};
        g_MeshFactory.folders = {u"Models"};
        fs::create_directories(folder_ / "Shaders" / "Sky");
        for (const char* name : {"Sky.QZS", "Sky.vsh", "Sky.psh"}) {
            fs::copy_file(kData / "Shaders" / "Sky" / name, folder_ / "Shaders" / "Sky" / name);
        }
        // The sky goes into the data folder; the faces into a write folder of their own.
        const std::string dataFolder = folder_.string() + "\\";
        g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(dataFolder.c_str()), true);
        ASSERT_TRUE(MakeDemoSky().WriteFile(u"Meshes\\Sky.QZM"));
        written_ = UseWriteFolder("write");

        // Smaller than the 128-pixel faces captured below, so the size of a face cannot depend on
        // the window.
        window_ = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {16, 16}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        // The capture finds its device through this global; the fixture keeps the ownership.
        SetCurrentVideoDevice(video_.get());
        RegisterCoreCommands();
        RegisterCubeMapperFactory();
        g_CommandQueue.Clear();
    }

    void TearDown() override {
        // There is no device if SetUp skipped, and then none of this was set up.
        if (video_) {
            // Taking the process hands over its ownership, so it is deleted here, while the device
            // still exists. With no process there is nothing to delete.
            delete g_Engine.TakeCurrentMLP();
            // A finished capture leaves the engine stopped, which would carry over into the next
            // test.
            g_Engine.SetFlagBits(qzEngine::kRunning, true);
            // Checked after the process is gone: by then no mesh may still be held.
            EXPECT_TRUE(RigidMeshFactory().loaded.empty());
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            g_MeshFactory.folders = meshFolders_;
            g_CommandQueue.Clear();
        }
        // The device was made for the window, so it goes before it.
        video_.reset();
        window_.reset();
        TempFolderTest::TearDown();
    }

    fs::path FacePath(int face) const {
        return written_ / ("CubeFace_" + std::to_string(face) + ".TGA");
    }

    fs::path written_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::vector<qzSharedString> shaderFolders_;
    std::vector<qzSharedString> meshFolders_;
};

TEST_F(CubeMapperTest, EachFaceShowsTheSideOfTheSkyItLooksAt) {
    // The side lying towards +X is drawn (1, 0.5, 0.5), towards -Y (0.5, 0, 0.5) and so on; the
    // faces look along +X, -X, +Y, -Y, +Z and -Z.
    const uint32_t kSideColour[6] = {0xFF8080, 0x008080, 0x80FF80, 0x800080, 0x8080FF, 0x808000};
    // An empty CUBESIZE falls back to an edge of 128.
    const struct {
        const char16_t* cubeSize;
        uint32_t edge;
    } kCases[] = {{u"16", 16}, {u"", 128}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.edge));
        g_Variables.Set(u"CUBESIZE", c.cubeSize, true);
        LogCapture log;
        // The whole capture happens inside this command: the log and the files are checked right
        // after it, with no engine update between.
        ASSERT_TRUE(RunCommand(&g_Engine, u"PUSHMLP", u"qzCubeMapper Meshes\\Sky.QZM"));
        auto* mapper = dynamic_cast<qzCubeMapper*>(g_Engine.CurrentMLP());
        ASSERT_NE(mapper, nullptr);
        // The capture stops the engine once its work is done.
        EXPECT_FALSE(g_Engine.IsRunning());
        const qzSharedString done =
            FormatString(u"qzCubeMapper: 6 of 6 cube faces of Meshes\\Sky.QZM saved (%d x %d)",
                         static_cast<int>(c.edge), static_cast<int>(c.edge));
        EXPECT_EQ(log.Count(std::u16string(done.View())), 1u);
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE(face);
            const std::string bytes = ReadHostFile(FacePath(face));
            qzImage image;
            ASSERT_TRUE(
                DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image));
            ASSERT_EQ(image.width, c.edge);
            ASSERT_EQ(image.height, c.edge);
            // Each face sees one side whole: every pixel has its colour (0.5 may round either
            // way).
            for (uint32_t pixel :
                 {image.argb.front(), image.argb[image.argb.size() / 2 + 3], image.argb.back()}) {
                // The pixels are the two opposite corners and one near the middle row's start: for
                // an edge of 16, index 256 / 2 + 3 = 131 is row 8, column 3. Too wide a view would
                // bring a neighbouring side into the corners first. The shifts pick red, green and
                // blue.
                for (int shift : {16, 8, 0}) {
                    const int got = static_cast<int>((pixel >> shift) & 0xFF);
                    const int want = static_cast<int>((kSideColour[face] >> shift) & 0xFF);
                    EXPECT_LE(std::abs(got - want), 1) << std::hex << pixel;
                }
            }
        }
        // Puts the engine back for the next case, which expects to see it stopped by its own
        // capture.
        delete g_Engine.TakeCurrentMLP();
        g_Engine.SetFlagBits(qzEngine::kRunning, true);
        // Without the old files the next case can only read its own, and the capture has to make
        // the folder again.
        fs::remove_all(written_);
    }
}

TEST_F(CubeMapperTest, AFaceThatCannotBeWrittenIsNamedAndNotCountedAsSaved) {
    g_Variables.Set(u"CUBESIZE", u"8", true);
    // A folder of that name makes opening the file fail whatever rights the user has.
    fs::create_directories(FacePath(3));  // a folder where the file should go
    LogCapture log;
    RunCommand(&g_Engine, u"PUSHMLP", u"qzCubeMapper Meshes\\Sky.QZM");
    EXPECT_EQ(log.Count(u"^1qzCubeMapper: CubeFace_3.TGA was not saved"), 1u);
    EXPECT_EQ(log.Count(u"qzCubeMapper: 5 of 6 cube faces of Meshes\\Sky.QZM saved (8 x 8)"), 1u);
    // The faces before and after the failed one are there, so one failure does not end the
    // capture.
    EXPECT_TRUE(fs::is_regular_file(FacePath(2)));
    EXPECT_TRUE(fs::is_regular_file(FacePath(4)));
}

TEST_F(CubeMapperTest, ACaptureThatCannotStartSaysWhyWritesNothingAndPushesNothing) {
    // Each row has one thing wrong and the rest valid, so the expected line can come only from the
    // check it is meant for. Device false only hides the device from the capture; the object stays
    // alive.
    const struct {
        const char16_t* arguments;
        const char16_t* cubeSize;
        bool device;
        const char16_t* line;
    } kCases[] = {
        {u"qzCubeMapper Meshes\\Missing.QZM", u"16", true,
         u"^1qzCubeMapper: the mesh Meshes\\Missing.QZM is not found"},
        {u"qzCubeMapper", u"16", true,
         u"^1qzCubeMapper: no mesh file named (PUSHMLP qzCubeMapper mesh)"},
        {u"qzCubeMapper Meshes\\Sky.QZM", u"0", true,
         u"^1qzCubeMapper: CUBESIZE 0 is not an edge length from 1 to 16384"},
        {u"qzCubeMapper Meshes\\Sky.QZM", u"16", false,
         u"^1qzCubeMapper: there is no video device to render with"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        g_Variables.Set(u"CUBESIZE", c.cubeSize, true);
        SetCurrentVideoDevice(c.device ? video_.get() : nullptr);
        // Taken before the command, since a refused capture must leave the current process as it
        // was.
        qzMLP* before = g_Engine.CurrentMLP();
        const int32_t hold = g_CommandQueue.HoldCount();
        LogCapture log;
        RunCommand(&g_Engine, u"PUSHMLP", c.arguments);
        // Compares the whole log, so a refusal gives its one reason and no further lines.
        EXPECT_EQ(log.Lines(), std::vector<std::u16string>{c.line});
        EXPECT_EQ(g_Engine.CurrentMLP(), before);
        EXPECT_TRUE(g_Engine.IsRunning());
        // The factory unblocks the queue whether or not it made its process.
        EXPECT_EQ(g_CommandQueue.HoldCount(), hold + 1);
        EXPECT_FALSE(fs::exists(FacePath(0)));
    }
    // The last case ends without a current device; this gives TearDown the state that SetUp made.
    SetCurrentVideoDevice(video_.get());
}

}  // namespace
