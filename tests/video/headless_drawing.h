// Drawing on the headless device in tests: an 8 x 8 device, a position-and-colour vertex format,
// a shader instance of one fragment, and a fan over a clip-space rectangle. Skips where headless
// GL is not available.
#pragma once

#include "app/window.h"
#include "platform/d3d/direct3d.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class OneFragmentShader : public qzShaderInstanceBase {
public:
    int32_t FindStyleIndex(uint32_t) override { return 0; }
    int32_t CurrentStyleIndex() const override { return 0; }
    void BeginTechnique(int32_t, int32_t) override {}
    int32_t GetFragmentCount(int32_t, int32_t) override { return 1; }
    void ApplyFragment(int32_t, int32_t, int32_t) override {}
};

template <typename Video = qzD3D9Video>
class HeadlessDrawing : public ::testing::Test {
protected:
    static constexpr int kSize = 8;

    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };

    void SetUp() override {
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        static const qzVertexElement kPositionColour[] = {
            {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
            {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
        };
        window_ = qzWindow::CreateHeadless({0, 0, kSize, kSize}, false);
        video.SetVideoMode(window_.get(), {kSize, kSize}, 1);
        ASSERT_NE(video.Pipeline(), nullptr);
        format.reset(video.CreateVertexFormat(kPositionColour, 2));
        vertices.reset(video.CreateVertexBuffer(sizeof(Vertex), 4, false, true));
    }

    // A fan over the clip-space rectangle x0..x1, y0..y1 (y up) in one colour.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFFu) {
        auto* v = static_cast<Vertex*>(vertices->Lock({0, 4}, 0));
        v[0] = {x0, y1, 0.5f, colour};
        v[1] = {x1, y1, 0.5f, colour};
        v[2] = {x1, y0, 0.5f, colour};
        v[3] = {x0, y0, 0.5f, colour};
        vertices->Unlock();
        video.SetVertexFormat(format.get());
        video.SetStreamSource(0, vertices.get());
        video.SetShader(&shader, 0, 0);
        video.Draw({0, 4}, kPrimitiveTriangleFan);
    }

    std::unique_ptr<qzWindow> window_;
    Video video;
    OneFragmentShader shader;
    std::unique_ptr<qzVertexFormat> format;
    std::unique_ptr<qzVertexBuffer> vertices;
};
