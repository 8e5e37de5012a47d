// Packed 10-10-10 vertex inputs: whatever their top two bits hold, UDEC3 and DEC3N reach vertex
// programs with a fourth component of 1, through HLSL programs and fixed-function ones alike.
#include "foundation/property_list.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <fstream>

namespace {

class PackedVertices : public DeviceInTempFolder {
protected:
    void SetUp() override {
        DeviceInTempFolder::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The position goes out as it came in, fourth component included.
        Write("packed.vsh", R"(
struct VS_OUT { float4 pos : POSITION; float4 colour : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 colour : COLOR0) {
    VS_OUT o;
    o.pos = pos;
    o.colour = colour;
    return o;
}
)");
        Write("packed.psh", "float4 main(float4 colour : COLOR0) : COLOR { return colour; }");
        Write("packed.QZLS", "<Root/>");
        Write("diffuse.QZLS", R"(<Root><Stage ColorOp="SelectArg1" ColorArg1="Diffuse"
                                  AlphaOp="SelectArg1" AlphaArg1="Diffuse"/></Root>)");
    }
    static void Write(const char* name, const std::string& text) { std::ofstream(name) << text; }

    static uint32_t Pack(int32_t x, int32_t y, int32_t z, uint32_t top) {
        return (static_cast<uint32_t>(x) & 0x3FF) | (static_cast<uint32_t>(y) & 0x3FF) << 10 |
               (static_cast<uint32_t>(z) & 0x3FF) << 20 | top << 30;
    }

    // A green quad from clip-space (0, 0) to (1, 1) whose positions have the given type, drawn
    // over red; answers which pixels are green.
    std::vector<bool> DrawQuad(uint8_t type, uint32_t topBits, const char* vertex,
                               const char* pixel) {
        const qzVertexElement elements[] = {
            {0, 0, type, 0, kDeclUsagePosition, 0},
            {0, 4, kDeclColour, 0, kDeclUsageColour, 0},
        };
        std::unique_ptr<qzVertexFormat> format(video_->CreateVertexFormat(elements, 2));
        std::unique_ptr<qzVertexBuffer> buffer(video_->CreateVertexBuffer(8, 4, false, true));
        const int32_t one = type == kDeclUDec3 ? 1 : 511;  // 1.0 in each type
        const int32_t corners[4][2] = {{0, one}, {one, one}, {one, 0}, {0, 0}};
        auto* v = static_cast<uint32_t*>(buffer->Lock({0, 4}, 0));
        for (int i = 0; i < 4; ++i) {
            v[i * 2] = Pack(corners[i][0], corners[i][1], 0, topBits);
            v[i * 2 + 1] = 0xFF00FF00u;
        }
        buffer->Unlock();
        std::ofstream("packed.QZS")
            << std::string(R"(<E><Style Name="Default"><Technique><Pass><Fragment VShader=")") +
                   vertex + "\" PShader=\"" + pixel +
                   "\" ZTest=\"Always\" Culling=\"None\"/></Pass></Technique></Style></E>";
        qzShaderInstance instance(video_.get(), u"packed.QZS", qzPropertyList());
        EXPECT_TRUE(instance.HasAllPrograms()) << vertex;
        video_->BeginScene();
        video_->Clear(kClearColour, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        video_->SetVertexFormat(format.get());
        video_->SetStreamSource(0, buffer.get());
        video_->SetShader(&instance, 0, 0);
        video_->Draw({0, 4}, kPrimitiveTriangleFan);
        video_->SetStreamSource(0, nullptr);
        video_->SetVertexFormat(nullptr);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        std::vector<bool> green;
        for (uint32_t p : pixels) {
            green.push_back((p & 0xFFFFFF) == 0x00FF00u);
        }
        return green;
    }
};

TEST_F(PackedVertices, TheFourthComponentIsOneWhateverTheTopBitsHold) {
    // The quad covers the top-right quarter of the 16 x 16 back buffer.
    std::vector<bool> expected(16 * 16);
    for (int i = 0; i < 16 * 16; ++i) {
        expected[static_cast<size_t>(i)] = i % 16 >= 8 && i / 16 < 8;
    }
    const struct {
        const char* vertex;
        const char* pixel;
    } programs[] = {{"packed.vsh", "packed.psh"}, {"packed.QZLS", "diffuse.QZLS"}};
    for (const auto& program : programs) {
        for (uint8_t type : {kDeclUDec3, kDeclDec3N}) {
            // DEC3N reads top bits 2 and 3 as -1: a quad behind the eye, were they used.
            for (uint32_t top = 0; top < 4; ++top) {
                EXPECT_EQ(DrawQuad(type, top, program.vertex, program.pixel), expected)
                    << program.vertex << " type " << int{type} << " top bits " << top;
            }
        }
    }
}

}  // namespace
