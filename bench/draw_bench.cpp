// A frame of 1,000 small draws through the video device, against a minimal GL loop making the
// same draws in the same run: each frame clears colour, depth and stencil of a 256 x 256 target,
// draws 1,000 quads of 4 x 4 pixels (eight vertex buffers of 125 quads, taken in turn, as a
// renderer sorted by mesh draws them) and waits for the frame to finish. Headless: llvmpipe on
// the build machines. The baseline binds its vertex array and program once and issues per draw
// only the draw, plus the vertex buffer when it changes.
#include "app/window.h"
#include "bench/gl_baseline.h"
#include "bench/ratio.h"
#include "platform/d3d/direct3d.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256;
constexpr int kBuffers = 8;
constexpr int kQuadsPerBuffer = 125;
constexpr int kQuad = 4;  // pixels

struct Vertex {
    float x, y, z;
    uint32_t colour;
};

// The quads of one buffer, four vertices each (a fan, clockwise on screen as the device draws
// front faces), laid over the target in rows.
std::vector<Vertex> QuadsOfBuffer(int buffer) {
    std::vector<Vertex> vertices;
    const float step = 2.0f * kQuad / kSize;
    for (int q = 0; q < kQuadsPerBuffer; ++q) {
        const int index = buffer * kQuadsPerBuffer + q;
        const int perRow = kSize / (kQuad * 2);
        const float x0 = -1.0f + static_cast<float>(index % perRow) * 2 * step;
        const float y1 = 1.0f - static_cast<float>(index / perRow) * 2 * step;
        const float x1 = x0 + step;
        const float y0 = y1 - step;
        const uint32_t colour = 0xFF000000u | (static_cast<uint32_t>(index) * 2654435761u >> 8);
        vertices.push_back({x0, y1, 0.5f, colour});
        vertices.push_back({x1, y1, 0.5f, colour});
        vertices.push_back({x1, y0, 0.5f, colour});
        vertices.push_back({x0, y0, 0.5f, colour});
    }
    return vertices;
}

class OneFragment : public qzShaderInstanceBase {
public:
    int32_t FindStyleIndex(uint32_t) override { return 0; }
    int32_t CurrentStyleIndex() const override { return 0; }
    void BeginTechnique(int32_t, int32_t) override {}
    int32_t GetFragmentCount(int32_t, int32_t) override { return 1; }
    void ApplyFragment(int32_t, int32_t, int32_t) override {}
};

void BM_DeviceDraws(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    static const qzVertexElement kPositionColour[] = {
        {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
        {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
    };
    auto window = qzWindow::CreateHeadless({0, 0, kSize, kSize}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {kSize, kSize}, 1);
    std::unique_ptr<qzVertexFormat> format(video.CreateVertexFormat(kPositionColour, 2));
    std::vector<std::unique_ptr<qzVertexBuffer>> buffers;
    for (int b = 0; b < kBuffers; ++b) {
        buffers.emplace_back(
            video.CreateVertexBuffer(sizeof(Vertex), kQuadsPerBuffer * 4, false, true));
        const std::vector<Vertex> quads = QuadsOfBuffer(b);
        auto* v = static_cast<Vertex*>(buffers.back()->Lock({0, kQuadsPerBuffer * 4}, 0));
        std::copy(quads.begin(), quads.end(), v);
        buffers.back()->Unlock();
    }
    OneFragment shader;
    const auto frame = [&] {
        video.BeginScene();
        video.Clear(kClearColour | kClearDepth | kClearStencil, {0.1f, 0.2f, 0.3f, 1.0f}, 1.0f, 0);
        for (int b = 0; b < kBuffers; ++b) {
            for (int q = 0; q < kQuadsPerBuffer; ++q) {
                video.SetVertexFormat(format.get());
                video.SetStreamSource(0, buffers[static_cast<size_t>(b)].get());
                video.SetShader(&shader, 0, 0);
                video.Draw({q * 4, 4}, kPrimitiveTriangleFan);
            }
        }
        video.EndScene();
        video.Present();
    };
    // The first frame compiles and links the program and has the driver build its draw code:
    // a run of a few frames would count it as the cost of every frame.
    frame();
    const uint64_t bindingsBefore = video.Pipeline()->BindingCalls();
    for (auto _ : state) {
        frame();
    }
    state.counters["bindings"] =
        benchmark::Counter(static_cast<double>(video.Pipeline()->BindingCalls() - bindingsBefore) /
                           static_cast<double>(state.iterations()));
    state.counters["draws"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBuffers * kQuadsPerBuffer,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMillisecond);

const char* const kVertexSource = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 4) in vec4 colour;
out vec4 vertexColour;
void main() {
    gl_Position = vec4(position.xyz, 1.0);
    vertexColour = colour;
}
)";

// The same frame with GL alone, in a context of its own, on a target like the device's back
// buffer, in the GL state the device's draws run in (top-left origin, depth 0..1, clockwise
// front faces, no culling, and the device's default depth test: less or equal, written).
void BM_GlDraws(benchmark::State& state) {
    qz_bench::GlTarget target(state, kSize);
    if (!target) {
        return;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    std::array<GLuint, kBuffers> buffers{};
    glCreateBuffers(kBuffers, buffers.data());
    for (int b = 0; b < kBuffers; ++b) {
        const std::vector<Vertex> quads = QuadsOfBuffer(b);
        glNamedBufferData(buffers[static_cast<size_t>(b)],
                          static_cast<GLsizeiptr>(quads.size() * sizeof(Vertex)), quads.data(),
                          GL_STATIC_DRAW);
    }
    GLuint vertexArray = qz_bench::PositionColourArray();
    const GLuint program = qz_bench::LinkProgram(kVertexSource, qz_bench::kColourFragment);
    glBindVertexArray(vertexArray);
    glUseProgram(program);

    const auto frame = [&] {
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClearDepthf(1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        for (int b = 0; b < kBuffers; ++b) {
            glVertexArrayVertexBuffer(vertexArray, 0, buffers[static_cast<size_t>(b)], 0,
                                      sizeof(Vertex));
            for (int q = 0; q < kQuadsPerBuffer; ++q) {
                glDrawArrays(GL_TRIANGLE_FAN, q * 4, 4);
            }
        }
        glFinish();
    };
    // Warmed as the device's side is.
    frame();
    for (auto _ : state) {
        frame();
    }
    state.counters["draws"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBuffers * kQuadsPerBuffer,
                           benchmark::Counter::kIsRate);

    glDeleteProgram(program);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(kBuffers, buffers.data());
}
BENCHMARK(BM_GlDraws)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_RATIOS({"draws", "BM_DeviceDraws", "BM_GlDraws", qzRatio::kTime, 1.1})
