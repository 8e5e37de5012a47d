// The deferred renderers' frame and the video recording.
//
// Frame: the demo track under the race's sun seen from its start marker at 800 x 600 on the
// headless device, one whole frame as the game draws it (all 32 passes, waiting for the frame),
// with each lighting renderer the quality variables choose: the forward renderer ("LightingQuality"
// 0), the deferred renderer (1), with the sun's shadow ("ShadowQuality" 1), with the third buffer
// ("ReflectionQuality" 1), and the one-target deferred renderer ("WiiLighting" 1). Each is
// reported against the forward renderer's frame measured in the same pair. On llvmpipe the
// limit is the fill rate, so each deferred frame is also reported in full-screen blended
// passes: one 800 x 600 additive sprite over the back buffer, timed on the same device.
//
// Recording: frames written per second while "RECORDVIDEO" is set (each frame's final image
// queued to the background writers and every file written by the end); and the JPG encoding of
// one 800 x 600 picture against TurboJPEG alone on the same pixels with the same settings.
#include "bench/loaded_level.h"
#include "bench/ratio.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"
#include "render/lights/fast_light.h"
#include "tools/demo_race_lighting.h"
#include "video/d3d9/surface_saver.h"
#include "video/formats/image_file.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kWarmFrames = 2;
constexpr int kTimedFrames = 6;

// A picture like a frame of the race: a sky gradient over a grey road with a fine texture.
std::vector<uint32_t> FramePixels() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const uint32_t grain = (noise >> 28) & 0x7;
            uint32_t r, g, b;
            if (y < kHeight / 2) {
                r = 120 + y / 4;
                g = 160 + y / 5;
                b = 230 - y / 10;
            } else {
                r = g = b = 70 + grain * 3 + (x / 40 % 2) * 10;
            }
            pixels[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

void BM_EncodeJpg(benchmark::State& state) {
    const std::vector<uint32_t> pixels = FramePixels();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = EncodeJpg(pixels, kWidth, kHeight);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_EncodeJpg)->Unit(benchmark::kMillisecond);

// TurboJPEG alone: one compressor, a buffer of the largest size, the same pixel layout,
// quality and chroma.
void BM_TurboJpeg(benchmark::State& state) {
    const std::vector<uint32_t> pixels = FramePixels();
    tjhandle compressor = tjInitCompress();
    std::vector<unsigned char> buffer(tjBufSize(kWidth, kHeight, TJSAMP_420));
    for (auto _ : state) {
        unsigned char* out = buffer.data();
        unsigned long size = 0;
        tjCompress2(compressor, reinterpret_cast<const unsigned char*>(pixels.data()), kWidth,
                    kWidth * 4, kHeight, TJPF_BGRA, &out, &size, TJSAMP_420, 90, TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(size);
    }
    tjDestroy(compressor);
}
BENCHMARK(BM_TurboJpeg)->Unit(benchmark::kMillisecond);

// The quality variables of one renderer; each starts from none set.
struct Setting {
    const char* name;
    std::vector<std::pair<const char16_t*, const char16_t*>> variables;
};

const char16_t* const kQualityVariables[] = {u"LightingQuality",   u"ShadowQuality",
                                             u"ReflectionQuality", u"WiiLighting",
                                             u"MotionBlur",        u"RECORDVIDEO"};

void Apply(const Setting& setting) {
    for (const char16_t* name : kQualityVariables) {
        g_Variables.Set(name, u"");
    }
    g_Variables.Set(u"VideoMode", u"800x600@32");
    for (const auto& [name, value] : setting.variables) {
        g_Variables.Set(name, value);
    }
}

// The sun the demo race's mission brings to the track (the data's track has none of its own).
void AddRaceSun(qz_bench::LoadedLevel& level) {
    auto* sun = new qzFastLight;
    SetDemoSun(*sun);
    level.session.manager->AddEntity(sun);
    sun->TurnOn();
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds of one frame of the demo track with the setting's renderer; with `passSeconds`
// also the seconds of one full-screen blended pass on the same device.
double FrameSeconds(const Setting& setting, double* passSeconds = nullptr) {
    Apply(setting);
    qz_bench::LoadedLevel level("Demo.QZW", kWidth, kHeight);
    AddRaceSun(level);
    qzCamera camera;
    qz_bench::StartCamera(*level.world, camera,
                          static_cast<float>(kWidth) / static_cast<float>(kHeight));
    for (int i = 0; i < kWarmFrames; ++i) {
        level.Frame(camera, 32);
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTimedFrames; ++i) {
        level.Frame(camera, 32);
    }
    const double frame = Seconds(start) / kTimedFrames;
    if (passSeconds != nullptr) {
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = kWidth;
        desc.usedHeight = desc.height = kHeight;
        desc.mipLevels = 1;
        std::unique_ptr<qzTexture> picture(level.video.CreateTexture(desc, 0));
        const qzFloatRect whole{0.0f, 0.0f, static_cast<float>(kWidth),
                                static_cast<float>(kHeight)};
        constexpr int kPasses = 20;
        auto draw = [&] {
            level.video.BeginScene();
            for (int i = 0; i < kPasses; ++i) {
                g_Engine.spriteRenderer->DrawSprite(picture.get(), whole, whole,
                                                    {0.1f, 0.1f, 0.1f, 1.0f}, SpriteShaderAdd);
            }
            level.video.EndScene();
            level.video.Present();
        };
        draw();
        start = std::chrono::steady_clock::now();
        draw();
        *passSeconds = Seconds(start) / kPasses;
    }
    return frame;
}

// Frames a second while recording: every frame's final image queued, all of them written.
double RecordedFramesPerSecond() {
    Apply({"recording", {{u"LightingQuality", u"1"}, {u"MotionBlur", u"1"}}});
    qz_bench::LoadedLevel level("Demo.QZW", kWidth, kHeight);
    AddRaceSun(level);
    qzCamera camera;
    qz_bench::StartCamera(*level.world, camera,
                          static_cast<float>(kWidth) / static_cast<float>(kHeight));
    level.Frame(camera, 32);
    g_Variables.Set(u"RECORDVIDEO", u"1");
    constexpr int kFrames = 12;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        level.Frame(camera, 32);
    }
    qzSurfaceSaver::Get().Drain();
    const double seconds = Seconds(start);
    g_Variables.Set(u"RECORDVIDEO", u"");
    return kFrames / seconds;
}

void MeasureFrames() {
    if (!qz::platform::d3d::HeadlessRenderingAvailable(nullptr)) {
        std::printf("no headless GL: the frame figures are not measured\n");
        return;
    }
    const Setting forward{"forward", {}};
    const Setting deferred[] = {
        {"deferred", {{u"LightingQuality", u"1"}}},
        {"deferred with shadows", {{u"LightingQuality", u"1"}, {u"ShadowQuality", u"1"}}},
        {"deferred with reflection", {{u"LightingQuality", u"1"}, {u"ReflectionQuality", u"1"}}},
        {"one-target deferred", {{u"WiiLighting", u"1"}}},
    };
    constexpr size_t kKinds = sizeof(deferred) / sizeof(deferred[0]);
    std::vector<double> againstForward[kKinds];
    std::vector<double> inPasses[kKinds];
    std::vector<double> forwardInPasses;
    const int pairs = qz_bench::PairCount();
    for (int pair = 0; pair < pairs; ++pair) {
        double pass = 0.0;
        const double base = FrameSeconds(forward, &pass);
        forwardInPasses.push_back(base / pass);
        for (size_t k = 0; k < kKinds; ++k) {
            const double frame = FrameSeconds(deferred[k]);
            againstForward[k].push_back(frame / base);
            inPasses[k].push_back(frame / pass);
        }
    }
    qz_bench::PrintFigure("forward frame in full-screen blended passes", forwardInPasses, true, 0);
    for (size_t k = 0; k < kKinds; ++k) {
        char figure[128];
        std::snprintf(figure, sizeof figure, "%s frame / forward frame", deferred[k].name);
        qz_bench::PrintFigure(figure, againstForward[k], true, 0);
        std::snprintf(figure, sizeof figure, "%s frame in full-screen blended passes",
                      deferred[k].name);
        qz_bench::PrintFigure(figure, inPasses[k], true, 0);
    }
    std::vector<double> rates;
    for (int run = 0; run < 3; ++run) {
        rates.push_back(RecordedFramesPerSecond());
    }
    qz_bench::PrintFigure("recorded frames per second at 800 x 600", rates, false, 0, "runs");
    Apply({"none", {}});
    g_Variables.Set(u"VideoMode", u"");
}

}  // namespace

int main(int argc, char** argv) {
    return qz_bench::RunWithRatios(
        argc, argv,
        {{"JPG encoding / TurboJPEG alone", "BM_EncodeJpg", "BM_TurboJpeg", qzRatio::kTime, 1.1}},
        MeasureFrames);
}
