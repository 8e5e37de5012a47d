// A race on the demo track, headless: the demo race's four cars (the player's coupe and three
// computer cars) through the countdown and on, the level stepped at its fixed physics step
// without a video device (the dedicated server's world, which draws nothing), as fast as the
// machine allows.
//
// The figure: simulated seconds per real second, the median of seven runs of 30 simulated
// seconds each from a fresh load (the load itself not timed). After the release the player's
// car drives a fixed input (full throttle in second gear with a little steering, a wide circle
// off the road and back).
// A report, with no baseline doing the same work.
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"

#include "bench/drawn_session.h"
#include "bench/ratio.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSimulatedSeconds = 30;

class Race {
public:
    // Loads the demo race afresh and runs it; the real seconds the running took (0 when the
    // race did not load).
    double Run() {
        ReleaseRaceGame();
        StartScriptGame(u"Scripts\\Demo.qzScript");
        qzGameRoot* root = CurrentGameRoot();
        if (root == nullptr || root->Level() == nullptr) {
            return 0.0;
        }
        qzLevelRuntime* level = root->Level();
        qzCarInput drive;
        drive.SetThrottle(1.0f);
        drive.SetSteering(0.15f);
        drive.SetGear(2);
        const int steps = static_cast<int>(kSimulatedSeconds / kStep);
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i) {
            if (i * kStep > 3.0f) {
                if (auto* car = dynamic_cast<qzCar*>(
                        level->entityManager->GetEntity(root->players[0].carId))) {
                    FeedCarInput(*car, drive);
                }
            }
            level->Update(kStep);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ReleaseRaceGame();
        return seconds;
    }

private:
    qzDrawnSession session_{"qz_race_bench", qzDrawnSession::kNoDevice};
};

}  // namespace

int main() {
    Race race;
    std::vector<double> rates;
    for (int i = 0; i < 7; ++i) {
        const double seconds = race.Run();
        if (seconds > 0.0) {
            rates.push_back(kSimulatedSeconds / seconds);
        }
    }
    qz_bench::PrintFigure("4-car demo race, simulated seconds per real second", rates, false, 0,
                          "runs");
    return rates.empty() ? 1 : 0;
}
