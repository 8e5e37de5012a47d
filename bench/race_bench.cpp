// A race on the demo track, headless: the demo race's four cars (the player's coupe and three
// computer cars) through the start and three laps to the results, the level stepped at its fixed
// physics step and never drawn, as fast as the machine allows. The race driver steers the
// player's car (TestAutoPilot), so every run drives the same race. The level is the client
// world of a headless video device: on the dedicated server's world the demo race's start never
// releases the cars from the grid, so there is no race to time there.
//
// The figure: simulated seconds per real second, the median of five races from a fresh load
// each (the load itself not timed), with the simulated length of a race and how many finished
// it printed beside. A race that has not given its results after ten simulated minutes is cut
// there. A report, with no baseline doing the same work.
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"

#include "bench/drawn_session.h"
#include "bench/ratio.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kLaps = 3;
constexpr float kLongestRace = 600.0f;

struct RaceRun {
    double realSeconds = 0.0;
    double simulatedSeconds = 0.0;
    bool finished = false;
};

class Race {
public:
    Race() {
        g_Variables.Set(u"TestAutoPilot", u"1", true);
        g_Variables.Set(u"TestLapCount", FormatString(u"%d", kLaps), true);
    }

    // Loads the demo race afresh and runs it to its results; nothing when it did not load.
    RaceRun Run() {
        RaceRun run;
        ReleaseRaceGame();
        StartScriptGame(u"Scripts\\Demo.qzScript");
        qzLevelRuntime* level = qzDrawnSession::RunningLevel();
        if (level == nullptr) {
            return run;
        }
        const auto* finish =
            dynamic_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
        const int limit = static_cast<int>(kLongestRace / kStep);
        int steps = 0;
        const auto started = std::chrono::steady_clock::now();
        while (steps < limit && (finish == nullptr || finish->resultsDone == 0)) {
            level->Update(kStep);
            ++steps;
        }
        run.realSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        run.simulatedSeconds = steps * static_cast<double>(kStep);
        run.finished = finish != nullptr && finish->resultsDone != 0;
        ReleaseRaceGame();
        return run;
    }

private:
    qzDrawnSession session_{"qz_race_bench"};
};

}  // namespace

int main() {
    Race race;
    std::vector<double> rates;
    std::vector<double> lengths;
    int finished = 0;
    for (int i = 0; i < 5; ++i) {
        const RaceRun run = race.Run();
        if (run.realSeconds > 0.0) {
            rates.push_back(run.simulatedSeconds / run.realSeconds);
            lengths.push_back(run.simulatedSeconds);
            finished += run.finished ? 1 : 0;
        }
    }
    std::printf("%d of %zu races gave their results; simulated length of a race:", finished,
                lengths.size());
    for (double length : lengths) {
        std::printf(" %.1f s", length);
    }
    std::printf("\n");
    qz_bench::PrintFigure("4-car demo race of three laps, simulated seconds per real second", rates,
                          false, 0, "races");
    return rates.empty() ? 1 : 0;
}
