// Depth textures: 2D textures of the depth formats, drawn into as the depth-stencil and then
// sampled, where they read their depth as grey.
#include "foundation/property_list.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <cstdlib>

namespace {

// Writes one pass-through vertex shader and two effects into the temp folder, then lets the tests
// draw rectangles with them: write.QZS lays down depth, show.QZS paints a texture. Every rectangle
// goes through the same four-vertex buffer, so DrawRect fills it, binds the state and draws in one
// call.
class DepthTextures : public DeviceInTempFolder {
protected:
    struct Vertex {
        float x, y, z;
        float u, v;
    };

    void SetUp() override {
        DeviceInTempFolder::SetUp();
        // A skip ends only the function that asked for it, so after a skip in the base this one
        // must stop too, before it uses video_.
        if (IsSkipped()) {
            return;
        }
        // The position is passed on with w = 1, so DrawRect's x, y and z are clip-space values and
        // z is the depth that gets stored.
        Write("quad.vsh", R"(
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VS_OUT o;
    o.pos = float4(pos.xyz, 1);
    o.uv = uv;
    return o;
}
)");
        Write("white.psh", "float4 main() : COLOR { return float4(1, 1, 1, 1); }");
        Write("show.psh", R"(
sampler2D DepthTex;
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(DepthTex, uv); }
)");
        // Depth is both tested and written here; show.QZS does neither, so its rectangle covers
        // the target whatever depth lies there.
        Write("write.QZS", Effect("white.psh", R"(ZWrite="1" ZTest="LessEqual")"));
        Write("show.QZS", Effect("show.psh", R"(ZWrite="0" ZTest="Always")"));
        static const qzVertexElement kElements[] = {
            {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
            {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
        };
        format_.reset(video_->CreateVertexFormat(kElements, 2));
        buffer_.reset(video_->CreateVertexBuffer(sizeof(Vertex), 4, true, true));
    }
    void TearDown() override {
        buffer_.reset();
        format_.reset();
        DeviceInTempFolder::TearDown();
    }
    static void Write(const char* name, const std::string& text) { std::ofstream(name) << text; }
    static std::string Effect(const char* pixel, const char* states) {
        return std::string(R"(<E><Style Name="Default"><Technique><Pass><Fragment )"
                           R"(VShader="quad.vsh" PShader=")") +
               pixel + "\" Culling=\"None\" " + states + "/></Pass></Technique></Style></E>";
    }

    // A clip-space rectangle (y up) at depth z, texture coordinates 0..1 across the screen.
    void DrawRect(qzShaderInstance& shader, float x0, float y0, float x1, float y1, float z) {
        // Clip y runs up but v runs down, so y is flipped: corner (-1, 1) gets uv (0, 0) and (1,
        // -1) gets (1, 1). z is left at 0 and filled in below.
        auto uv = [](float x, float y) { return Vertex{x, y, 0, (x + 1) / 2, (1 - y) / 2}; };
        auto* v = static_cast<Vertex*>(buffer_->Lock({0, 4}, 1));
        // The corners go round the edge, as the fan needs: it makes triangles 0-1-2 and 0-2-3, and
        // a zigzag order would leave a gap.
        v[0] = uv(x0, y1);
        v[1] = uv(x1, y1);
        v[2] = uv(x1, y0);
        v[3] = uv(x0, y0);
        for (int i = 0; i < 4; ++i) {
            v[i].z = z;
        }
        buffer_->Unlock();
        video_->SetVertexFormat(format_.get());
        video_->SetStreamSource(0, buffer_.get());
        video_->SetShader(&shader, 0, 0);
        video_->Draw({0, 4}, kPrimitiveTriangleFan);
    }

    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> buffer_;
};

TEST_F(DepthTextures, DepthDrawnIntoATextureIsSampledBack) {
    qzShaderInstance write(video_.get(), u"write.QZS", qzPropertyList());
    qzShaderInstance show(video_.get(), u"show.QZS", qzPropertyList());
    ASSERT_TRUE(write.HasAllPrograms());
    ASSERT_TRUE(show.HasAllPrograms());
    for (uint32_t code : {kTextureD24S8, kTextureD16, kTextureD32}) {
        qzTextureDesc desc{code, kTextureKind2D, 16, 16, 16, 16, 1};
        desc.renderTarget = 1;
        std::unique_ptr<qzTexture> depth(video_->CreateTexture(desc, 0));
        ASSERT_NE(depth, nullptr) << code;
        // Depth is drawn, never locked.
        EXPECT_EQ(depth->Lock({0, 0, 16, 16}, 0).bits, nullptr) << code;

        video_->BeginScene();
        video_->SetDepthStencil(depth.get(), 0);
        EXPECT_EQ(video_->GetDepthStencil(), depth.get());
        // The texture is already the depth-stencil, so this clear fills it with 1.0, the value
        // that remains where neither rectangle is drawn.
        video_->Clear(kClearColour | kClearDepth, {0, 0, 0, 1}, 1.0f, 0);
        // The left half at 0.25, then the top half at 0.75, which the left half keeps in front.
        DrawRect(write, -1, -1, 0, 1, 0.25f);
        DrawRect(write, -1, 0, 1, 1, 0.75f);
        // Unbound before it is sampled: a texture is never read while drawn into.
        video_->SetDepthStencil(nullptr, 0);
        show.SetPointer(show.Declare(u"DepthTex", kShaderVarObject, false, false), depth.get());
        DrawRect(show, -1, -1, 1, 1, 0.5f);
        video_->EndScene();
        // show outlives this pass's depth texture, which is destroyed at the end of the loop body,
        // so the pointer is taken out first.
        show.SetPointer(show.Declare(u"DepthTex", kShaderVarObject, false, false), nullptr);

        std::vector<uint32_t> pixels;
        ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        // Expected greys are depth times 255: 0.25 gives 63.75, so 64; 0.75 gives 191.25, so 191;
        // the undrawn lower right keeps 1.0, so 255. (3, 3) lies under both rectangles and stays
        // 64 because 0.75 fails LessEqual against 0.25.
        const struct {
            int x, y;
            int grey;
        } probes[] = {{3, 3, 64}, {3, 12, 64}, {12, 3, 191}, {12, 12, 255}};
        for (const auto& p : probes) {
            const uint32_t pixel = pixels[static_cast<size_t>(p.y * 16 + p.x)];
            const int red = static_cast<int>((pixel >> 16) & 0xFF);
            EXPECT_LE(std::abs(red - p.grey), 1) << code << " at " << p.x << "," << p.y;
            EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << code;  // grey
        }
    }
}

TEST_F(DepthTextures, ATextureDestroyedWhileBoundLeavesTheStack) {
    qzTextureDesc desc{kTextureD24S8, kTextureKind2D, 16, 16, 16, 16, 1};
    desc.renderTarget = 1;
    std::unique_ptr<qzTexture> depth(video_->CreateTexture(desc, 0));
    ASSERT_NE(depth, nullptr);
    video_->PushDepthStencil(depth.get(), 0);
    // The entry stays on the stack; destroying the texture only clears the entry's pointer, so no
    // dangling one is left behind.
    depth.reset();
    EXPECT_EQ(video_->GetDepthStencil(), nullptr);
    EXPECT_EQ(video_->depthStencilStack.back().texture, nullptr);
    // The device's own depth-stencil takes the drawing again.
    qzShaderInstance write(video_.get(), u"write.QZS", qzPropertyList());
    video_->BeginScene();
    // Clearing to 0.5 puts the limit between the two rectangles: 0.75 fails LessEqual and 0.25
    // passes. With no depth-stencil bound the left one would show white too.
    video_->Clear(kClearColour | kClearDepth, {0, 0, 0, 1}, 0.5f, 0);
    DrawRect(write, -1, -1, 0, 1, 0.75f);  // behind: hidden
    DrawRect(write, 0, -1, 1, 1, 0.25f);   // in front: white
    video_->EndScene();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    EXPECT_EQ(pixels[8 * 16 + 3], 0xFF000000u);
    EXPECT_EQ(pixels[8 * 16 + 12], 0xFFFFFFFFu);
}

}  // namespace
