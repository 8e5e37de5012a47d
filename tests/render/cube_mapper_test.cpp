// The cube-map capture through PUSHMLP on the headless device: the demo sky (a box around the
// origin coloured by the direction each point lies in) rendered into six faces that are read
// back from their TGA files, and the captures that cannot start.
#include "render/capture/cube_mapper.h"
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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The fixture builds a data folder holding the sky's shaders and mesh, opens a headless 16 by 16
// device and registers the commands. Each test then sets CUBESIZE, runs PUSHMLP and judges the
// outcome by the log lines, the engine's state and the TGA files in the write folder. The expected
// pixels are computed here from kLayout and SkyColour, without the renderer. The engine,
// variables, factories and command queue are globals shared by the tests, so tear-down has to undo
// what a capture and the set-up changed.
const fs::path kData = fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data";

class CubeMapperTest : public TempFolderTest {
protected:
    // Set before a test makes its window, because SDL picks its driver when its video starts; the
    // 1 replaces a value already in the environment.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        // GTEST_SKIP returns from SetUp here, with video_ still null, but TearDown runs all the
        // same.
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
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
        // WriteFile follows WritePath, so it points at the data folder just for the mesh;
        // UseWriteFolder must come after, or the faces would land among the data.
        g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(dataFolder.c_str()), true);
        ASSERT_TRUE(MakeDemoSky().WriteFile(u"Meshes\\Sky.QZM"));
        written_ = UseWriteFolder("write");

        window_ = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {16, 16}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        // The global gets a plain pointer while video_ keeps ownership, so TearDown clears it
        // before the device is destroyed.
        SetCurrentVideoDevice(video_.get());
        RegisterCoreCommands();
        RegisterCubeMapperFactory();
        g_CommandQueue.Clear();
    }

    void TearDown() override {
        // Null after a skipped SetUp, when the folder lists were never saved and restoring them
        // would empty the factories' own.
        if (video_) {
            // TakeCurrentMLP hands the process over to the caller. It is deleted before the check
            // on loaded meshes, so a mesh still listed there is one that was not released.
            delete g_Engine.TakeCurrentMLP();
            g_Engine.SetFlagBits(qzEngine::kRunning, true);
            EXPECT_TRUE(RigidMeshFactory().loaded.empty());
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            g_MeshFactory.folders = meshFolders_;
            g_CommandQueue.Clear();
        }
        // The device goes before the window it was set up on.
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

// The usual layout of cube faces: where each looks, and the directions of its image's right
// and top edges.
struct FaceLayout {
    float forward[3];
    float right[3];
    float up[3];
};
// In the order +X, -X, +Y, -Y, +Z, -Z; the index is also the number in the face's file name.
constexpr FaceLayout kLayout[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

// The sky's colour of the point a pixel's centre sees: its direction with the largest component
// 1, from -1..1 to 0..255 (red along X, green along Y, blue along Z).
uint32_t SkyColour(const FaceLayout& face, uint32_t column, uint32_t row, uint32_t edge) {
    // Pixel centres, not edges: with an edge of 16, column 0 gives -0.9375 and column 15 gives
    // 0.9375.
    const float across = (2.0f * static_cast<float>(column) + 1.0f) / static_cast<float>(edge) - 1;
    const float down = (2.0f * static_cast<float>(row) + 1.0f) / static_cast<float>(edge) - 1;
    uint32_t rgb = 0;
    for (int axis = 0; axis < 3; ++axis) {
        // Rows count downwards, hence the minus on up. Face 0, column 0, row 0 with an edge of 16
        // gives (1, 0.9375, 0.9375), which becomes 255, 247, 247.
        const float d = face.forward[axis] + across * face.right[axis] - down * face.up[axis];
        // No component leaves -1..1, so each value fits its 8 bits and cannot spill into the
        // channel before it.
        rgb = rgb << 8 | static_cast<uint32_t>(std::lround((0.5f + 0.5f * d) * 255.0f));
    }
    return rgb;
}

TEST_F(CubeMapperTest, EachFaceShowsTheSkyInItsDirectionTheRightWayUp) {
    const struct {
        const char16_t* cubeSize;
        uint32_t edge;
    } kCases[] = {{u"16", 16}, {u"", 128}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.edge));
        g_Variables.Set(u"CUBESIZE", c.cubeSize, true);
        LogCapture log;
        // The process's name and its mesh travel in one argument string. The log and files are
        // checked as soon as the command returns, with no engine update between.
        ASSERT_TRUE(RunCommand(&g_Engine, u"PUSHMLP", u"qzCubeMapper Meshes\\Sky.QZM"));
        ASSERT_NE(dynamic_cast<qzCubeMapper*>(g_Engine.CurrentMLP()), nullptr);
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
            // The size is asserted, not just expected, because the loops below index the pixels by
            // c.edge.
            ASSERT_EQ(image.width, c.edge);
            ASSERT_EQ(image.height, c.edge);
            // Colours are interpolated in 8 bits: a step either way is rounding, not direction.
            int worst = 0;
            for (uint32_t row = 0; row < c.edge; ++row) {
                for (uint32_t column = 0; column < c.edge; ++column) {
                    const uint32_t got = image.argb[row * c.edge + column];
                    const uint32_t want = SkyColour(kLayout[face], column, row, c.edge);
                    // Red, green and blue only: SkyColour leaves the top byte 0, so alpha is not
                    // compared.
                    for (int shift : {16, 8, 0}) {
                        worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                                         static_cast<int>((want >> shift) & 0xFF)));
                    }
                }
            }
            // One check per face keeps a wrong face to one failure. With an edge of 16,
            // neighbouring columns differ by about 16, and a mirrored face would show 8 where 247
            // is due, far beyond this tolerance.
            EXPECT_LE(worst, 2);
        }
        // The next size must start with no current process, a running engine and no faces left
        // over that could pass for its own.
        delete g_Engine.TakeCurrentMLP();
        g_Engine.SetFlagBits(qzEngine::kRunning, true);
        fs::remove_all(written_);
    }
}

TEST_F(CubeMapperTest, AFaceThatCannotBeWrittenIsNamedAndNotCountedAsSaved) {
    g_Variables.Set(u"CUBESIZE", u"8", true);
    // Only face 3 is blocked; the faces on either side of it, checked below, show that the capture
    // carries on after a failure.
    fs::create_directories(FacePath(3));  // a folder where the file should go
    LogCapture log;
    RunCommand(&g_Engine, u"PUSHMLP", u"qzCubeMapper Meshes\\Sky.QZM");
    EXPECT_EQ(log.Count(u"^1qzCubeMapper: CubeFace_3.TGA was not saved"), 1u);
    EXPECT_EQ(log.Count(u"qzCubeMapper: 5 of 6 cube faces of Meshes\\Sky.QZM saved (8 x 8)"), 1u);
    EXPECT_TRUE(fs::is_regular_file(FacePath(2)));
    EXPECT_TRUE(fs::is_regular_file(FacePath(4)));
}

TEST_F(CubeMapperTest, ACaptureThatCannotStartSaysWhyWritesNothingAndPushesNothing) {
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
        // Narrowed one character at a time, which is enough for these ASCII messages.
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        g_Variables.Set(u"CUBESIZE", c.cubeSize, true);
        SetCurrentVideoDevice(c.device ? video_.get() : nullptr);
        qzMLP* before = g_Engine.CurrentMLP();
        // Read anew in each case, since the count goes up by one every time and nothing here
        // lowers it.
        const int32_t hold = g_CommandQueue.HoldCount();
        LogCapture log;
        RunCommand(&g_Engine, u"PUSHMLP", c.arguments);
        // Comparing the whole list also rules out any further line.
        EXPECT_EQ(log.Lines(), std::vector<std::u16string>{c.line});
        EXPECT_EQ(g_Engine.CurrentMLP(), before);
        EXPECT_TRUE(g_Engine.IsRunning());
        // The factory unblocks the queue whether or not it made its process.
        EXPECT_EQ(g_CommandQueue.HoldCount(), hold + 1);
        EXPECT_FALSE(fs::exists(FacePath(0)));
    }
    // The last case leaves no current device, so the fixture's is put back for tear-down.
    SetCurrentVideoDevice(video_.get());
}

}  // namespace
