// The render states a GL core context leaves to the programs, the alpha test and the user clip
// planes, drawn through an effect with HLSL programs and through fixed-function programs.
#include "foundation/property_list.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <array>
#include <fstream>

namespace {

class ProgramStates : public DeviceInTempFolder {
protected:
    void SetUp() override {
        DeviceInTempFolder::SetUp();
        // A skip in the base only ends the base's SetUp, so this one has to check for it before it
        // uses the device.
        if (IsSkipped()) {
            return;
        }
        // Positions pass through unchanged, so the vertices below are already in clip space and no
        // matrix affects where this program puts the quads.
        Write("colour.vsh", R"(
struct VS_OUT { float4 pos : POSITION; float4 colour : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 colour : COLOR0) {
    VS_OUT o;
    o.pos = pos;
    o.colour = colour;
    return o;
}
)");
        Write("colour.psh", "float4 main(float4 colour : COLOR0) : COLOR { return colour; }");
        Write("colour.QZLS", "<Root/>");
        // SelectArg1 with Diffuse passes on the vertex colour and alpha, so this pair gives the
        // alpha test the same input as colour.psh.
        Write("diffuse.QZLS", R"(<Root><Stage ColorOp="SelectArg1" ColorArg1="Diffuse"
                                  AlphaOp="SelectArg1" AlphaArg1="Diffuse"/></Root>)");
        // These offsets must match Vertex: three floats fill bytes 0 to 11 and the colour starts
        // at 12.
        static const qzVertexElement kElements[] = {
            {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
            {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
        };
        format_.reset(video_->CreateVertexFormat(kElements, 2));
        buffer_.reset(video_->CreateVertexBuffer(sizeof(Vertex), 8, false, true));
        // Left half green with alpha 0x40, right half green with alpha 0xC0.
        auto* v = static_cast<Vertex*>(buffer_->Lock({0, 8}, 0));
        // The top byte is the alpha: 0x40 is 64 and 0xC0 is 192, one on each side of the reference
        // 128 used below.
        const uint32_t low = 0x4000FF00u, high = 0xC000FF00u;
        v[0] = {-1.0f, 1.0f, 0.5f, low};
        v[1] = {0.0f, 1.0f, 0.5f, low};
        v[2] = {0.0f, -1.0f, 0.5f, low};
        v[3] = {-1.0f, -1.0f, 0.5f, low};
        v[4] = {0.0f, 1.0f, 0.5f, high};
        v[5] = {1.0f, 1.0f, 0.5f, high};
        v[6] = {1.0f, -1.0f, 0.5f, high};
        v[7] = {0.0f, -1.0f, 0.5f, high};
        buffer_->Unlock();
    }
    void TearDown() override {
        // Both were made by the device, so they go before the base class does its own teardown.
        buffer_.reset();
        format_.reset();
        DeviceInTempFolder::TearDown();
    }
    static void Write(const char* name, const std::string& text) { std::ofstream(name) << text; }

    // Draws both halves through the effect and answers whether each pixel is green (else the
    // red it was cleared to).
    std::vector<bool> DrawGreen(qzShaderInstance& instance) {
        video_->BeginScene();
        video_->Clear(kClearColour, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        video_->SetVertexFormat(format_.get());
        video_->SetStreamSource(0, buffer_.get());
        video_->SetShader(&instance, 0, 0);
        video_->Draw({0, 4}, kPrimitiveTriangleFan);
        video_->Draw({4, 4}, kPrimitiveTriangleFan);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        std::vector<bool> green;
        for (uint32_t pixel : pixels) {
            // The mask drops alpha, which differs between the halves. A third colour would mean a
            // wrong draw, so it fails here instead of counting as not green.
            EXPECT_TRUE((pixel & 0xFFFFFF) == 0x00FF00u || (pixel & 0xFFFFFF) == 0xFF0000u)
                << std::hex << pixel;
            green.push_back((pixel & 0xFFFFFF) == 0x00FF00u);
        }
        return green;
    }

    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> buffer_;
};

const struct {
    const char* vertex;
    const char* pixel;
} kProgramKinds[] = {{"colour.vsh", "colour.psh"}, {"colour.QZLS", "diffuse.QZLS"}};

// Depth test and culling are ruled out as causes of missing pixels, so a pixel that stays red
// points to the state given in extra.
std::string Effect(const char* vertex, const char* pixel, const std::string& extra) {
    return std::string(R"(<E><Style Name="Default"><Technique><Pass><Fragment VShader=")") +
           vertex + "\" PShader=\"" + pixel + "\" ZTest=\"Always\" Culling=\"None\" " + extra +
           "/></Pass></Technique></Style></E>";
}

TEST_F(ProgramStates, TheAlphaTestDiscardsThePixelsThatFailIt) {
    // The pixel's alpha stands left of the comparison: with Greater and 128, 64 fails and 192
    // passes. Equal with 0x40 and GreaterEqual with 0xC0 check that the boundary value itself
    // passes.
    const struct {
        const char* test;
        int reference;
        bool left, right;
    } cases[] = {
        {"Greater", 128, false, true}, {"Less", 128, true, false},
        {"Equal", 0x40, true, false},  {"Never", 0, false, false},
        {"Always", 255, true, true},   {"GreaterEqual", 0xC0, false, true},
    };
    for (const auto& kind : kProgramKinds) {
        for (const auto& c : cases) {
            Write("alpha.QZS", Effect(kind.vertex, kind.pixel,
                                      std::string("AlphaTest=\"") + c.test + "\" RefAlpha=\"" +
                                          std::to_string(c.reference) + "\""));
            qzShaderInstance instance(video_.get(), u"alpha.QZS", qzPropertyList());
            ASSERT_TRUE(instance.HasAllPrograms()) << kind.vertex;
            const std::vector<bool> green = DrawGreen(instance);
            // Pixels are stored row by row, 16 to a row: this is row 8, column 3, in the left
            // half; column 12 below lies in the right half.
            EXPECT_EQ(green[8 * 16 + 3], c.left) << kind.vertex << " " << c.test;
            EXPECT_EQ(green[8 * 16 + 12], c.right) << kind.vertex << " " << c.test;
        }
    }
}

TEST_F(ProgramStates, AUserClipPlaneKeepsTheSideItFaces) {
    for (const auto& kind : kProgramKinds) {
        Write("clip.QZS", Effect(kind.vertex, kind.pixel, "ClipPlane=\"Water\""));
        qzShaderInstance instance(video_.get(), u"clip.QZS", qzPropertyList());
        ASSERT_TRUE(instance.HasAllPrograms()) << kind.vertex;
        // Without a "ViewProj" the plane does not clip.
        const float plane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        // The plane keeps points where its dot product with (x, y, z, 1) is not negative, here y
        // >= 0. Its four floats make the 16 bytes.
        instance.SetBytes(instance.Declare(u"Water", kShaderVarVector4, false, true), plane, 16);
        std::vector<bool> green = DrawGreen(instance);
        // Row 15 is the bottom row, below y = 0, and would be red if the plane were applied.
        EXPECT_TRUE(green[15 * 16 + 3]) << kind.vertex;
        // A plane y = 0 in clip space keeps the upper half; a view-projection that moves
        // everything down by half the screen moves the plane down with it.
        std::array<float, 16> viewProj = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int32_t viewProjId = instance.Declare(u"ViewProj", kShaderVarMatrix, false, true);
        instance.SetMatrix(viewProjId, viewProj.data());
        green = DrawGreen(instance);
        // Sixteen rows span y from 1 down to -1, so y = 0 falls between rows 7 and 8.
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(green[static_cast<size_t>(y * 16 + 3)], y < 8) << kind.vertex << " " << y;
        }
        viewProj[7] = -0.5f;  // the translation of y, in the engine's column-vector layout
        instance.SetMatrix(viewProjId, viewProj.data());
        // Clip y is now world y - 0.5, so the plane lies at clip y = -0.5, which is (1 + 0.5) * 8
        // = 12 rows from the top. The quads themselves do not move, since the programs leave the
        // matrix unused.
        green = DrawGreen(instance);
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(green[static_cast<size_t>(y * 16 + 12)], y < 12) << kind.vertex << " " << y;
        }
    }
}

}  // namespace
