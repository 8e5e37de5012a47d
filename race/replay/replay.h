// The replay player: plays a replay file (race/replay/replay_file.h) back inside the running
// level. It puts the recorded player slots and race settings into the game, restarts the
// recorded mission scripts, and sends every recorded message to its receiver again when the
// playback clock reaches the message's time; the same scripts fed the same messages at the same
// times drive the same race. Every 10 seconds it puts every player's camera in a mode drawn at
// random; at its end it loops, unless told to stop there; it can seek to any time.
//
//     LOADREPLAY Replays\Race     plays "Replays\Race.qzReplay" (a game is made when none runs)
//     SEEK 30                     moves the replay being played to 30 seconds
//
//     qzReplay* player = PlayReplay(u"Replays\\Race.qzReplay");   // the game keeps it
//     player->loop = 0;                                           // end instead of looping
//
// The game keeps the player as its replay player and the level's manager owns it (it ends with
// the level, or when the game stops the replay); the level's physics ticks advance it before
// their `qzPreUpdate` phase, and the game's update loops it at its end.
//
// Decisions:
// - A file that cannot be read, is no replay or is refused (race/replay/replay_file.h) says so
//   on the console and gives an empty player: no scripts, no events, length 0.
// - A payload is handed to its receiver as a copy: a handler that changes its payload does not
//   change the replay, which must send the same bytes again after a seek.
// - A restart loads the level afresh, even when it runs the same world: a level started again
//   in place keeps what its first run left in the world (the order of its collision space, moved
//   objects), and the computer cars would then drive a little differently from the recording.
//   The playback clock starts with the load, as the recorder's did, so the steps the level's
//   start runs count on both.
// - Seeking runs the level forward in updates of at most the world's longest step
//   (`MaxElapsedTime`) until the playback clock reaches the time: one update of the whole
//   distance would be cut to that step by the world, and the replay would not get there. While
//   the loading screen loads the level again, a seek ends at 0.
// - Looping is made between frames (`RunPendingReplayLoop`, from the engine's frame listeners):
//   the game's update, which finds the end, runs inside the level's own update, and a restart
//   replaces that level. A replay told not to loop asks the level to leave at its end (as
//   Escape does): a race watched from its results goes back to where the race was started.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "race/replay/replay_file.h"
#include "race/session/game_root.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

class qzEngine;

// Set while a replay restarts its level's scripts.
extern uint8_t g_ReplayRestart;

class qzReplay : public qzEntity, public qzReplayPlayback {
    QZ_CLASS(qzReplay, qzEntity, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    static constexpr float kCameraPeriod = 10.0f;

    // Reads the file through the file systems and puts its slots and race settings into the
    // game; an unreadable file gives an empty player.
    qzReplay(const qzSharedString& fileName, qzGameRoot* root);
    ~qzReplay() override;

    // The recorded scripts started again as the game's level; playback from 0.
    void Restart();
    void OnUserInput(float*) {}
    void OnUpdate(float*) {}

    // qzReplayPlayback
    void Advance(float step) override;
    bool IsLoaded() const override { return loaded != 0; }
    float Clock() const override { return clock; }
    float EndTime() const override { return endTime; }
    void Seek(float time) override;
    // Looping asks for a seek to 0, which the frame after (`RunPendingReplayLoop`) makes; a
    // replay that does not loop leaves the level.
    void ReachedEnd() override;

    const std::vector<qzSharedString>& Scripts() const { return file_.scripts; }
    const std::vector<qzReplayEvent>& Events() const { return file_.events; }

    int32_t nextEvent = 0;
    float cameraTimer = 0.0f;
    float clock = 0.0f;
    float endTime = 0.0f;
    uint8_t loaded = 0;
    uint8_t loop = 1;
    uint8_t loopPending = 0;
    // Set (with the loop flag clear): the end holds the replay there instead of leaving the
    // level, for a screen that sends it back to the start itself (the replay controls).
    uint8_t holdAtEnd = 0;
    // The camera mode the last change drew (-1 before the first).
    int32_t lastCameraMode = -1;

private:
    qzGameRoot* root_;
    qzReplayFile file_;
    bool seeking_ = false;
};

// LOADREPLAY: stops any replay or recording of the current game (made when there is none) and
// plays the file; the player, which the game keeps.
qzReplay* PlayReplay(const qzSharedString& fileName);
// Closes the game's recording and plays it back in the game at once (network transports
// dropped); null when the game records nothing.
qzReplay* StopAndReplay(qzGameRoot* root);

// LOADREPLAY and SEEK, every level's recording, and the frame listener that makes a replay's
// loop between frames (start-up calls it once; `ReleaseReplayCommands` at shut-down).
void RegisterReplayCommands(qzEngine& engine);
void ReleaseReplayCommands();
// Between frames: the loop a replay asked for at its end, made now.
void RunPendingReplayLoop();
// The "qzStartReplay" menu function with its frame listener (LOADOPTIONS registers it; a second
// call adds nothing). `ReleaseStartReplay` takes both out again.
void RegisterStartReplay(qzEngine& engine);
void ReleaseStartReplay();
