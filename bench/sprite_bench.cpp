// Text through the sprite renderer, and glyph pages rendered against pages read from their
// cache files.
//
// "glyphs": a screen of 10,000 coloured glyphs drawn with DrawText on a device in memory (the
// renderer's own work per glyph: layout, colour codes, ring locks, the batch's variables and
// draw call), against a plain loop that looks up the same glyphs and fills the same vertex and
// index arrays. The same text on the headless GL device is measured too, for the record.
//
// "glyph page cache": the first page of a 32-pixel outlined, blurred font rendered with the
// glyph renderer, against the same page read from the cache file the first render wrote
// (both as page bytes per second, so the figure is how many times faster the cache is).
#include "app/window.h"
#include "bench/bench_font.h"
#include "bench/ratio.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"
#include "tests/video/recording_video.h"
#include "video/d3d9/d3d9_video.h"
#include "video/font.h"
#include "video/glyph_page.h"
#include "video/sprite_renderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kGlyphs = 10000;

using qz_bench::BenchFont;

qzSharedString ScreenOfText() {
    return qz_bench::ScreenOfText(kGlyphs);
}

void BM_SpriteRendererGlyphs(benchmark::State& state) {
    RecordingVideo video(800, 600, false);
    BenchFont font;
    const qzSharedString text = ScreenOfText();
    font.MeasureText(text, 1e9f);  // every glyph made before timing
    {
        qzSpriteRenderer renderer(&video);
        for (auto _ : state) {
            renderer.DrawText(text, &font, {0, 0}, {1, 1, 1, 1}, SpriteShaderAlpha);
        }
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_SpriteRendererGlyphs);

void BM_PlainGlyphFill(benchmark::State& state) {
    BenchFont font;
    const qzSharedString text = ScreenOfText();
    font.MeasureText(text, 1e9f);
    std::vector<qzSpriteVertex> vertices(4 * kGlyphs);
    std::vector<uint16_t> indices(6 * kGlyphs);
    const qzColour colours[8] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1},
                                 {0, 0, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
    // The baseline's own look-up table, as fast as the renderer's: only the filling is compared.
    std::array<const qzGlyph*, 256> table{};
    for (const auto& [character, glyph] : font.glyphs) {
        if (character < table.size()) {
            table[character] = &glyph;
        }
    }
    for (auto _ : state) {
        const char16_t* characters = text.CStr();
        qzColour colour = colours[7];
        float x = 0.0f;
        int q = 0;
        for (int32_t i = 0; i < text.Length(); ++i) {
            if (characters[i] == u'^') {
                colour = colours[characters[++i] - u'0'];
                continue;
            }
            const qzGlyph& glyph = *table[characters[i]];
            const float w = glyph.right - glyph.left;
            const float h = glyph.bottom - glyph.top;
            const float u0 = (glyph.left + 0.5f) / 1024.0f, u1 = (glyph.right + 0.5f) / 1024.0f;
            const float v0 = (glyph.top + 0.5f) / 16.0f, v1 = (glyph.bottom + 0.5f) / 16.0f;
            const float px = std::trunc(x);
            qzSpriteVertex* v = &vertices[static_cast<size_t>(4 * q)];
            v[0] = {px, 0, colour.r, colour.g, colour.b, colour.a, u0, v0};
            v[1] = {px, h, colour.r, colour.g, colour.b, colour.a, u0, v1};
            v[2] = {px + w, h, colour.r, colour.g, colour.b, colour.a, u1, v1};
            v[3] = {px + w, 0, colour.r, colour.g, colour.b, colour.a, u1, v0};
            uint16_t* index = &indices[static_cast<size_t>(6 * q)];
            const auto first = static_cast<uint16_t>((4 * q) & 0xFFFF);
            index[0] = first;
            index[1] = static_cast<uint16_t>(first + 2);
            index[2] = static_cast<uint16_t>(first + 1);
            index[3] = first;
            index[4] = static_cast<uint16_t>(first + 3);
            index[5] = static_cast<uint16_t>(first + 2);
            x += glyph.advance;
            ++q;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_PlainGlyphFill);

// A folder for the effects and the glyph cache, removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("qz_sprite_bench_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_);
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

private:
    std::filesystem::path previous_, folder_;
};

void BM_SpriteRendererGlyphsOnDevice(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    BenchFolder folder;
    auto window = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {800, 600}, 1);
    BenchFont font;
    qzTextureDesc desc;
    desc.usedWidth = desc.width = 1024;
    desc.usedHeight = desc.height = 16;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> page(video.CreateTexture(desc, 0));
    const qzSharedString text = ScreenOfText();
    font.MeasureText(text, 1e9f);
    font.UsePage(page.get());
    {
        qzSpriteRenderer renderer(&video);
        for (auto _ : state) {
            video.BeginScene();
            renderer.DrawText(text, &font, {0, 0}, {1, 1, 1, 1}, SpriteShaderAlpha);
            video.EndScene();
            video.Present();
        }
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_SpriteRendererGlyphsOnDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int64_t kPageBytes = 1024 * 1024 * 4;

// Renders (cache false) or reads (cache true) the first page of the outlined, blurred font.
void GlyphPage(benchmark::State& state, bool cache) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    BenchFolder folder;
    g_Variables.Set(u"FontSize", u"1024", true);
    auto window = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {16, 16}, 1);
    qzCharArray characters;
    for (uint32_t bit : {1u, 2u, 4u, 8u, 16u}) {
        AppendCharArray(characters, BuildCharacterSet(bit));
    }
    const auto makeFont = [&] {
        auto font = std::make_unique<qzCachedFont>(&video, u"BenchTitle", u"DejaVu Sans", 32, true);
        font->outline = 2.0f;
        font->blur = 1.0f;
        return font;
    };
    g_Variables.Set(u"WriteFontFiles", u"1", true);
    g_Variables.Set(u"WriteWiiFonts", u"0", true);
    makeFont()->CreateGlyphs(characters);  // writes the cache file
    const qzSharedString path = GlyphCacheName(u"BenchTitle", characters);
    for (auto _ : state) {
        auto font = makeFont();
        g_Variables.Set(u"WriteFontFiles", u"0", true);  // render only, the file stays
        qzTexture* page =
            cache ? ReadGlyphCache(*font, path) : RenderGlyphPage(*font, characters, path);
        benchmark::DoNotOptimize(page);
        delete page;
    }
    g_Variables.Set(u"WriteFontFiles", u"1", true);
    g_Variables.Set(u"WriteWiiFonts", u"1", true);
    state.SetBytesProcessed(state.iterations() * kPageBytes);
}

void BM_GlyphPageRender(benchmark::State& state) {
    GlyphPage(state, false);
}
BENCHMARK(BM_GlyphPageRender)->Unit(benchmark::kMillisecond);

void BM_GlyphPageFromCache(benchmark::State& state) {
    GlyphPage(state, true);
}
BENCHMARK(BM_GlyphPageFromCache)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_RATIOS({"glyphs", "BM_SpriteRendererGlyphs", "BM_PlainGlyphFill", qzRatio::kTime, 2.0},
                {"glyph page cache", "BM_GlyphPageFromCache", "BM_GlyphPageRender",
                 qzRatio::kThroughput, 10.0})
