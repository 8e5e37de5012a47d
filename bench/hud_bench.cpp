// The racing HUD's figures, on the demo race loaded with a headless 800x600 video device and run
// until its racing HUD shows (the race under way, the player's car driven by the race driver):
//
// - "hud frame": the HUD's pass of one frame (every listed menu laid out and drawn: the panels,
//   the texts asked of their functions, the minimap and its markers), the mirror hidden, in CPU
//   milliseconds of the thread that draws, target 0.3 ms. The frame is presented after each pass
//   (not timed), so the draws are really made; the pass's draw count is checked.
// - "hud frame against glyphs": the same pass over the CPU time the sprite renderer takes to draw
//   kBudgetGlyphs glyphs on a device in memory (the sprite benchmark's glyphs), which is 0.3 ms
//   on this machine kind when it is idle: the target as a ratio that holds on a busy machine.
// - "mirror added frame": a whole drawn frame (the level's views, the HUD, the picture shown) with
//   the rear-view mirror against the same frame with the mirror hidden, in milliseconds of wall
//   time (a report); the mirror's picture count is checked on both sides.
// - "hud answers": every answer the HUD's text and colour elements ask of their functions, against
//   the same texts formatted straight from the same numbers (a report).
#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "menu/menu_function.h"
#include "menu/value_messages.h"
#include "race/hud/functions/player_mirror.h"
#include "race/hud/hud.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "scene/render_messages.h"
#include "vehicles/car/car.h"

#include "bench/bench_font.h"
#include "bench/drawn_session.h"
#include "bench/ratio.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Glyphs the sprite renderer draws in 0.3 ms of CPU time on this machine kind (about 10 ns a
// glyph, measured by this program at loads of 15 to 19 on 8 cores).
constexpr int kBudgetGlyphs = 30000;

double ThreadCpuSeconds() {
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The demo race with its racing HUD showing, loaded once for the program.
class HUDRace {
public:
    HUDRace() {
        g_Variables.Set(u"TestAutoPilot", u"1", true);
        StartScriptGame(u"Scripts\\Demo.qzScript");
        level = qzDrawnSession::RunningLevel();
        if (level == nullptr || !session_.Draws()) {
            return;
        }
        // Ten seconds after the HUD first shows: the countdown over, the cars racing.
        int shownFrames = 0;
        for (int frame = 0; frame < 60 * 60 && shownFrames < 600; ++frame) {
            session_.Frame(level);
            if (qzHUD::Current() != nullptr && !qzHUD::Current()->Menus().empty()) {
                ++shownFrames;
            }
        }
        if (shownFrames == 0) {
            std::printf("the demo race's HUD did not show in a minute of racing\n");
            level = nullptr;
            return;
        }
        hud = qzHUD::Current();
        car = dynamic_cast<qzCar*>(level->GetPlayerEntity(0));
        finish = dynamic_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
        mirror = dynamic_cast<qzPlayerMirror*>(FindMenuFunctionByName(u"qzPlayerMirror"));
    }

    bool Ready() const { return level != nullptr && car != nullptr && finish != nullptr; }

    qzLevelRuntime* level = nullptr;
    qzHUD* hud = nullptr;
    qzCar* car = nullptr;
    qzFinish* finish = nullptr;
    qzPlayerMirror* mirror = nullptr;

private:
    qzDrawnSession session_{"qz_hud_bench"};
};

// Made at first use and ended by main: the engine's own statics are gone by the time a static
// of this program would end.
std::unique_ptr<HUDRace> g_race;

HUDRace& Race() {
    if (!g_race) {
        g_race = std::make_unique<HUDRace>();
    }
    return *g_race;
}

void ShowMirror(bool shown) {
    g_Variables.Set(u"PlayerMirror", shown ? u"1" : u"0", true);
}

void BM_HUDFrame(benchmark::State& state) {
    HUDRace& race = Race();
    if (!race.Ready() || race.hud == nullptr) {
        state.SkipWithError("the demo race's HUD did not show (no headless GL?)");
        return;
    }
    ShowMirror(false);
    qzVideo* video = EngineVideo();
    qzRender pass;
    pass.camera = race.level->GetPlayerCamera(0);
    pass.pass = qzHUD::kHUDPass;
    pass.passMask = RenderPassMask(qzHUD::kHUDPass);
    uint32_t draws = 0;
    for (auto _ : state) {
        video->BeginScene();
        const double started = ThreadCpuSeconds();
        SendMessageTo(race.hud, qzMessages::qzRender, &pass);
        state.SetIterationTime(ThreadCpuSeconds() - started);
        video->EndScene();
        draws = video->drawCalls;
        video->Present();
    }
    state.counters["draws"] = draws;
    if (draws == 0) {
        state.SkipWithError("the HUD's pass drew nothing");
    }
}
BENCHMARK(BM_HUDFrame)->UseManualTime();

// The sprite renderer's glyphs, as the sprite benchmark draws them, kBudgetGlyphs at a time.
void BM_BudgetGlyphs(benchmark::State& state) {
    RecordingVideo video(800, 600, false);
    qz_bench::BenchFont font;
    const qzSharedString text = qz_bench::ScreenOfText(kBudgetGlyphs);
    font.MeasureText(text, 1e9f);  // every glyph made before timing
    qzSpriteRenderer renderer(&video);
    for (auto _ : state) {
        renderer.DrawText(text, &font, {0, 0}, {1, 1, 1, 1}, SpriteShaderAlpha);
    }
    state.SetItemsProcessed(state.iterations() * kBudgetGlyphs);
}
BENCHMARK(BM_BudgetGlyphs);

// One whole frame drawn and presented, without updating (the same picture every time), with the
// mirror shown or hidden; wall time.
void DrawnFrame(benchmark::State& state, bool mirrorShown) {
    HUDRace& race = Race();
    if (!race.Ready() || race.mirror == nullptr) {
        state.SkipWithError("the demo race's HUD did not show (no headless GL?)");
        return;
    }
    ShowMirror(mirrorShown);
    qzVideo* video = EngineVideo();
    const int32_t picturesBefore = race.mirror->PicturesRendered();
    for (auto _ : state) {
        const double started = WallSeconds();
        video->BeginScene();
        race.level->Render();
        video->EndScene();
        video->Present();
        state.SetIterationTime(WallSeconds() - started);
    }
    const int32_t pictures = race.mirror->PicturesRendered() - picturesBefore;
    state.counters["mirror pictures"] = pictures;
    if ((pictures > 0) != mirrorShown) {
        state.SkipWithError(mirrorShown ? "the mirror drew no picture"
                                        : "the hidden mirror drew pictures");
    }
}

void BM_FrameWithMirror(benchmark::State& state) {
    DrawnFrame(state, true);
}
BENCHMARK(BM_FrameWithMirror)->UseManualTime();

void BM_FrameWithoutMirror(benchmark::State& state) {
    DrawnFrame(state, false);
}
BENCHMARK(BM_FrameWithoutMirror)->UseManualTime();

struct TextElement {
    const char16_t* function;
    const char16_t* key;
};

// The demo race HUD's text elements with a function.
const TextElement kTexts[] = {
    {u"qzPlayerRaceLap", u"%d/%d"}, {u"qzRaceTime", u"%d:%05.2f"}, {u"qzLapTime", u"%d:%05.2f"},
    {u"qzPlayerRacePos", u"%d/%d"}, {u"qzPlayerSpeed", u"0"},      {u"qzPlayerGear", u"N"},
};

void BM_HUDAnswers(benchmark::State& state) {
    HUDRace& race = Race();
    if (!race.Ready()) {
        state.SkipWithError("the demo race did not load");
        return;
    }
    std::vector<qzEntity*> functions;
    for (const TextElement& element : kTexts) {
        functions.push_back(FindMenuFunctionByName(element.function));
    }
    qzEntity* gear = FindMenuFunctionByName(u"qzPlayerGear");
    qzEntity* mirror = FindMenuFunctionByName(u"qzPlayerMirror");
    qzPropertyList parameters;
    parameters.Set(u"PlayerIndex", u"0");
    qzMenuTextMsg text;
    qzMenuColorMsg colour;
    for (auto _ : state) {
        for (size_t i = 0; i < functions.size(); ++i) {
            text.parameters = parameters;
            text.textKey = kTexts[i].key;
            SendMessageTo(functions[i], qzMessages::qzMenuText, &text);
            benchmark::DoNotOptimize(text.text.CStr());
        }
        for (qzEntity* function : {gear, mirror}) {
            colour.parameters = parameters;
            SendMessageTo(function, qzMessages::qzMenuColor, &colour);
            benchmark::DoNotOptimize(colour.colour);
        }
    }
}
BENCHMARK(BM_HUDAnswers);

// The same six texts and two colours, formatted straight from the numbers.
void BM_PlainHUDTexts(benchmark::State& state) {
    HUDRace& race = Race();
    if (!race.Ready()) {
        state.SkipWithError("the demo race did not load");
        return;
    }
    qzSharedString texts[6];
    qzColour colours[2];
    for (auto _ : state) {
        texts[0] = FormatString(u"%d/%d", 1, 3);
        texts[1] = FormatRaceTime(race.finish->raceClock, u"%d:%05.2f", true);
        texts[2] = FormatRaceTime(race.finish->raceClock - 61.5f, u"%d:%05.2f", true);
        texts[3] = FormatString(u"%d/%d", 2, 4);
        texts[4] = FormatString(u"%.0f", static_cast<double>(race.car->GetLinearVel().z * 0.27f));
        texts[5] = g_Engine.Language().GetText(80011 + race.car->gear);
        colours[0] = {1.0f, 1.0f, 1.0f, 1.0f};
        colours[1].a = g_Variables.Get(u"PlayerMirror").GetFloat(0.0f);
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(colours);
    }
}
BENCHMARK(BM_PlainHUDTexts);

}  // namespace

int main(int argc, char** argv) {
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"hud frame ms", "BM_HUDFrame", nullptr, qzRatio::kSeconds, 0.3, 1000.0},
         {"hud frame against glyphs", "BM_HUDFrame", "BM_BudgetGlyphs", qzRatio::kTime, 1.0},
         {"mirror added frame ms", "BM_FrameWithMirror", "BM_FrameWithoutMirror",
          qzRatio::kDifference, 0.0, 1000.0},
         {"hud answers", "BM_HUDAnswers", "BM_PlainHUDTexts", qzRatio::kTime, 0.0}});
    g_race.reset();
    return result;
}
