// Meshes on the headless device (or without a device where headless GL is missing):
//   - loading a mesh file of about 100,000 triangles through the file systems, buffers and
//     effect included, against reading the same bytes with read():
//         ratio: mesh load = <load / read> (target <= 3)
//   - drawing 1,000 instances of one mesh through the mesh instances, against the same 1,000
//     draws issued through plain GL with the same programs (the table's time divided by 1,000
//     is the CPU time per instance draw; the same draws made straight on the device are shown
//     in the table):
//         ratio: mesh instance draw = <instances / plain GL> (target <= 1.2)
//     The baseline runs the device's own translation of the mesh effect's programs, linked as
//     the device links them with no clip plane on, and writes the world matrix into their
//     uniform buffer per draw: the same work per vertex and per draw as the device's. Plain
//     GL has nothing cheaper for that on llvmpipe: a ring of constants bound by range per
//     draw, persistently mapped or written, costs it several times more. The hand-written
//     programs the figure was first taken against skip the effect's lighting, so against them
//     the programs' own work counted as the draw path's; they stay in the table (with
//     glUniform, and with a uniform buffer written per draw) and in a figure reported beside:
//         ratio: mesh instance draw, hand-written programs = <instances / plain GL>
#include "app/window.h"
#include "bench/gl_baseline.h"
#include "bench/ratio.h"
#include "foundation/decoder_factory.h"
#include "foundation/resource_factory.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "video/d3d9/d3d9_video.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGrid = 225;  // 2 x 224 x 224 = 100,352 triangles
constexpr int kInstances = 1000;

MeshFileWriter Grid() {
    struct Vertex {
        float p[3];
        float n[3];
        uint32_t colour;
    };
    std::vector<Vertex> vertices;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            vertices.push_back({{x * 0.01f, y * 0.01f, 0}, {0, 0, 1}, 0xFF808080u});
        }
    }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < kGrid; ++y) {
        for (int x = 0; x + 1 < kGrid; ++x) {
            const uint32_t i = static_cast<uint32_t>(y * kGrid + x);
            for (uint32_t k : {i, i + kGrid, i + 1, i + 1, i + kGrid, i + kGrid + 1}) {
                indices.push_back(k);
            }
        }
    }
    MeshFileWriter w;
    MeshFileWriter::Group g;
    g.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                  {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                  {0, 24, kDeclColour, 0, kDeclUsageColour, 0}};
    g.vertexCount = static_cast<uint32_t>(vertices.size());
    MeshFileWriter::Stream s;
    s.stride = sizeof(Vertex);
    s.bytes.resize(vertices.size() * sizeof(Vertex));
    std::memcpy(s.bytes.data(), vertices.data(), s.bytes.size());
    g.streams.push_back(std::move(s));
    g.indices = indices;
    w.groups.push_back(std::move(g));
    w.materials.push_back({"Shaders\\Mesh\\Mesh.QZS", {}});
    w.parts.push_back({{1, 1, 0, 1, 1, 0},
                       "",
                       {{0, 0, 0, static_cast<uint32_t>(vertices.size()), 0,
                         static_cast<uint32_t>(indices.size())}}});
    w.nodes.push_back({"Grid", {}, {0, 0, 0, 1}, {}, "", 0});
    return w;
}

// A data folder with the demo mesh effect, the grid and a small quad, and a headless device
// when one can be made; made once per run and kept.
struct Setup {
    Setup() {
        folder = std::filesystem::temp_directory_path() /
                 ("qz_mesh_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Shaders" / "Mesh");
        std::filesystem::create_directories(folder / "Shaders" / "World");
        std::filesystem::create_directories(folder / "Models");
        // Every program the effect's styles name, so a load compiles them all as it does on
        // the game's data rather than reporting missing files.
        for (const char* name : {"Mesh/Mesh.QZS", "Mesh/Mesh.vsh", "Mesh/Mesh.psh",
                                 "Mesh/MeshFill.vsh", "World/TrackFill.psh"}) {
            std::filesystem::copy_file(std::filesystem::path(QZ_DATA_DIR) / "Shaders" / name,
                                       folder / "Shaders" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        Write("Grid.QZM", Grid());
        Write("Quad.QZM", MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu));
        std::filesystem::current_path(folder);
        g_ShaderFactory.folders = {u"Shaders"};
        g_MeshFactory.folders = {u"Models"};
        std::string reason;
        if (qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            window = qzWindow::CreateHeadless({0, 0, 64, 64}, false);
            video = std::make_unique<qzD3D9Video>();
            video->SetVideoMode(window.get(), {64, 64}, 1);
            SetCurrentVideoDevice(video.get());
        }
    }
    ~Setup() {
        // The plain-GL sides make contexts of their own current; the device frees its objects
        // in its own, which a scene makes current again.
        if (video) {
            video->BeginScene();
            video->EndScene();
        }
        video.reset();
        window.reset();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    void Write(const char* name, const MeshFileWriter& writer) {
        const std::vector<uint8_t> bytes = writer.Bytes();
        std::ofstream(folder / "Models" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder;
    std::unique_ptr<qzWindow> window;
    std::unique_ptr<qzD3D9Video> video;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ReadMeshBytes(benchmark::State& state) {
    const std::string path = (TheSetup().folder / "Models" / "Grid.QZM").string();
    std::vector<char> buffer(std::filesystem::file_size(path));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_ReadMeshBytes)->Unit(benchmark::kMillisecond);

void BM_LoadMesh(benchmark::State& state) {
    TheSetup();
    // The first load translates the effect's programs into the write folder's cache, as the
    // game's first run does; the timed loads read them from there.
    qzStaticMeshData::Load(u"Models\\Grid.QZM", u"");
    for (auto _ : state) {
        auto data = qzStaticMeshData::Load(u"Models\\Grid.QZM", u"");
        benchmark::DoNotOptimize(data.get());
    }
}
BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond);

void BM_DrawInstancesDirect(benchmark::State& state) {
    Setup& setup = TheSetup();
    qzStaticMesh mesh(u"Quad.QZM");
    auto* data = static_cast<qzStaticMeshData*>(mesh.data);
    qzVideo* video = setup.video.get();
    if (!video || mesh.effects.empty() || !mesh.effects[0]) {
        state.SkipWithError("no device");
        return;
    }
    qzShaderInstance* effect = mesh.effects[0].get();
    const qzVertexGroup& group = data->vertexGroups[0];
    std::vector<qzMatrix> placements(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        placements[static_cast<size_t>(i)] = MatrixFromTranslation({i * 0.001f, 0, 0});
    }
    const int32_t world = mesh.worldId;
    auto frame = [&] {
        video->BeginScene();
        for (const qzMatrix& m : placements) {
            mesh.SetMatrix(world, m.m);
            video->SetStreamSource(0, group.vertexBuffers[0].get());
            video->SetIndexBuffer(group.indexBuffer.get());
            video->SetVertexFormat(group.format.get());
            video->SetShader(effect, 0, 0);
            video->DrawIndexed({0, 6}, {0, 4}, kPrimitiveTriangles);
        }
        video->EndScene();
    };
    frame();  // programs linked and buffers made before timing, on both sides
    for (auto _ : state) {
        frame();
    }
}
BENCHMARK(BM_DrawInstancesDirect)->Unit(benchmark::kMillisecond);

void BM_DrawInstances(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.video) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<std::unique_ptr<qzStaticMesh>> meshes;
    std::vector<qzMatrix> placements;
    for (int i = 0; i < kInstances; ++i) {
        meshes.push_back(std::make_unique<qzStaticMesh>(u"Quad.QZM"));
        placements.push_back(MatrixFromTranslation({i * 0.001f, 0, 0}));
    }
    auto frame = [&] {
        setup.video->BeginScene();
        for (size_t i = 0; i < meshes.size(); ++i) {
            meshes[i]->Render(placements[i], 0, 0, nullptr);
        }
        setup.video->EndScene();
    };
    frame();  // programs linked and buffers made before timing, on both sides
    for (auto _ : state) {
        frame();
    }
}
BENCHMARK(BM_DrawInstances)->Unit(benchmark::kMillisecond);

const char* const kMeshVertexSource = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 colour;
uniform mat4 World;
uniform mat4 ViewProjection;
uniform vec4 Colour;
out vec4 vertexColour;
void main() {
    vec4 world = World * vec4(position, 1.0);
    gl_Position = ViewProjection * world;
    vec3 light = normalize(vec3(0.3, 0.8, 0.5));
    vertexColour = vec4(clamp(colour.rgb + Colour.rgb, 0.0, 1.0) * (0.35 + 0.65 * light.y), 1.0);
}
)";

const char* const kBlockVertexSource = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 colour;
layout(std140, binding = 0) uniform Constants {
    mat4 World;
    mat4 ViewProjection;
    vec4 Colour;
};
out vec4 vertexColour;
void main() {
    vec4 world = World * vec4(position, 1.0);
    gl_Position = ViewProjection * world;
    vec3 light = normalize(vec3(0.3, 0.8, 0.5));
    vertexColour = vec4(clamp(colour.rgb + Colour.rgb, 0.0, 1.0) * (0.35 + 0.65 * light.y), 1.0);
}
)";

// What both plain-GL sides set up once, on a target like the device's: its depth state, the
// quad's buffers in a vertex array, the program bound, and the instances' placements. No camera
// places the device's draws either: their ViewProjection is all zeros, so no side covers any
// pixel and the figure is what the draws cost the processor.
struct GlQuads {
    explicit GlQuads(const char* vertexSource) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        struct Vertex {
            float x, y, z;
            uint32_t colour;
        };
        const Vertex quad[] = {{-0.5f, -0.5f, 0, 0xFFFFFFFFu},
                               {0.5f, -0.5f, 0, 0xFFFFFFFFu},
                               {0.5f, 0.5f, 0, 0xFFFFFFFFu},
                               {-0.5f, 0.5f, 0, 0xFFFFFFFFu}};
        const uint16_t indices[] = {0, 2, 1, 0, 3, 2};
        glCreateBuffers(2, buffers);
        glNamedBufferData(buffers[0], sizeof quad, quad, GL_STATIC_DRAW);
        glNamedBufferData(buffers[1], sizeof indices, indices, GL_STATIC_DRAW);
        vertexArray = qz_bench::PositionColourArray();
        glVertexArrayVertexBuffer(vertexArray, 0, buffers[0], 0, sizeof(Vertex));
        glVertexArrayElementBuffer(vertexArray, buffers[1]);
        program = qz_bench::LinkProgram(vertexSource, qz_bench::kColourFragment);
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        placements.resize(kInstances);
        for (int i = 0; i < kInstances; ++i) {
            placements[static_cast<size_t>(i)] = MatrixFromTranslation({i * 0.001f, 0, 0});
        }
    }
    ~GlQuads() {
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(2, buffers);
    }
    GlQuads(const GlQuads&) = delete;
    GlQuads& operator=(const GlQuads&) = delete;

    // Times `frame` (one frame's 1,000 draws) after one untimed frame, as the device's sides
    // link their programs and make their buffers before timing.
    template <typename Frame>
    void Run(benchmark::State& state, Frame&& frame) {
        frame();
        glFinish();
        for (auto _ : state) {
            frame();
        }
    }

    GLuint buffers[2] = {};
    GLuint vertexArray = 0;
    GLuint program = 0;
    std::vector<qzMatrix> placements;
};

// The same 1,000 draws issued through plain GL in a context of its own: the effect's variables
// set once, and per draw the world matrix and the draw.
void BM_DrawInstancesGl(benchmark::State& state) {
    qz_bench::GlTarget target(state, 64);
    if (!target) {
        return;
    }
    GlQuads quads(kMeshVertexSource);
    const GLint world = glGetUniformLocation(quads.program, "World");
    const float zeros[16] = {};
    glUniformMatrix4fv(glGetUniformLocation(quads.program, "ViewProjection"), 1, GL_FALSE, zeros);
    glUniform4f(glGetUniformLocation(quads.program, "Colour"), 0, 0, 0, 0);
    quads.Run(state, [&] {
        for (const qzMatrix& m : quads.placements) {
            glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
    });
}
BENCHMARK(BM_DrawInstancesGl)->Unit(benchmark::kMillisecond);

// The same draws with the program's variables in a uniform buffer, as the device's translated
// programs keep them: per draw the world matrix written into the buffer and the draw.
void BM_DrawInstancesGlUniformBuffer(benchmark::State& state) {
    qz_bench::GlTarget target(state, 64);
    if (!target) {
        return;
    }
    GlQuads quads(kBlockVertexSource);
    GLuint constants = 0;
    glCreateBuffers(1, &constants);
    const std::vector<float> zeros(36, 0.0f);  // ViewProjection all zeros, as on the device
    glNamedBufferData(constants, static_cast<GLsizeiptr>(zeros.size() * sizeof(float)),
                      zeros.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, constants);
    quads.Run(state, [&] {
        for (const qzMatrix& m : quads.placements) {
            glNamedBufferSubData(constants, 0, 64, m.m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
    });
    glDeleteBuffers(1, &constants);
}
BENCHMARK(BM_DrawInstancesGlUniformBuffer)->Unit(benchmark::kMillisecond);

// The plain-GL uniform-buffer draws with the device's own translation of the mesh effect's
// programs in place of the hand-written ones, World written into the buffer per draw.
void BM_DrawInstancesGlTranslated(benchmark::State& state) {
    qz_bench::GlTarget target(state, 64);
    if (!target) {
        return;
    }
    GlQuads quads(kBlockVertexSource);
    const std::string shaders = std::string(QZ_DATA_DIR) + "/Shaders/Mesh/";
    const qz_bench::TranslatedProgram translated =
        qz_bench::LinkTranslated(shaders + "Mesh.vsh", shaders + "Mesh.psh", {}, false);
    if (!translated.program) {
        state.SkipWithError(translated.errors.c_str());
        return;
    }
    glUseProgram(translated.program);
    const GLuint programState = qz_bench::ProgramStateBuffer();
    GLuint constants = 0;
    glCreateBuffers(1, &constants);
    const std::vector<float> zeros(256 * 4, 0.0f);
    glNamedBufferData(constants, static_cast<GLsizeiptr>(zeros.size() * sizeof(float)),
                      zeros.data(), GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, constants);
    const GLintptr world = translated.Register("World") * 16;
    quads.Run(state, [&] {
        for (const qzMatrix& m : quads.placements) {
            glNamedBufferSubData(constants, world, 64, m.m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
    });
    glDeleteBuffers(1, &constants);
    glDeleteBuffers(1, &programState);
    glDeleteProgram(translated.program);
}
BENCHMARK(BM_DrawInstancesGlTranslated)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_RATIOS({"mesh load", "BM_LoadMesh", "BM_ReadMeshBytes", qzRatio::kTime, 3},
                {"mesh instance draw", "BM_DrawInstances", "BM_DrawInstancesGlTranslated",
                 qzRatio::kTime, 1.2},
                {"mesh instance draw, hand-written programs", "BM_DrawInstances",
                 "BM_DrawInstancesGl", qzRatio::kTime, 0})
