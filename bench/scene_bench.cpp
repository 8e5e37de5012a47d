// The drawn world: the client world's frame through the forward renderer, and the culling and
// queueing of a large level.
//
// Frame: the demo track seen from its start marker at 800 x 600 on the headless device, one
// whole frame (visibility pass, the forward renderer's ten passes into its scene texture, the
// copy to the back buffer, waiting for the frame), against GL alone drawing the same vertex and
// index data in the same order with an equivalent program and the same states into a texture
// and copying it to its target. The draw list of the baseline is the one the engine's first
// frame drew (every queued part of every visible object, with its world matrix).
//
// Culling: the benchmark city (2,000 placed objects) from three fixed cameras, the CPU time of
// one view's visibility pass and queueing (every candidate asked, visible parts put into the
// material buckets), reported per frame and per visible object; the draw calls of one frame of
// each camera with instancing and without are counters of the draw benchmark.
#include "app/engine.h"
#include "app/window.h"
#include "bench/gl_baseline.h"
#include "bench/ratio.h"
#include "foundation/decoder_factory.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/direct3d.h"
#include "render/pipeline/material_table.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tools/demo_worlds.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/client_world.h"
#include "world/load/world_render.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

class Manager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class Session : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    Manager* manager = new Manager;
};

void Aim(qzCamera& camera, const qzVector3& eye, const qzVector3& target, float aspect) {
    const qzVector3 d = target - eye;
    qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(-d.x, -d.z));
    QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f},
                              std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.SetPosition(eye);
    camera.orientation = q;
    camera.SetAspectRatio(aspect);
    camera.SetNearPlane(10.0f);
    camera.SetFarPlane(20000.0f);
    camera.Update();
}

// A level of one world file loaded by a client world on a headless device, in a temporary data
// folder holding the demo's effects.
class LoadedLevel {
public:
    // `map` is a level the build wrote into the demo data ("Demo.QZW", "Bench.QZW").
    LoadedLevel(const std::string& map, int width, int height) {
        folder_ = fs::temp_directory_path() / ("qz_scene_bench_" + std::to_string(getpid()));
        fs::create_directories(folder_ / "Maps");
        fs::copy(fs::path(QZ_DATA_DIR) / "Shaders", folder_ / "Shaders",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(QZ_DATA_DIR) / "Maps" / map, folder_ / "Maps" / map,
                      fs::copy_options::overwrite_existing);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        g_Variables.Set(u"WritePath", u"", true);
        disk_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(disk_.get(), true);
        g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite",
                                   u"Shaders\\Utils"};
        RegisterPhysics();
        window_ = qzWindow::CreateHeadless({0, 0, width, height}, false);
        video.SetVideoMode(window_.get(), {width, height}, 1);
        SetCurrentVideoDevice(&video);
        g_Engine.spriteRenderer = new qzSpriteRenderer(&video);
        level.gameContext = &session;
        level.worldPath = FormatString(u"Maps\\%s", map.c_str());
        world = std::make_unique<qzClientWorld>(&level, &video, false);
        world->CreateSceneObjects(false);
        qzWorldLoading loading;
        while (!loading.Loaded()) {
            loading.Advance(*world);
        }
    }
    ~LoadedLevel() {
        session.manager->Release();
        world.reset();
        delete g_Engine.spriteRenderer;
        g_Engine.spriteRenderer = nullptr;
        SetCurrentVideoDevice(nullptr);
        ShutdownPhysics();
        UnmountFileSystem(disk_.get());
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    // One whole frame of the view: passes 0 and 1, the forward renderer's.
    void Frame(qzCamera& camera) {
        qzRender view;
        view.camera = &camera;
        video.BeginScene();
        world->CollectAndRender(&view, 0, 2, &world->RenderQueue());
        video.EndScene();
        video.Present();
    }

    qzD3D9Video video;
    Session session;
    qzLevelMLP level;
    std::unique_ptr<qzClientWorld> world;

private:
    fs::path folder_;
    fs::path previous_;
    std::unique_ptr<qzDirectoryFS> disk_;
    std::unique_ptr<qzWindow> window_;
};

void StartCamera(const qzClientWorld& world, qzCamera& camera) {
    for (const qzWorldMarker& marker : world.markers) {
        if (marker.name.EqualsNoCase(u"START")) {
            const qzVector3 ahead = marker.vector - marker.position;
            Aim(camera, marker.position - ahead * 0.5f + qzVector3{0.0f, 60.0f, 0.0f},
                marker.vector + qzVector3{0.0f, 20.0f, 0.0f},
                static_cast<float>(kWidth) / static_cast<float>(kHeight));
        }
    }
}

// What the engine's frame drew, for the baseline to draw the same.
struct Draw {
    uint32_t mesh;
    uint32_t firstIndex;
    uint32_t indexCount;
    float world[16];
};
std::vector<Draw> g_drawList;
float g_viewProjection[16];

bool Available(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    return true;
}

void BM_ForwardFrame(benchmark::State& state) {
    if (!Available(state)) {
        return;
    }
    LoadedLevel level("Demo.QZW", kWidth, kHeight);
    qzCamera camera;
    StartCamera(*level.world, camera);
    level.Frame(camera);
    g_drawList.clear();
    for (const qzMaterialBucket& bucket : level.world->RenderQueue().materialTable.buckets) {
        for (const auto& [key, items] : bucket.parts) {
            const auto* part = static_cast<const qzMeshPart*>(key);
            for (const qzMaterialItem& item : items) {
                Draw draw{part->renderMesh, part->firstIndex, part->indexCount, {}};
                std::memcpy(draw.world, item.object->worldMatrix.m, sizeof(draw.world));
                g_drawList.push_back(draw);
            }
        }
    }
    const qzMatrix viewProjection = MatrixMultiply(camera.view, camera.projection);
    std::memcpy(g_viewProjection, viewProjection.m, sizeof(g_viewProjection));
    level.world->WorldRender()->drawCalls = 0;
    for (auto _ : state) {
        level.Frame(camera);
    }
    state.counters["draws"] =
        benchmark::Counter(static_cast<double>(level.world->WorldRender()->drawCalls) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ForwardFrame)->Unit(benchmark::kMillisecond);

// The track program: the same placement, lighting and colour as the demo's effect.
const char* const kTrackVertex = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 colour;
layout(location = 0) uniform mat4 world;           // the engine's rows
layout(location = 4) uniform mat4 viewProjection;  // the engine's rows
out vec4 vertexColour;
void main() {
    vec4 placed = vec4(position, 1.0) * world;
    gl_Position = placed * viewProjection;
    vec3 n = normalize((vec4(normal, 0.0) * world).xyz);
    vec3 sun = normalize(vec3(-0.45, 0.8, -0.4));
    float lit = clamp(dot(n, sun), 0.0, 1.0);
    float sky = 0.5 + 0.5 * n.y;
    vertexColour = vec4(colour.rgb * (0.30 + 0.25 * sky + 0.55 * lit), 1.0);
}
)";

const char* const kCopyVertex = R"(#version 450 core
out vec2 uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kCopyFragment = R"(#version 450 core
in vec2 uv;
layout(binding = 0) uniform sampler2D scene;
layout(location = 0) out vec4 pixel;
void main() {
    pixel = texture(scene, uv);
}
)";

void BM_GlFrame(benchmark::State& state) {
    if (g_drawList.empty()) {
        state.SkipWithError("the engine's frame has not run");
        return;
    }
    const TestWorld world = DemoTrackWorld();
    qz_bench::GlTarget target(state, kWidth, kHeight);
    if (!target) {
        return;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // One vertex array, vertex buffer and index buffer per render mesh.
    struct Mesh {
        GLuint vertexArray = 0;
        GLuint buffers[2] = {};
        GLenum indexType = GL_UNSIGNED_SHORT;
    };
    std::vector<Mesh> meshes(world.meshes.size());
    for (size_t i = 0; i < world.meshes.size(); ++i) {
        const qzWorldRenderMesh& source = world.meshes[i];
        Mesh& mesh = meshes[i];
        glCreateBuffers(2, mesh.buffers);
        const std::vector<uint8_t>& vertices = source.streams[0].bytes;
        glNamedBufferData(mesh.buffers[0], static_cast<GLsizeiptr>(vertices.size()),
                          vertices.data(), GL_STATIC_DRAW);
        if (source.vertexCount <= 0x10000) {
            std::vector<uint16_t> indices(source.indices.begin(), source.indices.end());
            glNamedBufferData(mesh.buffers[1], static_cast<GLsizeiptr>(indices.size() * 2),
                              indices.data(), GL_STATIC_DRAW);
        } else {
            mesh.indexType = GL_UNSIGNED_INT;
            glNamedBufferData(mesh.buffers[1], static_cast<GLsizeiptr>(source.indices.size() * 4),
                              source.indices.data(), GL_STATIC_DRAW);
        }
        glCreateVertexArrays(1, &mesh.vertexArray);
        glVertexArrayVertexBuffer(mesh.vertexArray, 0, mesh.buffers[0], 0,
                                  static_cast<GLsizei>(source.streams[0].stride));
        glVertexArrayElementBuffer(mesh.vertexArray, mesh.buffers[1]);
        const GLuint offsets[3] = {0, 12, 24};
        for (GLuint a = 0; a < 3; ++a) {
            glEnableVertexArrayAttrib(mesh.vertexArray, a);
            glVertexArrayAttribBinding(mesh.vertexArray, a, 0);
        }
        glVertexArrayAttribFormat(mesh.vertexArray, 0, 3, GL_FLOAT, GL_FALSE, offsets[0]);
        glVertexArrayAttribFormat(mesh.vertexArray, 1, 3, GL_FLOAT, GL_FALSE, offsets[1]);
        glVertexArrayAttribFormat(mesh.vertexArray, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                  offsets[2]);
    }
    const GLuint track = qz_bench::LinkProgram(kTrackVertex, qz_bench::kColourFragment);
    const GLuint copy = qz_bench::LinkProgram(kCopyVertex, kCopyFragment);
    // The scene texture and its depth, as the forward renderer draws into.
    GLuint sceneTexture = 0;
    GLuint depth = 0;
    GLuint sceneTarget = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &sceneTexture);
    glTextureStorage2D(sceneTexture, 1, GL_RGBA8, kWidth, kHeight);
    glTextureParameteri(sceneTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(sceneTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glCreateFramebuffers(1, &sceneTarget);
    glNamedFramebufferTexture(sceneTarget, GL_COLOR_ATTACHMENT0, sceneTexture, 0);
    glNamedFramebufferRenderbuffer(sceneTarget, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   depth);
    GLuint emptyArray = 0;
    glCreateVertexArrays(1, &emptyArray);

    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
        glClearColor(0.62f, 0.76f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glUseProgram(track);
        glUniformMatrix4fv(4, 1, GL_FALSE, g_viewProjection);
        for (const Draw& draw : g_drawList) {
            const Mesh& mesh = meshes[draw.mesh];
            glBindVertexArray(mesh.vertexArray);
            glUniformMatrix4fv(0, 1, GL_FALSE, draw.world);
            const size_t indexBytes = mesh.indexType == GL_UNSIGNED_SHORT ? 2 : 4;
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(draw.indexCount), mesh.indexType,
                           reinterpret_cast<const void*>(draw.firstIndex * indexBytes));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glDisable(GL_DEPTH_TEST);
        glUseProgram(copy);
        glBindTextureUnit(0, sceneTexture);
        glBindVertexArray(emptyArray);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    glDeleteVertexArrays(1, &emptyArray);
    glDeleteFramebuffers(1, &sceneTarget);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &sceneTexture);
    glDeleteProgram(copy);
    glDeleteProgram(track);
    for (Mesh& mesh : meshes) {
        glDeleteVertexArrays(1, &mesh.vertexArray);
        glDeleteBuffers(2, mesh.buffers);
    }
}
BENCHMARK(BM_GlFrame)->Unit(benchmark::kMillisecond);

// Three views of the benchmark city: down a street, over the roofs, from a corner.
void CityCameras(qzCamera (&cameras)[3]) {
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    Aim(cameras[0], {0.0f, 60.0f, 0.0f}, {0.0f, 40.0f, -4000.0f}, aspect);
    Aim(cameras[1], {0.0f, 2500.0f, 4000.0f}, {0.0f, 0.0f, 0.0f}, aspect);
    Aim(cameras[2], {-9000.0f, 400.0f, -7000.0f}, {0.0f, 0.0f, 0.0f}, aspect);
}

LoadedLevel* City() {
    static LoadedLevel* city = new LoadedLevel("Bench.QZW", 320, 240);
    return city;
}

void BM_CityCullAndQueue(benchmark::State& state) {
    if (!Available(state)) {
        return;
    }
    LoadedLevel* city = City();
    qzCamera cameras[3];
    CityCameras(cameras);
    qzRenderQueue queue;
    int64_t visible = 0;
    for (auto _ : state) {
        for (qzCamera& camera : cameras) {
            city->world->CollectVisibleInRegion(&camera, 1, 31, 0, &queue);
            visible += queue.materialTable.queuedItems;
        }
    }
    const double frames = 3.0 * static_cast<double>(state.iterations());
    state.counters["visible"] = benchmark::Counter(static_cast<double>(visible) / frames);
    // Time per iteration (three views) over the objects those three views queued.
    state.counters["us_per_visible"] = benchmark::Counter(
        static_cast<double>(visible) / static_cast<double>(state.iterations()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CityCullAndQueue)->Unit(benchmark::kMicrosecond);

// One frame of each camera, instanced and not: draw calls per frame as counters.
void BM_CityDrawCalls(benchmark::State& state) {
    if (!Available(state)) {
        return;
    }
    LoadedLevel* city = City();
    qzCamera cameras[3];
    CityCameras(cameras);
    qzWorldRender* render = city->world->WorldRender();
    double instanced = 0;
    double plain = 0;
    for (auto _ : state) {
        for (bool instancing : {true, false}) {
            render->SetInstancingEnabled(instancing);
            render->drawCalls = 0;
            for (qzCamera& camera : cameras) {
                city->Frame(camera);
            }
            (instancing ? instanced : plain) += render->drawCalls / 3.0;
        }
    }
    render->SetInstancingEnabled(true);
    const double n = static_cast<double>(state.iterations());
    state.counters["draws_instanced"] = benchmark::Counter(instanced / n);
    state.counters["draws_plain"] = benchmark::Counter(plain / n);
}
BENCHMARK(BM_CityDrawCalls)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

QZ_BENCH_RATIOS({"forward frame", "BM_ForwardFrame", "BM_GlFrame", qzRatio::kTime, 1.2},
                {"city cull and queue us per view", "BM_CityCullAndQueue", nullptr,
                 qzRatio::kSeconds, 0, 1e6 / 3})
