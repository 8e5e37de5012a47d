// The racing HUD's figures for one frame: every answer the demo race HUD's elements ask of their
// functions (lap, race time, lap time, place, speed, gear and its colour, the mirror's opacity),
// on the demo race loaded headless with a race of four racers, against the same texts formatted
// straight from the same numbers. The drawing of the elements is not part of it (the benchmark
// has no video device), nor is the mirror's picture.
//
// Figures: the answers' CPU milliseconds per frame (target 0.3), and their time over the plain
// formatting (a report).
#include "app/engine.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "menu/menu_function.h"
#include "menu/value_messages.h"
#include "model/physics/physics_library.h"
#include "race/hud/functions/hud_function.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"

#include "bench/ratio.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The demo race, loaded once for the program.
class HUDRace {
public:
    HUDRace() {
        folder_ = std::filesystem::temp_directory_path() / "qz_hud_bench";
        std::filesystem::create_directories(folder_ / "Write");
        std::filesystem::current_path(folder_);
        g_Engine.Init(0);
        g_Variables.Set(u"WritePath",
                        qzSharedString::FromNarrow(((folder_ / "Write").string() + "\\").c_str()),
                        true);
        data_ = std::make_unique<qzDirectoryFS>(
            qzSharedString::FromNarrow((std::string(QZ_DATA_DIR) + "/").c_str()));
        MountFileSystem(data_.get(), true);
        RegisterPhysics();
        LoadRacingHUDFunctions();
        StartScriptGame(u"Scripts\\Demo.qzScript");
        level = g_LevelRuntime;
        if (level == nullptr) {
            return;
        }
        car = dynamic_cast<qzCar*>(level->GetPlayerEntity(0));
        finish = dynamic_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
        if (finish == nullptr) {
            finish = new qzFinish;
            finish->SetOwner(level);
            finish->lapCount = 3;
            level->entityManager->AddEntity(finish);
        }
        finish->racers.resize(4);
        for (int32_t i = 0; i < 4; ++i) {
            finish->racers[i].carId = i == 0 && car != nullptr ? car->GetEntityId() : 900000 + i;
            finish->racers[i].place = (i + 1) % 4;
        }
        finish->racers[0].stamps = {61.5f};
        finish->raceClock = 83.25f;
    }
    ~HUDRace() {
        ReleaseRaceGame();
        ShutdownPhysics();
        data_.reset();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

    qzLevelRuntime* level = nullptr;
    qzCar* car = nullptr;
    qzFinish* finish = nullptr;

private:
    std::filesystem::path folder_;
    std::unique_ptr<qzDirectoryFS> data_;
};

HUDRace& Race() {
    static HUDRace race;
    return race;
}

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
    if (race.car == nullptr) {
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
    if (race.car == nullptr) {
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

QZ_BENCH_RATIOS({"hud answers ms per frame", "BM_HUDAnswers", nullptr, qzRatio::kSeconds, 0.3,
                 1000.0},
                {"hud answers", "BM_HUDAnswers", "BM_PlainHUDTexts", qzRatio::kTime, 0.0})
