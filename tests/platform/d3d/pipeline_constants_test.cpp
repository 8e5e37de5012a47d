// Shader constants set between draws: each draw reads the values set before it, in either stage,
// including registers set while a program that does not read them drew.
#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/d3d_pipeline.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/hlsl_translator.h"
#include "platform/d3d/shader_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// Draws one-pixel squares into a 4x4 target and reads it back, so that the colour of a pixel tells
// which constant values its draw used. The fixture builds a device, a pipeline and three shaders:
// c0 of the vertex stage places the square, and c0 or c3 of the pixel stage colours it, depending
// on the program bound. A test sets constants and draws in turn, giving each draw its own pixel,
// and compares pixels only after the last draw. Without headless GL the tests are skipped.
constexpr uint32_t kSize = 4;

// A unit square at the origin, placed by c0: xy scale, zw offset, in clip space.
const char* const kPlacedVertex = R"(
float4 Place : register(c0);
float4 main(float4 pos : POSITION) : POSITION {
    return float4(pos.xy * Place.xy + Place.zw, 0.5, 1);
})";

const char* const kColourC0 = R"(
float4 Colour : register(c0);
float4 main() : COLOR { return Colour; })";

// Reads c3 and not c0, so a value sent to c0 alone cannot give this program its colour.
const char* const kColourC3 = R"(
float4 Colour : register(c3);
float4 main() : COLOR { return Colour; })";

class PipelineConstants : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        direct3d_ = d3d::Direct3D::Create();
        d3d::PresentParameters parameters;
        parameters.backBufferWidth = parameters.backBufferHeight = kSize;
        ASSERT_EQ(direct3d_->CreateDevice(0, parameters, device_), d3d::kOk);
        pipeline_ = std::make_unique<d3d::Pipeline>(*device_);
        const d3d::VertexElement elements[] = {
            {0, 0, d3d::kDeclFloat3, 0, d3d::kDeclUsagePosition, 0},
            {0xFF, 0, d3d::kDeclUnused, 0, 0, 0},
        };
        ASSERT_EQ(d3d::CreateVertexDeclaration(*device_, elements, declaration_), d3d::kOk);
        // Four corners of three floats, 48 bytes read with a stride of 12, ordered as a fan: two
        // triangles make the square. It spans y from 0 down to -1, so its origin is the top left
        // corner.
        const float square[12] = {0, 0, 0, 1, 0, 0, 1, -1, 0, 0, -1, 0};
        ASSERT_EQ(
            d3d::CreateVertexBuffer(*device_, sizeof square, 0, 0, d3d::kPoolManaged, square_),
            d3d::kOk);
        void* data = nullptr;
        ASSERT_EQ(square_->Lock(0, 0, &data, 0), d3d::kOk);
        std::memcpy(data, square, sizeof square);
        square_->Unlock();
        vertex_ = Compile(d3d::ShaderStage::kVertex, kPlacedVertex);
        colourC0_ = Compile(d3d::ShaderStage::kPixel, kColourC0);
        colourC3_ = Compile(d3d::ShaderStage::kPixel, kColourC3);
        ASSERT_TRUE(vertex_ && colourC0_ && colourC3_);
        pipeline_->SetVertexDeclaration(declaration_.get());
        pipeline_->SetStreamSource(0, square_.get(), 0, 12);
        pipeline_->SetVertexShader(vertex_.get());
        // The tests do not clear again, so a pixel that no draw covers stays opaque black.
        device_->Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    }
    // Runs after a skipped or failed SetUp too, when there may be no pipeline. The pipeline was
    // given raw pointers to the shaders, buffer and declaration, which are declared after it and
    // so destroyed before it; they are unbound while they still exist.
    void TearDown() override {
        if (pipeline_) {
            pipeline_->Unbind();
        }
    }

    // Uses EXPECT because ASSERT cannot return from a function that has a result. A null shader
    // goes back to SetUp, whose assertion on all three stops the test.
    std::unique_ptr<d3d::Shader> Compile(d3d::ShaderStage stage, const char* source) {
        d3d::TranslateRequest request;
        request.stage = stage;
        request.source = source;
        request.sourceName = "test";
        request.target = stage == d3d::ShaderStage::kVertex ? "vs_2_0" : "ps_2_0";
        request.include = [](const std::string&, std::string&) { return false; };
        d3d::TranslatedStage translated;
        std::string errors;
        EXPECT_TRUE(d3d::TranslateHlsl(request, translated, errors)) << errors;
        std::unique_ptr<d3d::Shader> shader = d3d::Shader::Create(translated, errors);
        EXPECT_TRUE(shader) << errors;
        return shader;
    }

    // Covers pixel (x, y) of the target alone.
    void Place(uint32_t x, uint32_t y) {
        const float step = 2.0f / kSize;
        // Clip space is 2 wide, so a pixel is 2 / 4 = 0.5. Pixel (1, 0) gives {0.5, 0.5, -0.5, 1}:
        // x from -0.5 to 0, y from 1 down to 0.5. Rows count downwards while clip y points up,
        // hence the minus.
        const float place[4] = {step, step, -1 + x * step, 1 - y * step};
        ASSERT_EQ(pipeline_->SetVertexShaderConstantF(0, place, 1), d3d::kOk);
    }
    void Draw() { EXPECT_EQ(pipeline_->DrawPrimitive(d3d::kTriangleFan, 0, 2), d3d::kOk); }
    // Takes red from bits 16 to 23, then green and blue: 0xFF00FF00 gives {0, 1, 0, 1}. The top
    // byte is ignored and alpha is always 1.
    static std::array<float, 4> Rgb(uint32_t colour) {
        return {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                (colour & 0xFF) / 255.0f, 1.0f};
    }
    uint32_t Pixel(uint32_t x, uint32_t y) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(device_->ReadBackBuffer(pixels));
        // A read-back of the wrong size gives 0, which matches none of the expected colours, as
        // they all have 0xFF on top. Rows follow each other from the top: (3, 1) is element 7.
        return pixels.size() == kSize * kSize ? pixels[y * kSize + x] : 0;
    }

    std::unique_ptr<d3d::Direct3D> direct3d_;
    std::unique_ptr<d3d::Device> device_;
    std::unique_ptr<d3d::Pipeline> pipeline_;
    std::unique_ptr<d3d::VertexDeclaration> declaration_;
    std::unique_ptr<d3d::VertexBuffer> square_;
    std::unique_ptr<d3d::Shader> vertex_;
    std::unique_ptr<d3d::Shader> colourC0_;
    std::unique_ptr<d3d::Shader> colourC3_;
};

TEST_F(PipelineConstants, EachDrawReadsTheValuesSetBeforeIt) {
    pipeline_->SetPixelShader(colourC0_.get());
    // Both stages change between the draws; the third changes only its place, and a value set
    // again unchanged must not stand for a change either.
    const struct {
        uint32_t x, y, colour;
    } draws[] = {
        {0, 0, 0xFFFF0000u}, {1, 0, 0xFF00FF00u}, {2, 0, 0xFF00FF00u}, {3, 1, 0xFF0000FFu}};
    for (const auto& draw : draws) {
        Place(draw.x, draw.y);
        ASSERT_EQ(pipeline_->SetPixelShaderConstantF(0, Rgb(draw.colour).data(), 1), d3d::kOk);
        Draw();
    }
    for (const auto& draw : draws) {
        EXPECT_EQ(Pixel(draw.x, draw.y), draw.colour) << draw.x << "," << draw.y;
    }
    EXPECT_EQ(Pixel(0, 1), 0xFF000000u);
}

TEST_F(PipelineConstants, ARegisterSetWhileAnotherProgramDrawsReachesTheProgramReadingIt) {
    pipeline_->SetPixelShader(colourC0_.get());
    pipeline_->SetPixelShaderConstantF(0, Rgb(0xFFFF0000u).data(), 1);
    Place(0, 0);
    Draw();
    // c3 lies past the registers the first program reads.
    pipeline_->SetPixelShaderConstantF(3, Rgb(0xFF00FF00u).data(), 1);
    Place(1, 0);
    Draw();
    // c3 is not set again after the switch, so the program must get the value stored before the
    // second draw. c0 still holds red, so green here can come only from c3.
    pipeline_->SetPixelShader(colourC3_.get());
    Place(2, 0);
    Draw();
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(2, 0), 0xFF00FF00u);
}

}  // namespace
