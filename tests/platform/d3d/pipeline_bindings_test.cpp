// The pipeline binds only what changed since its last draw. These cases change GL's state
// without a pipeline call (clears, read-backs and uploads of the layer; unbinding; deleting a
// bound object, which GL unbinds and whose name a driver may hand out again) and check that
// the next draw still uses what it was given.
#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/d3d_pipeline.h"
#include "platform/d3d/d3d_texture.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/shader_program.h"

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

struct Vertex {
    float x, y, z;
    uint32_t colour;
};

class PipelineBindings : public ::testing::Test {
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
    }

    std::unique_ptr<d3d::VertexDeclaration> Declaration() {
        const d3d::VertexElement elements[] = {
            {0, 0, d3d::kDeclFloat3, 0, d3d::kDeclUsagePosition, 0},
            {0, 12, d3d::kDeclColour, 0, d3d::kDeclUsageColour, 0},
            {0xFF, 0, d3d::kDeclUnused, 0, 0, 0},
        };
        std::unique_ptr<d3d::VertexDeclaration> declaration;
        EXPECT_EQ(d3d::CreateVertexDeclaration(*device_, elements, declaration), d3d::kOk);
        return declaration;
    }

    // A fan over the whole target in one colour.
    std::unique_ptr<d3d::VertexBuffer> FullScreen(uint32_t colour) {
        const Vertex quad[4] = {{-1, 1, 0.5f, colour},
                                {1, 1, 0.5f, colour},
                                {1, -1, 0.5f, colour},
                                {-1, -1, 0.5f, colour}};
        std::unique_ptr<d3d::VertexBuffer> buffer;
        EXPECT_EQ(d3d::CreateVertexBuffer(*device_, sizeof quad, 0, 0, d3d::kPoolManaged, buffer),
                  d3d::kOk);
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), d3d::kOk);
        std::memcpy(data, quad, sizeof quad);
        buffer->Unlock();
        return buffer;
    }

    void Draw(d3d::VertexDeclaration* declaration, d3d::VertexBuffer* buffer) {
        pipeline_->SetVertexDeclaration(declaration);
        pipeline_->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        EXPECT_EQ(pipeline_->DrawPrimitive(d3d::kTriangleFan, 0, 2), d3d::kOk);
    }

    // The colour of the whole back buffer, or 0 when it is not one colour.
    uint32_t Colour() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(device_->ReadBackBuffer(pixels));
        for (uint32_t pixel : pixels) {
            if (pixel != pixels[0]) {
                return 0;
            }
        }
        return pixels.empty() ? 0 : pixels[0];
    }

    void Clear() { device_->Clear(d3d::kClearTarget, kBlue, 1.0f, 0); }

    std::unique_ptr<d3d::Direct3D> direct3d_;
    std::unique_ptr<d3d::Device> device_;
    std::unique_ptr<d3d::Pipeline> pipeline_;
};

// Between the draws the layer itself touches GL (a clear, a read-back, a texture upload);
// none of that may cost the draw its bindings.
TEST_F(PipelineBindings, ARepeatedDrawBindsNothingAndAChangedOneOnlyWhatChanged) {
    auto declaration = Declaration();
    auto red = FullScreen(kRed);
    auto green = FullScreen(kGreen);
    std::unique_ptr<d3d::Texture> texture;
    ASSERT_EQ(d3d::CreateTexture(2, 2, 1, 0, d3d::kFormatA8R8G8B8, texture), d3d::kOk);
    Draw(declaration.get(), red.get());
    const uint64_t first = pipeline_->BindingCalls();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(Colour(), kRed);
    Clear();
    d3d::LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, nullptr, locked, 0), d3d::kOk);
    std::memset(locked.bits, 0x80, 4);
    ASSERT_EQ(texture->UnlockRect(0), d3d::kOk);
    Draw(declaration.get(), red.get());
    EXPECT_EQ(pipeline_->BindingCalls(), first);
    EXPECT_EQ(Colour(), kRed);
    Clear();
    Draw(declaration.get(), green.get());
    EXPECT_EQ(pipeline_->BindingCalls(), first + 1);  // stream 0 alone
    EXPECT_EQ(Colour(), kGreen);
}

TEST_F(PipelineBindings, DrawsAfterUnbindAndAfterDeletionsBindAgain) {
    auto declaration = Declaration();
    auto green = FullScreen(kGreen);
    Draw(declaration.get(), green.get());
    // Unbinding leaves GL without a vertex array: the same bindings must be issued again.
    pipeline_->Unbind();
    Clear();
    Draw(declaration.get(), green.get());
    EXPECT_EQ(Colour(), kGreen);

    // A texture deleted while bound leaves its unit empty inside GL.
    std::unique_ptr<d3d::Texture> texture;
    ASSERT_EQ(d3d::CreateTexture(2, 2, 1, 0, d3d::kFormatA8R8G8B8, texture), d3d::kOk);
    pipeline_->SetTexture(0, texture.get());
    Draw(declaration.get(), green.get());
    pipeline_->SetTexture(0, nullptr);
    texture.reset();
    std::unique_ptr<d3d::Texture> again;
    ASSERT_EQ(d3d::CreateTexture(2, 2, 1, 0, d3d::kFormatA8R8G8B8, again), d3d::kOk);
    pipeline_->SetTexture(0, again.get());
    const uint64_t before = pipeline_->BindingCalls();
    Draw(declaration.get(), green.get());
    // Everything the draw uses is bound again, the new texture among it.
    EXPECT_GE(pipeline_->BindingCalls(), before + 4);

    // A buffer deleted while attached to the bound vertex array leaves the stream empty.
    auto red = FullScreen(kRed);
    Draw(declaration.get(), red.get());
    pipeline_->SetStreamSource(0, nullptr, 0, 0);
    red.reset();
    Clear();
    Draw(declaration.get(), green.get());
    EXPECT_EQ(Colour(), kGreen);
}

// A draw with no set since the last one binds nothing, but a deletion or a device reset in
// between still reaches it: GL's bindings or the samplers may have changed behind it. Plain and
// indexed draws each take that short way.
TEST_F(PipelineBindings, DrawsWithoutSetsStillSeeDeletionsAndResets) {
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        pipeline_ = std::make_unique<d3d::Pipeline>(*device_);
        auto declaration = Declaration();
        auto green = FullScreen(kGreen);
        std::unique_ptr<d3d::IndexBuffer> indices;
        ASSERT_EQ(d3d::CreateIndexBuffer(*device_, 12, 0, d3d::kFormatIndex16, d3d::kPoolManaged,
                                         indices),
                  d3d::kOk);
        void* data = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), d3d::kOk);
        const uint16_t fan[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(data, fan, sizeof fan);
        indices->Unlock();
        auto again = [&] {
            EXPECT_EQ(indexed ? pipeline_->DrawIndexedPrimitive(d3d::kTriangleList, 0, 0, 4, 0, 2)
                              : pipeline_->DrawPrimitive(d3d::kTriangleFan, 0, 2),
                      d3d::kOk);
        };
        pipeline_->SetIndices(indices.get());
        pipeline_->SetVertexDeclaration(declaration.get());
        pipeline_->SetStreamSource(0, green.get(), 0, sizeof(Vertex));
        again();
        const uint64_t bound = pipeline_->BindingCalls();
        Clear();
        again();
        EXPECT_EQ(pipeline_->BindingCalls(), bound);
        EXPECT_EQ(Colour(), kGreen);

        FullScreen(kRed).reset();  // some other buffer goes
        Clear();
        again();
        EXPECT_GT(pipeline_->BindingCalls(), bound);
        EXPECT_EQ(Colour(), kGreen);

        constexpr uint32_t kMagFilter = 5, kLinear = 2;
        pipeline_->SetSamplerState(0, kMagFilter, kLinear);
        d3d::PresentParameters parameters;
        parameters.backBufferWidth = parameters.backBufferHeight = kSize;
        ASSERT_EQ(device_->Reset(parameters), d3d::kOk);
        const uint64_t samplerCalls = pipeline_->SamplerParameterCalls();
        Clear();
        again();
        // The reset's defaults go to the samplers at the draw: the filter set before goes back.
        EXPECT_GT(pipeline_->SamplerParameterCalls(), samplerCalls);
        EXPECT_EQ(Colour(), kGreen);
        // Past the end of the index buffer nothing is drawn, on the short way too.
        if (indexed) {
            Clear();
            EXPECT_EQ(pipeline_->DrawIndexedPrimitive(d3d::kTriangleList, 0, 0, 4, 3, 2),
                      d3d::kInvalidCall);
            EXPECT_EQ(Colour(), kBlue);
        }
    }
}

// Programs compile when a pair first draws, so a text the driver refuses shows there: the draw
// leaves the target alone and the pair says once, on the error stream, that it did not link.
TEST_F(PipelineBindings, APairTheDriverRefusesDrawsNothingAndSaysSoOnce) {
    d3d::TranslatedStage broken;
    broken.glsl = "#version 450\nthis is not a program;\n";
    auto vertex = d3d::Shader::CreateDeferred(broken, {}, {});
    broken.stage = d3d::ShaderStage::kPixel;
    auto pixel = d3d::Shader::CreateDeferred(broken, {}, {});
    ASSERT_TRUE(vertex && pixel);
    auto declaration = Declaration();
    auto green = FullScreen(kGreen);
    Clear();
    pipeline_->SetVertexShader(vertex.get());
    pipeline_->SetPixelShader(pixel.get());
    ::testing::internal::CaptureStderr();
    for (int draw = 0; draw < 3; ++draw) {
        pipeline_->SetVertexDeclaration(declaration.get());
        pipeline_->SetStreamSource(0, green.get(), 0, sizeof(Vertex));
        pipeline_->DrawPrimitive(d3d::kTriangleFan, 0, 2);
    }
    // Nor does a draw with nothing set since.
    EXPECT_EQ(pipeline_->DrawPrimitive(d3d::kTriangleFan, 0, 2), d3d::kInvalidCall);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Colour(), kBlue);
    const std::string line = "a vertex and pixel program pair did not link";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
    pipeline_->SetVertexShader(nullptr);
    pipeline_->SetPixelShader(nullptr);
}

}  // namespace
