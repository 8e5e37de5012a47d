// The race as a player meets it, measured: the demo race from the front menu's Race to its first
// frame drawn, the memory the running race holds, and 30 seconds of a recorded race played back
// and drawn at 800x600 (the demo data tree the build makes, a headless video device).
//
// Load: StartFrontMenuRace (what Race on the front menu does: a fresh game of 33 slots on the
// demo race's script, loaded in place) to the first frame presented; the seconds of one load,
// target half a second. Memory: the process's resident set while the race runs (after 10
// seconds of it), in megabytes, target 200. Playback: a 30-second race recorded with the
// player's car on a fixed weaving input, then played back from its replay file (the recorded
// scripts started again, the inputs sent again) with every frame updated, drawn and presented:
// frames per second of wall time, and the CPU time per frame in milliseconds (process CPU time,
// llvmpipe's threads included), through the forward renderer and the deferred renderer in turn.
// Without headless GL the same runs on the dedicated server's world, which draws nothing, and says
// so. These are reports: there is no baseline doing the same work.
#include "app/engine.h"
#include "race/replay/replay.h"
#include "race/replay/replay_recorder.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"

#include "bench/drawn_session.h"
#include "bench/ratio.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kRecordedSeconds = 30;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ProcessCpuSeconds() {
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

// The resident set now, in megabytes (VmRSS of /proc/self/status).
double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

qzLevelRuntime* CurrentLevel() {
    return qzDrawnSession::RunningLevel();
}

// Race on the front menu to the first frame presented; seconds, or -1 when it did not load.
double LoadOnce(qzDrawnSession& session) {
    ReleaseRaceGame();
    const double started = Now();
    StartFrontMenuRace(u"Scripts\\Demo.qzScript");
    qzLevelRuntime* level = CurrentLevel();
    if (level == nullptr || !level->IsLoaded()) {
        return -1.0;
    }
    session.Frame(level);
    return Now() - started;
}

// Records the race: the player's car weaves at full throttle after the countdown. The replay's
// file name, empty when nothing was recorded.
qzSharedString RecordRace(qzDrawnSession& session, double& residentMegabytes) {
    if (LoadOnce(session) < 0.0) {
        return {};
    }
    qzGameRoot* root = CurrentGameRoot();
    auto* recorder = dynamic_cast<qzReplayRecorder*>(root->ReplayRecorder());
    if (recorder == nullptr) {
        return {};
    }
    const qzSharedString name = recorder->FileName();
    qzCarInput input;
    input.SetThrottle(1.0f);
    input.SetGear(2);
    const int frames = static_cast<int>(kRecordedSeconds / kFrame);
    for (int frame = 0; frame < frames; ++frame) {
        if (frame > 200 && frame % 45 == 0) {
            input.SetSteering((frame / 45) % 2 == 0 ? 0.25f : -0.1f);
            if (auto* car = dynamic_cast<qzCar*>(
                    root->Level()->entityManager->GetEntity(root->players[0].carId))) {
                FeedCarInput(*car, input);
            }
        }
        session.Frame(root->Level());
        if (frame == 600) {
            residentMegabytes = ResidentMegabytes();
        }
    }
    ReleaseRaceGame();  // the level ends, the file closes
    return name;
}

// The recorded race played back through one renderer ("LightingQuality" when the level loads):
// frames per second of wall time and CPU milliseconds per frame of each run, and the resident
// memory ten seconds into the last.
struct Playback {
    Playback(const char* name, const char16_t* lightingQuality)
        : name(name), lightingQuality(lightingQuality) {}

    const char* name;
    const char16_t* lightingQuality;
    std::vector<double> framesPerSecond;
    std::vector<double> cpuMilliseconds;
    double resident = 0.0;

    bool PlayOnce(qzDrawnSession& session, const qzSharedString& replay) {
        g_Variables.Set(u"LightingQuality", lightingQuality, true);
        qzReplay* player = PlayReplay(replay);
        qzLevelRuntime* level = CurrentLevel();
        if (player == nullptr || !player->IsLoaded() || level == nullptr || !level->IsLoaded()) {
            return false;
        }
        player->loop = 0;
        int frames = 0;
        const double wallStarted = Now();
        const double cpuStarted = ProcessCpuSeconds();
        while (player->Clock() < player->EndTime() && frames < 10 * kRecordedSeconds * 60) {
            session.Frame(level);
            ++frames;
            if (frames == 600) {
                resident = ResidentMegabytes();
            }
        }
        const double wall = Now() - wallStarted;
        const double cpu = ProcessCpuSeconds() - cpuStarted;
        framesPerSecond.push_back(frames / wall);
        cpuMilliseconds.push_back(cpu * 1000.0 / frames);
        ReleaseRaceGame();
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    // Loads in place, as the session benchmark's: no loading screen (its fades are not load).
    qzDrawnSession session("qz_replay_bench");
    const double cold = LoadOnce(session);
    std::printf("demo race from Race to its first frame, caches cold: %.3f s\n", cold);
    std::vector<double> loads;
    for (int i = 0; i < 7; ++i) {
        const double seconds = LoadOnce(session);
        if (seconds >= 0.0) {
            loads.push_back(seconds);
        }
    }
    ReleaseRaceGame();

    double resident = 0.0;
    const qzSharedString replay = RecordRace(session, resident);
    if (replay.IsEmpty()) {
        std::printf("the demo race did not load or record\n");
        return 1;
    }
    // The two renderers' runs alternate, so that a change of the machine's load touches both.
    Playback forward{"forward renderer", u"0"};
    Playback deferred{"deferred renderer", u"1"};
    for (int run = 0; run < 3; ++run) {
        for (Playback* playback : {&forward, &deferred}) {
            if (!playback->PlayOnce(session, replay)) {
                std::printf("the recorded race did not play back\n");
                return 1;
            }
        }
    }
    g_Variables.Set(u"LightingQuality", u"0", true);
    std::printf(
        "%s; resident memory during the race: %.1f MB, during the deferred playback: "
        "%.1f MB\n",
        session.Draws() ? "drawn at 800x600" : "not drawn", resident, deferred.resident);
    qz_bench::PrintFigure("demo race load to first frame, seconds", loads, true, 0.5, "loads");
    qz_bench::PrintFigure("resident megabytes during the race", {resident}, true, 200.0, "runs");
    for (const Playback* playback : {&forward, &deferred}) {
        qz_bench::PrintFigure(
            ("30 s replay played back, " + std::string(playback->name) + ", frames per second")
                .c_str(),
            playback->framesPerSecond, false, 0, "runs");
        qz_bench::PrintFigure(("30 s replay played back, " + std::string(playback->name) +
                               ", CPU milliseconds per frame")
                                  .c_str(),
                              playback->cpuMilliseconds, false, 0, "runs");
    }
    return 0;
}
