// A new device, and a device after a reset, must draw as Direct3D's documented defaults say,
// whether or not a state was ever set: GL's own start values differ (no depth test, linear
// filters, no culling). Sampler states must reach GL, and only when they change.
#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/d3d_pipeline.h"
#include "platform/d3d/d3d_texture.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/render_state_gl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

constexpr uint32_t kSize = 4;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Samples unit 0 at the vertex's coordinates.
const char* const kTexturedVertex = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 8) in vec2 coordinates;
out vec2 textureCoordinates;
void main() {
    gl_Position = vec4(position.xyz, 1.0);
    textureCoordinates = coordinates;
}
)";

const char* const kTexturedPixel = R"(#version 450 core
layout(binding = 0) uniform sampler2D unit0;
in vec2 textureCoordinates;
layout(location = 0) out vec4 pixel;
void main() {
    pixel = texture(unit0, textureCoordinates);
}
)";

class DeviceDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        direct3d_ = d3d::Direct3D::Create();
        parameters_.backBufferWidth = parameters_.backBufferHeight = kSize;
        parameters_.enableAutoDepthStencil = true;
        parameters_.autoDepthStencilFormat = d3d::kFormatD24S8;
        ASSERT_EQ(direct3d_->CreateDevice(0, parameters_, device_), d3d::kOk);
        pipeline_ = std::make_unique<d3d::Pipeline>(*device_);
        const d3d::VertexElement elements[] = {
            {0, 0, d3d::kDeclFloat3, 0, d3d::kDeclUsagePosition, 0},
            {0, 12, d3d::kDeclColour, 0, d3d::kDeclUsageColour, 0},
            {0, 16, d3d::kDeclFloat2, 0, d3d::kDeclUsageTexCoord, 0},
            {0xFF, 0, d3d::kDeclUnused, 0, 0, 0},
        };
        ASSERT_EQ(d3d::CreateVertexDeclaration(*device_, elements, declaration_), d3d::kOk);
        pipeline_->SetVertexDeclaration(declaration_.get());
    }

    // A clockwise quad over the whole target at one depth; coordinates run 0..`uEnd` left to
    // right and stay at the first texel row's centre.
    void DrawQuad(float depth, uint32_t colour, float uEnd = 1.0f) {
        const Vertex quad[4] = {{-1, 1, depth, colour, 0, 0.25f},
                                {1, 1, depth, colour, uEnd, 0.25f},
                                {1, -1, depth, colour, uEnd, 0.25f},
                                {-1, -1, depth, colour, 0, 0.25f}};
        EXPECT_EQ(pipeline_->DrawPrimitiveUP(d3d::kTriangleFan, 2, quad, sizeof(Vertex)), d3d::kOk);
    }

    void ClearAll() { device_->Clear(d3d::kClearTarget | d3d::kClearZBuffer, kBlue, 1.0f, 0); }

    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(device_->ReadBackBuffer(pixels));
        return pixels;
    }

    // The first row of the back buffer.
    std::vector<uint32_t> FirstRow() {
        std::vector<uint32_t> pixels = Pixels();
        pixels.resize(kSize);
        return pixels;
    }

    // A 2x2 texture: red, green over white, white; the sampling shaders current.
    void UseTexture() {
        ASSERT_EQ(d3d::CreateTexture(2, 2, 1, 0, d3d::kFormatA8R8G8B8, texture_), d3d::kOk);
        d3d::LockedRect locked;
        ASSERT_EQ(texture_->LockRect(0, nullptr, locked, 0), d3d::kOk);
        const uint32_t rows[2][2] = {{kRed, kGreen}, {kWhite, kWhite}};
        for (int row = 0; row < 2; ++row) {
            std::memcpy(locked.bits + row * locked.pitch, rows[row], sizeof rows[row]);
        }
        ASSERT_EQ(texture_->UnlockRect(0), d3d::kOk);
        std::string errors;
        d3d::TranslatedStage vertex{d3d::ShaderStage::kVertex, kTexturedVertex, {}, {}};
        d3d::TranslatedStage pixel{d3d::ShaderStage::kPixel, kTexturedPixel, {}, {}};
        vertexShader_ = d3d::Shader::Create(vertex, errors);
        pixelShader_ = d3d::Shader::Create(pixel, errors);
        ASSERT_TRUE(vertexShader_ && pixelShader_) << errors;
        pipeline_->SetVertexShader(vertexShader_.get());
        pipeline_->SetPixelShader(pixelShader_.get());
        pipeline_->SetTexture(0, texture_.get());
    }

    d3d::PresentParameters parameters_;
    std::unique_ptr<d3d::Direct3D> direct3d_;
    std::unique_ptr<d3d::Device> device_;
    std::unique_ptr<d3d::Pipeline> pipeline_;
    std::unique_ptr<d3d::VertexDeclaration> declaration_;
    std::unique_ptr<d3d::Texture> texture_;
    std::unique_ptr<d3d::Shader> vertexShader_;
    std::unique_ptr<d3d::Shader> pixelShader_;
};

// With depth testing on (less-or-equal) a far quad drawn after a near one stays hidden.
TEST_F(DeviceDefaults, DepthTestingIsOnFromTheStartAndAgainAfterAReset) {
    ClearAll();
    DrawQuad(0.2f, kGreen);
    DrawQuad(0.8f, kRed);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kGreen));

    // A state turned off before a reset is back at its default after it.
    pipeline_->SetRenderState(d3d::RenderState(d3d::kRsZEnable), 0);
    pipeline_->SetRenderState(d3d::kStateCullMode, 1);
    ASSERT_EQ(device_->Reset(parameters_), d3d::kOk);
    EXPECT_EQ(device_->GetRenderState(d3d::RenderState(d3d::kRsZEnable)), 1u);
    EXPECT_EQ(device_->GetRenderState(d3d::kStateCullMode), 3u);
    ClearAll();
    DrawQuad(0.2f, kGreen);
    DrawQuad(0.8f, kRed);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kGreen));
}

// Without a depth buffer the default is no depth test: the later quad wins.
TEST_F(DeviceDefaults, WithoutADepthBufferTheLaterDrawWins) {
    parameters_.enableAutoDepthStencil = false;
    ASSERT_EQ(device_->Reset(parameters_), d3d::kOk);
    EXPECT_EQ(device_->GetRenderState(d3d::RenderState(d3d::kRsZEnable)), 0u);
    device_->Clear(d3d::kClearTarget, kBlue, 1.0f, 0);
    DrawQuad(0.2f, kGreen);
    DrawQuad(0.8f, kRed);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kRed));
}

// Four pixels read u = 0.25, 0.75, 1.25, 1.75 of a red-green row: the address mode decides
// what lies past the texture's edge.
TEST_F(DeviceDefaults, AddressModesDecideWhatLiesPastTheEdge) {
    UseTexture();
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> row;
    };
    const Case cases[] = {
        {1, {kRed, kGreen, kRed, kGreen}},    // wrap
        {2, {kRed, kGreen, kGreen, kRed}},    // mirror
        {3, {kRed, kGreen, kGreen, kGreen}},  // clamp
        {4, {kRed, kGreen, kBlue, kBlue}},    // border, in the border colour
        {99, {kRed, kGreen, kBlue, kBlue}},   // no such mode: the last one stays
    };
    pipeline_->SetSamplerState(0, 4, kBlue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pipeline_->SetSamplerState(0, 1, c.mode);
        ClearAll();
        DrawQuad(0.5f, kWhite, 2.0f);
        EXPECT_EQ(FirstRow(), c.row);
    }
}

// Point filtering is the default, linear filtering blends, and a reset brings point back.
// A value set twice reaches GL once.
TEST_F(DeviceDefaults, FiltersStartAsPointAndReturnToItAfterAReset) {
    UseTexture();
    const std::vector<uint32_t> point = {kRed, kRed, kGreen, kGreen};
    ClearAll();
    DrawQuad(0.5f, kWhite);
    EXPECT_EQ(FirstRow(), point);
    EXPECT_EQ(pipeline_->GetSamplerState(0, 5), 1u);

    pipeline_->SetSamplerState(0, 5, 2);
    const uint64_t calls = pipeline_->SamplerParameterCalls();
    pipeline_->SetSamplerState(0, 5, 2);
    pipeline_->SetSamplerState(0, 6, 2);
    EXPECT_EQ(pipeline_->SamplerParameterCalls(), calls + 1);  // the minification filter alone
    ClearAll();
    DrawQuad(0.5f, kWhite);
    const std::vector<uint32_t> linear = FirstRow();
    // The second pixel lies a quarter of the way from the red texel to the green one.
    EXPECT_NE(linear, point);
    EXPECT_GT((linear[1] >> 16) & 0xFF, (linear[1] >> 8) & 0xFF);
    EXPECT_GT((linear[1] >> 8) & 0xFF, 0u);

    ASSERT_EQ(device_->Reset(parameters_), d3d::kOk);
    EXPECT_EQ(pipeline_->GetSamplerState(0, 5), 1u);
    ClearAll();
    DrawQuad(0.5f, kWhite);
    EXPECT_EQ(FirstRow(), point);
}

TEST_F(DeviceDefaults, VertexSamplerNumbersReachTheirUnitsAndOthersAreRefused) {
    EXPECT_EQ(pipeline_->SetSamplerState(257, 1, 3), d3d::kOk);
    EXPECT_EQ(pipeline_->GetSamplerState(16, 1), 3u);
    EXPECT_EQ(pipeline_->SetSamplerState(261, 1, 3), d3d::kInvalidCall);
    EXPECT_EQ(pipeline_->SetSamplerState(0, d3d::kSamplerStateCount, 3), d3d::kInvalidCall);
}

// A clear opens the write masks and closes them again as the states say; GL is told only
// what changed, so the clear's own mask changes must be counted too, or a mask closed by a
// state would stay open after the clear.
TEST_F(DeviceDefaults, WriteMasksClosedByStatesStayClosedAfterAClear) {
    const auto colourWrites = d3d::RenderState(d3d::kRsColorWriteEnable);
    const auto depthWrites = d3d::RenderState(d3d::kRsZWriteEnable);

    pipeline_->SetRenderState(colourWrites, 0);
    ClearAll();
    DrawQuad(0.5f, kGreen);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kBlue)) << "colour writes closed";
    pipeline_->SetRenderState(colourWrites, 15);
    DrawQuad(0.5f, kGreen);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kGreen)) << "and open again";

    // The near quad leaves the cleared depth as it was, so the far one still passes.
    pipeline_->SetRenderState(depthWrites, 0);
    ClearAll();
    DrawQuad(0.2f, kGreen);
    DrawQuad(0.8f, kRed);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kRed)) << "depth writes closed";
    pipeline_->SetRenderState(depthWrites, 1);
    ClearAll();
    DrawQuad(0.2f, kGreen);
    DrawQuad(0.8f, kRed);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(kSize * kSize, kGreen)) << "and open again";
}

}  // namespace
