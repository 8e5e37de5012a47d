// Effects on the headless device: a start's load and first draw of the demo's sprite effect
// with and without the disk cache of translated programs, and drawing a quad through an effect
// instance against the same draw with the effect's program, texture and blend left bound by one
// draw before timing (each draw then costs the device's, the layer's and GL's share alone, the
// effect's none).
#include "app/window.h"
#include "bench/ratio.h"
#include "foundation/decoder_factory.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/shader_program.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A headless device working in a temporary folder that holds the demo's sprite effect.
class Scene {
public:
    Scene() {
        folder_ = fs::temp_directory_path() / ("qz_shader_bench_" + std::to_string(getpid()));
        fs::create_directories(folder_ / "Shaders");
        for (const char* name : {"Sprite.QZS", "Sprite.vsh", "Sprite.psh"}) {
            fs::copy_file(fs::path(QZ_DATA_DIR) / "Shaders" / "Sprite" / name,
                          folder_ / "Shaders" / name, fs::copy_options::overwrite_existing);
        }
        previous_ = fs::current_path();
        fs::current_path(folder_);
        g_Variables.Set(u"WritePath", u"", true);
        g_ShaderFactory.folders = {u"Shaders"};
        window_ = qzWindow::CreateHeadless({0, 0, 64, 64}, false);
        video.SetVideoMode(window_.get(), {64, 64}, 1);
    }
    ~Scene() {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    void DropDiskCache() { fs::remove_all(folder_ / "ShaderCache"); }

    qzD3D9Video video;

private:
    fs::path folder_;
    fs::path previous_;
    std::unique_ptr<qzWindow> window_;
};

bool Available(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    return true;
}

// One textured quad in a vertex buffer, and its format.
struct Quad {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    explicit Quad(qzVideo& video) {
        static const qzVertexElement kElements[] = {
            {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
            {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
            {0, 16, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
        };
        format.reset(video.CreateVertexFormat(kElements, 3));
        buffer.reset(video.CreateVertexBuffer(sizeof(Vertex), 4, false, true));
        auto* v = static_cast<Vertex*>(buffer->Lock({0, 4}, 0));
        v[0] = {-0.5f, 0.5f, 0.5f, 0x80FFFFFFu, 0, 0};
        v[1] = {0.5f, 0.5f, 0.5f, 0x80FFFFFFu, 1, 0};
        v[2] = {0.5f, -0.5f, 0.5f, 0x80FFFFFFu, 1, 1};
        v[3] = {-0.5f, -0.5f, 0.5f, 0x80FFFFFFu, 0, 1};
        buffer->Unlock();
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = desc.usedHeight = desc.height = 4;
        desc.mipLevels = 1;
        texture.reset(video.CreateTexture(desc, 0));
        texture->Fill({0, 0, 4, 4}, {1.0f, 0.5f, 0.25f, 1.0f});
        video.SetVertexFormat(format.get());
        video.SetStreamSource(0, buffer.get());
    }
    std::unique_ptr<qzVertexFormat> format;
    std::unique_ptr<qzVertexBuffer> buffer;
    std::unique_ptr<qzTexture> texture;
};

// A start loads an effect (reading its file and translating its programs, or taking the
// translations from the disk cache) and, at its first draw, has the driver compile and link
// the programs it draws with. The disk cache spares the translation, so the figure compares
// loads. Each load starts as a second process would: the device keeps neither the effect the
// last load let go nor its programs' translations (within one process it would hand them back,
// and neither side would translate). The load with its first draw is reported beside it: the
// driver's part, the same on both sides, is what no cache of ours holds.
void LoadEffect(benchmark::State& state, bool cached, bool drawn) {
    if (!Available(state)) {
        return;
    }
    Scene scene;
    Quad quad(scene.video);
    const auto draw = [&](qzShaderInstance& effect) {
        effect.SetPointer(effect.Declare(u"DiffuseTex", kShaderVarObject, false, false),
                          quad.texture.get());
        scene.video.BeginScene();
        scene.video.SetShader(&effect, 0, 0);
        scene.video.Draw({0, 4}, kPrimitiveTriangleFan);
        scene.video.EndScene();
    };
    if (cached) {
        qzShaderInstance warm(&scene.video, u"Sprite.QZS", qzPropertyList());
        draw(warm);
    }
    for (auto _ : state) {
        if (!cached) {
            scene.DropDiskCache();
        }
        ForgetKeptEffects(&scene.video);
        scene.video.Device()->ShaderPool()->Clear();
        const double start = ThreadSeconds();
        {
            qzShaderInstance instance(&scene.video, u"Sprite.QZS", qzPropertyList());
            benchmark::DoNotOptimize(instance.HasAllPrograms());
            if (drawn) {
                draw(instance);
            }
        }
        state.SetIterationTime(ThreadSeconds() - start);
    }
}

void BM_EffectLoadTranslating(benchmark::State& state) {
    LoadEffect(state, false, false);
}
BENCHMARK(BM_EffectLoadTranslating)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_EffectLoadFromDiskCache(benchmark::State& state) {
    LoadEffect(state, true, false);
}
BENCHMARK(BM_EffectLoadFromDiskCache)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_EffectLoadAndDrawTranslating(benchmark::State& state) {
    LoadEffect(state, false, true);
}
BENCHMARK(BM_EffectLoadAndDrawTranslating)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_EffectLoadAndDrawFromDiskCache(benchmark::State& state) {
    LoadEffect(state, true, true);
}
BENCHMARK(BM_EffectLoadAndDrawFromDiskCache)->Unit(benchmark::kMillisecond)->UseManualTime();

// Applies nothing: the draws keep whatever the last effect left bound.
class AppliedAlready : public qzShaderInstanceBase {
public:
    int32_t FindStyleIndex(uint32_t) override { return 0; }
    int32_t CurrentStyleIndex() const override { return 0; }
    void BeginTechnique(int32_t, int32_t) override {}
    int32_t GetFragmentCount(int32_t, int32_t) override { return 1; }
    void ApplyFragment(int32_t, int32_t, int32_t) override {}
};

void DrawQuads(benchmark::State& state, bool effect) {
    if (!Available(state)) {
        return;
    }
    Scene scene;
    qzVideo& video = scene.video;
    Quad quad(video);
    qzShaderInstance sprite(&scene.video, u"Sprite.QZS", qzPropertyList());
    sprite.SetPointer(sprite.Declare(u"DiffuseTex", kShaderVarObject, false, false),
                      quad.texture.get());
    AppliedAlready appliedAlready;
    qzShaderInstanceBase* shader =
        effect ? static_cast<qzShaderInstanceBase*>(&sprite) : &appliedAlready;
    // Both sides start from the effect's state, bound by one draw through it.
    video.BeginScene();
    video.SetShader(&sprite, 0, 0);
    video.Draw({0, 4}, kPrimitiveTriangleFan);
    video.EndScene();
    for (auto _ : state) {
        video.BeginScene();
        const double start = ThreadSeconds();
        for (int i = 0; i < 64; ++i) {
            video.SetShader(shader, 0, 0);
            video.Draw({0, 4}, kPrimitiveTriangleFan);
        }
        state.SetIterationTime(ThreadSeconds() - start);
        video.EndScene();
        video.Present();
    }
}

void BM_QuadWithEffectBound(benchmark::State& state) {
    DrawQuads(state, false);
}
BENCHMARK(BM_QuadWithEffectBound)->UseManualTime();

void BM_QuadThroughEffectInstance(benchmark::State& state) {
    DrawQuads(state, true);
}
BENCHMARK(BM_QuadThroughEffectInstance)->UseManualTime();

}  // namespace

// Each side times only its own work (the thread's processor time), as the manual time.
QZ_BENCH_RATIOS({"effect load with disk cache / first load", "BM_EffectLoadFromDiskCache",
                 "BM_EffectLoadTranslating", qzRatio::kTime, 0.1},
                {"effect load and first draw with disk cache / without",
                 "BM_EffectLoadAndDrawFromDiskCache", "BM_EffectLoadAndDrawTranslating",
                 qzRatio::kTime, 0},
                {"effect instance quad draw / draw with the effect bound",
                 "BM_QuadThroughEffectInstance", "BM_QuadWithEffectBound", qzRatio::kTime, 1.5})
