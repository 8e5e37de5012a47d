// The replay recorder: writes the running level as a replay file (race/replay/replay_file.h)
// while the game plays. The game makes one when a level loads with `RecordReplay` on (the
// default) and no replay plays, adds it to the level's manager and keeps it as its recorder; the
// level's physics ticks move its clock, and the cars and triggers whose messages a replay needs
// record them through it:
//
//     if (qzReplayRecording* recorder = context->ReplayRecorder()) {
//         recorder->RecordEvent(car->GetEntityId(), qzMessages::qzCarInputMessage.Id(), &input,
//                               sizeof(input), 0);
//     }
//
// The prefix ("QZ2", 0, 6, the format level 2) is written when the recorder is made and its own
// entity id when its manager adopts it; the header block (scripts, race settings, player table)
// before the first event or at the close; each event as one block; the clock as the file's last
// float at the close (the destructor).
//
// Decisions:
// - A write that fails (a full disk, a file that could not be made, a path no folder takes) is
//   reported once on the console and ends the recording: the stream is dropped and nothing more
//   is written, so the race goes on without a replay, which the line says.
// - `ReplayAutoFlush` non-zero flushes after every event: a program that stops loses nothing.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/output_stream.h"
#include "scene/frame_messages.h"
#include "scene/game_context.h"

#include <cstdint>
#include <memory>

class qzGameRoot;

class qzReplayRecorder : public qzEntity, public qzReplayRecording {
    QZ_CLASS(qzReplayRecorder, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    // Opens the file for writing through the file systems and writes the prefix.
    qzReplayRecorder(const qzSharedString& fileName, const qzSharedString& script,
                     qzGameRoot* root);
    ~qzReplayRecorder() override;

    void OnSceneAdd(uint8_t* unused);
    void OnUpdate(float*) {}

    // qzReplayRecording
    void Advance(float step) override { clock_ += step; }
    float Time() const override { return clock_; }
    int32_t RecordEventAt(float time, int32_t receiverId, int32_t messageId, const void* payload,
                          int32_t length, int32_t sender) override;

    // The name the file was opened under.
    const qzSharedString& FileName() const { return fileName_; }
    bool IsRecording() const { return stream_ != nullptr; }
    bool HeaderWritten() const { return headerWritten_ != 0; }
    // Ends the file: the header when it is missing, then the clock; the game no longer has a
    // recorder. The destructor closes a file still open.
    void Close();

private:
    void WriteHeader();
    // Reports the failed write once and stops recording.
    void CheckWrite(int32_t written, int32_t expected);

    qzGameRoot* root_;
    std::unique_ptr<qzOutputStream> stream_;
    qzSharedString fileName_;
    uint8_t autoFlush_ = 0;
    uint8_t headerWritten_ = 0;
    float clock_ = 0.0f;
};

// Lets every level the game loads record its replay (start-up calls it once; the tests that
// record do too). `ReleaseReplayRecording` undoes it.
void InstallReplayRecording();
void ReleaseReplayRecording();
