// The screen's read-back and the statistics overlay on the headless 800 x 600 device.
//
// "screenshot": the SCREENSHOT command on an 800 x 600 frame (capture, file name, the TGA
// written to the write folder), reported as milliseconds per shot; the command restarts the
// frame timer, so none of it counts as game time.
//
// "overlay": a frame (begin, clear, end, present) with the statistics overlay drawing all
// seven figures, against the same frame without it; the figure is the CPU time the overlay
// adds to a frame, in milliseconds (target under 0.2).
#include "app/engine.h"
#include "app/window.h"
#include "bench/ratio.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"
#include "video/d3d9/d3d9_video.h"
#include "video/font.h"
#include "video/sprite_renderer.h"
#include "video/statistics_overlay.h"
#include "video/texture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

class BenchFolder {
public:
    BenchFolder() {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_screen_bench_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_ / "write");
        std::filesystem::current_path(folder_);
        const std::string write = (folder_ / "write").string() + "\\";
        g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(write.c_str()), true);
        const std::filesystem::path sprites =
            std::filesystem::path(QZ_DATA_DIR) / "Shaders" / "Sprite";
        for (const auto& entry : std::filesystem::directory_iterator(sprites)) {
            if (entry.path().filename().string().rfind("qzSprite", 0) == 0) {
                std::filesystem::copy_file(entry.path(), folder_ / entry.path().filename());
            }
        }
    }
    ~BenchFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path Write() const { return folder_ / "write"; }

private:
    std::filesystem::path previous_, folder_;
};

// Digits and the decimal point on one page, 10 x 14 texels each.
class BenchFont : public qzFont {
public:
    explicit BenchFont(qzTexture* page) : qzFont(14), page_(page) { lineSpacing = 16; }
    void CreateGlyphs(const qzCharArray& characters) override {
        for (char16_t c : characters) {
            const float left = 10.0f * static_cast<float>(c % 96);
            InsertGlyph(c, {page_, left, 0.0f, left + 10.0f, 14.0f, 9.0f});
        }
    }

private:
    qzTexture* page_;
};

void BM_Screenshot800x600(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    BenchFolder folder;
    auto window = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
    g_Engine.Init(0);
    auto* video = new qzD3D9Video;
    video->SetVideoMode(window.get(), {800, 600}, 1);
    g_Engine.Attach(video, nullptr, nullptr);
    video->BeginScene();
    video->Clear(kClearColour, {0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, 0);
    video->EndScene();
    video->Present();
    for (auto _ : state) {
        RunCommand(&g_Engine, u"SCREENSHOT", u"");
        state.PauseTiming();
        std::filesystem::remove(folder.Write() / "Shot0001.TGA");
        state.ResumeTiming();
    }
    g_Engine.Shutdown();
}
BENCHMARK(BM_Screenshot800x600)->Unit(benchmark::kMillisecond);

// One frame on the device, with the overlay's figures or without the overlay.
void OverlayFrame(benchmark::State& state, bool overlay) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    BenchFolder folder;
    auto window = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {800, 600}, 1);
    qzTextureDesc desc;
    desc.usedWidth = desc.width = 1024;
    desc.usedHeight = desc.height = 16;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> page(video.CreateTexture(desc, 0));
    BenchFont font(page.get());
    font.MeasureText(u"0123456789.", 1e9f);  // every glyph made before timing
    {
        qzSpriteRenderer renderer(&video);
        qzStatisticsOverlay statistics(renderer, &font);
        auto frame = [&] {
            video.BeginScene();
            video.Clear(kClearColour, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
            // Figures of the width a busy frame shows.
            video.primitives = 123456;
            video.vertices = 234567;
            video.drawCalls = 1234;
            video.shaderVarChanges = 5678;
            video.shaderVarSkipped1 = 910;
            video.shaderVarSkipped2 = 1112;
            video.textureSwitches = 1314;
            if (overlay) {
                statistics.Render(qzEngine::kOverlayMask, 59.9876f);
            }
            video.EndScene();
            video.Present();
        };
        // One frame before timing on both sides: the sprite program's first draw is the
        // device's start, not the overlay's cost.
        frame();
        for (auto _ : state) {
            frame();
        }
    }
}

void BM_FrameWithOverlay(benchmark::State& state) {
    OverlayFrame(state, true);
}
BENCHMARK(BM_FrameWithOverlay)->Unit(benchmark::kMillisecond);

void BM_FrameWithoutOverlay(benchmark::State& state) {
    OverlayFrame(state, false);
}
BENCHMARK(BM_FrameWithoutOverlay)->Unit(benchmark::kMillisecond);

}  // namespace

// Both figures are times, not ratios: a shot is reported as it is, the overlay as the difference
// it makes to a frame.
QZ_BENCH_RATIOS({"screenshot 800x600 ms", "BM_Screenshot800x600", nullptr, qzRatio::kSeconds, 0,
                 1e3},
                {"overlay added ms per frame", "BM_FrameWithOverlay", "BM_FrameWithoutOverlay",
                 qzRatio::kDifference, 0.2, 1e3})
