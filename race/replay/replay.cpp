/*
 * Plays a recorded game back by starting the scripts stored in its file and dispatching the
 * recorded messages to their receivers as the replay clock passes their times. The constructor
 * reads the file and fills the root's player slots, `Restart` loads the level from the beginning,
 * and `Advance` then moves the clock step by step. There is no way to run backwards, so seeking to
 * an earlier time restarts and plays forward again. A loop requested at the end is only noted, and
 * a frame listener carries it out between frames. The root must know the player before `Restart`
 * runs, as both ways of starting a replay ensure.
 */
#include "race/replay/replay.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "platform/text/random.h"
#include "race/replay/replay_recorder.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"

#include <algorithm>
#include <cmath>

// Raised to 1 by `Restart` while it starts the scripts and lowered afterwards, so code running
// during that load can tell a replay's start from an ordinary one.
uint8_t g_ReplayRestart = 0;

namespace {

// Camera modes a change draws from: 0 to 4 one time in nine each, 9 (the finish view) the rest.
int32_t DrawCameraMode() {
    // The draw gives 0 to 8; 5, 6, 7 and 8 all become 9, so that mode comes up four times in nine.
    const int32_t drawn = qz::platform::Rand() % 9;
    return drawn >= 5 ? 9 : drawn;
}

// The longest step the level's world takes in one update.
float LongestStep() {
    // The lower bound keeps the step positive even if the variable is 0 or negative; otherwise the
    // updates in `Seek` would not move the clock forward.
    return std::max(g_Variables.Get(u"MaxElapsedTime").GetFloat(0.1f), 1.0f / 240.0f);
}

}  // namespace

// On an unreadable or refused file it returns before touching the root's settings or setting
// `loaded`. A file that breaks off partway is still played, up to the end time that was read.
qzReplay::qzReplay(const qzSharedString& fileName, qzGameRoot* root) : root_(root) {
    MountWriteFolderSource();  // where recordings are written
    std::unique_ptr<qzInputStream> in = OpenFile(fileName);
    if (in->Size() < 0) {
        ConsolePrintf(&g_Console, "^1The replay %ls cannot be read", fileName.CStr());
        return;
    }
    switch (file_.Read(*in)) {
        case qzReplayFile::kNotReplay:
            ConsolePrintf(&g_Console, "^1%ls is no replay", fileName.CStr());
            return;
        case qzReplayFile::kRefused:
            ConsolePrintf(&g_Console, "^1The replay %ls is refused: %s", fileName.CStr(),
                          file_.problem.c_str());
            return;
        case qzReplayFile::kRead:
            break;
    }
    if (!file_.problem.empty()) {
        ConsolePrintf(&g_Console, "The replay %ls ends early (%s): it plays to %.2f s",
                      fileName.CStr(), file_.problem.c_str(), static_cast<double>(file_.endTime));
    }
    if (root_ != nullptr) {
        root_->lapOverride = file_.lapOverride;
        root_->secondRaceSetting = file_.secondRaceSetting;
        // The slots are matched to the recorded players by number: surplus ones are dropped and
        // missing ones added, so index i means the same player in both lists.
        root_->players.resize(file_.players.size());
        for (size_t i = 0; i < file_.players.size(); ++i) {
            const qzPlayerSlot& stored = file_.players[i];
            qzPlayerSlot& slot = root_->players[i];
            slot.name = stored.name;
            slot.carName = stored.carName;
            slot.setup = stored.setup;
            slot.slotNumber = stored.slotNumber;
            slot.aiFlag = stored.aiFlag;
            slot.remoteId = stored.remoteId;
            std::copy(std::begin(stored.factors), std::end(stored.factors), slot.factors);
        }
    }
    endTime = file_.endTime;
    loaded = 1;
    cameraTimer = kCameraPeriod;
}

// The root holds a pointer to this object, which has to be cleared before the object is gone.
qzReplay::~qzReplay() {
    if (root_ != nullptr) {
        root_->ForgetReplayObject(this);
    }
}

void qzReplay::Restart() {
    // The clock starts with the level's load, as the recorder's did: the steps the level's
    // start runs count on both.
    clock = 0.0f;
    nextEvent = 0;
    loopPending = 0;
    g_ReplayRestart = 1;
    if (root_ != nullptr && !file_.scripts.empty()) {
        root_->RequestFullLoad();
        root_->StartScripts(file_.scripts, true, true, true);
    }
    g_ReplayRestart = 0;
}

// Delivers the events that are due, then moves the clock. An event is compared with the clock from
// before this step: with steps of 0.04 s, one at 0.05 s goes out on the third call, when the clock
// stands at 0.08. The loop relies on the events being sorted by time.
void qzReplay::Advance(float step) {
    qzEntityManager* manager = root_ != nullptr ? root_->GetEntityManager() : nullptr;
    const int32_t count = static_cast<int32_t>(file_.events.size());
    std::vector<uint8_t> payload;
    while (nextEvent < count && clock >= file_.events[static_cast<size_t>(nextEvent)].time) {
        const qzReplayEvent& event = file_.events[static_cast<size_t>(nextEvent)];
        // Counted on before the dispatch, so an event whose receiver is gone is skipped for good
        // and does not stall the loop.
        ++nextEvent;
        qzEntity* receiver = manager != nullptr ? manager->GetEntity(event.receiverId) : nullptr;
        if (receiver == nullptr) {
            continue;  // gone since (or never made in this run)
        }
        // The receiver gets a writable pointer, so it works on a copy and the recorded bytes stay
        // intact for the next restart.
        payload = event.payload;
        receiver->Dispatch(event.messageId, payload.empty() ? nullptr : payload.data(),
                           static_cast<int32_t>(payload.size()), event.sender);
    }
    // Holding the clock at the end time gives `Seek` an exact value to reach.
    clock = std::min(clock + step, endTime);
    cameraTimer -= step;
    // Each time the period runs out, one mode is drawn and given to all players' cameras alike.
    if (cameraTimer < 0.0f) {
        lastCameraMode = DrawCameraMode();
        if (qzLevelRuntime* level = root_ != nullptr ? root_->Level() : nullptr) {
            for (qzPlayerEntry& entry : level->Players()) {
                if (entry.camera != nullptr) {
                    entry.camera->SetMode(lastCameraMode);
                }
            }
        }
        cameraTimer = kCameraPeriod;
    }
}

// Moves to a time by running the level's own updates, so a long jump costs as many updates as the
// time holds: 10 s at a longest step of 0.1 s takes about 100. Times past the end are cut to the
// end time.
void qzReplay::Seek(float time) {
    // The updates below run game code that could ask for another seek; the flag makes such a
    // nested call do nothing.
    if (seeking_ || root_ == nullptr) {
        return;
    }
    seeking_ = true;
    const float target = std::min(time, endTime);
    // A target equal to the clock needs no restart, so seeking to 0 on a replay that has not moved
    // does nothing.
    if (target < clock) {
        Restart();
    }
    // The level's world steps at most its longest step per update: run updates until the
    // clock has reached the time (the clock stops at the end time, so it gets there).
    const float longest = LongestStep();
    for (int32_t guard = 0; clock < target && guard < 1000000; ++guard) {
        qzLevelRuntime* level = root_->Level();
        // Checked before every update, because an update can start a load, make the level leave or
        // replace the player. The guard count bounds the loop if the clock stops advancing.
        if (level == nullptr || !level->IsLoaded() || root_->IsLoading() || level->IsLeaving() ||
            root_->ReplayPlayer() != this) {
            break;
        }
        // The last step is shortened to what remains, so the clock lands on the target without
        // overshooting.
        level->Update(std::min(target - clock, longest));
    }
    g_Engine.RestartFrameTimer();
    seeking_ = false;
}

// Looping takes precedence over holding at the end; with neither set, the level is asked to leave.
void qzReplay::ReachedEnd() {
    if (loop != 0) {
        // Only noted here, because restarting would reload the level while it may still be in the
        // middle of its update.
        loopPending = 1;
    } else if (holdAtEnd != 0) {
        return;
    } else if (qzLevelRuntime* level = root_ != nullptr ? root_->Level() : nullptr) {
        level->RequestLeave();
    }
}

void RunPendingReplayLoop() {
    qzGameRoot* root = CurrentGameRoot();
    auto* player = root != nullptr ? dynamic_cast<qzReplay*>(root->ReplayPlayer()) : nullptr;
    if (player != nullptr && player->loopPending != 0) {
        // Cleared before the seek, so one request leads to one restart.
        player->loopPending = 0;
        player->Seek(0.0f);
    }
}

qzReplay* PlayReplay(const qzSharedString& fileName) {
    qzGameRoot& root = EnsureGameRoot();
    // The earlier replay is stopped first, before the new player takes its place in the root.
    root.StopReplay();
    auto* player = new qzReplay(fileName, &root);
    root.SetReplayPlayer(player);
    player->Restart();
    // The comparison comes first because the root may have dropped the player during the restart,
    // and its manager must not be asked for in that case.
    if (root.ReplayPlayer() == player && player->GetManager() == nullptr) {
        // No level took it (an empty replay, or a level that did not load): the game still
        // owns it until it stops the replay.
        ConsolePrintf(&g_Console, "^1The replay %ls did not start a level", fileName.CStr());
    }
    return player;
}

qzReplay* StopAndReplay(qzGameRoot* root) {
    auto* recorder =
        root != nullptr ? dynamic_cast<qzReplayRecorder*>(root->ReplayRecorder()) : nullptr;
    if (recorder == nullptr) {
        ConsolePrintf(&g_Console, "^1There is no recording of this game to play back");
        return nullptr;
    }
    // The name is copied out while the recorder still exists. The recorder is then closed before
    // the new player opens the same file for reading.
    const qzSharedString fileName = recorder->FileName();
    recorder->Close();
    recorder->Destroy(1);
    root->DetachTransports();
    auto* player = new qzReplay(fileName, root);
    root->SetReplayPlayer(player);
    player->Restart();
    return player;
}

namespace {

// Makes the loop a replay asked for at its end, between frames.
class qzReplayLoopListener final : public qzFrameListener {
public:
    void OnFrame(float) override { RunPendingReplayLoop(); }
};

qzReplayLoopListener& LoopListener() {
    // One static listener gives the same address every time, which registering and releasing
    // depend on to find it in the engine's list.
    static qzReplayLoopListener listener;
    return listener;
}

QZ_CONSOLE_COMMAND(qzLoadReplayCommand, u"LOADREPLAY");
QZ_CONSOLE_COMMAND(qzSeekCommand, u"SEEK");

void qzLoadReplayCommand::Execute(const qzSharedString& arguments) {
    const qzSharedString name = arguments.Trim();
    if (name.IsEmpty()) {
        ConsolePrintf(&g_Console, "LOADREPLAY needs a replay name (<name>.qzReplay)");
        return;
    }
    if (!IsDataRelativeName("LOADREPLAY", name)) {
        return;
    }
    // The extension is added here, so "race1" plays "race1.qzReplay".
    PlayReplay(FormatString(u"%ls.qzReplay", name.CStr()));
}

void qzSeekCommand::Execute(const qzSharedString& arguments) {
    qzGameRoot* root = CurrentGameRoot();
    auto* player = root != nullptr ? dynamic_cast<qzReplay*>(root->ReplayPlayer()) : nullptr;
    if (player == nullptr) {
        ConsolePrintf(&g_Console, "SEEK needs a replay: play one with LOADREPLAY");
        return;
    }
    player->Seek(arguments.Trim().ToFloat());
}

}  // namespace

void RegisterReplayCommands(qzEngine& engine) {
    static qzLoadReplayCommand loadReplay;
    static qzSeekCommand seek;
    engine.AddCommand(&loadReplay);
    engine.AddCommand(&seek);
    InstallReplayRecording();
    // The listener is added only if it is absent, so registering again does not run the loop check
    // twice per frame.
    std::vector<qzFrameListener*>& listeners = engine.frameListeners;
    if (std::find(listeners.begin(), listeners.end(), &LoopListener()) == listeners.end()) {
        listeners.push_back(&LoopListener());
    }
}

void ReleaseReplayCommands() {
    ReleaseStartReplay();
    // Takes the listener out of the engine's list so that no frame calls it after the release.
    std::erase(g_Engine.frameListeners, &LoopListener());
    ReleaseReplayRecording();
}
