/*
 * Writes a running level into a replay file as it happens, strictly by appending. The constructor
 * writes the prefix without its id, adoption by the manager adds the id, the first event or the
 * close brings the header, and the clock comes last; since nothing is rewritten, that order of
 * calls is what makes the file readable. The writes go through `CheckWrite`, which drops the
 * stream on a failure, so an empty `stream_` means that recording has ended. The small maker at
 * the end lets the game create recorders through a pointer.
 */
#include "race/replay/replay_recorder.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "race/replay/replay_file.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"

#include <algorithm>
#include <cstring>

qzReplayRecorder::qzReplayRecorder(const qzSharedString& fileName, const qzSharedString& script,
                                   qzGameRoot* root)
    : root_(root), fileName_(fileName) {
    (void)script;  // the header takes the level's whole script list when it is written
    // Read once here; a later change of the variable does not affect this recording.
    autoFlush_ = g_Variables.Get(u"ReplayAutoFlush").GetInt(0) != 0 ? 1 : 0;
    stream_ = OpenFileForWrite(fileName, -1);
    // The prefix's first four fields; the fifth, the recorder's id, follows on adoption.
    qzMemoryOutputStream prefix;
    qzReplayFile::WritePrefix(prefix, 0);
    // Leaves off the id, which is not known yet: 15 of the 19 prefix bytes are written.
    const int32_t size = static_cast<int32_t>(prefix.Bytes().size()) - 4;
    CheckWrite(stream_->Write(prefix.Bytes().data(), size), size);
}

qzReplayRecorder::~qzReplayRecorder() {
    // An earlier `Close` or a failed write has already emptied the stream, so the ending is not
    // written twice.
    if (stream_ != nullptr) {
        Close();
    }
    if (root_ != nullptr) {
        root_->ForgetReplayObject(this);
    }
}

void qzReplayRecorder::OnSceneAdd(uint8_t*) {
    if (stream_ == nullptr) {
        return;
    }
    // Must run before the first event: the header would otherwise land where the reader expects
    // these four bytes.
    const uint32_t id = static_cast<uint32_t>(GetEntityId());
    uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                        static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    CheckWrite(stream_->Write(bytes, 4), 4);
}

void qzReplayRecorder::WriteHeader() {
    // Set before the write, so a failed header is not tried again.
    headerWritten_ = 1;
    std::vector<qzSharedString> scripts;
    // Scripts, settings and players are taken as they stand at the first event or the close, not
    // as they were when the recorder was made.
    if (root_ != nullptr && root_->Level() != nullptr) {
        scripts = root_->Level()->Scripts();
    }
    static const std::vector<qzPlayerSlot> kNoPlayers;
    qzMemoryOutputStream header;
    qzReplayFile::WriteHeaderBlock(header, scripts, root_ != nullptr ? root_->lapOverride : -1,
                                   root_ != nullptr ? root_->secondRaceSetting : -1,
                                   root_ != nullptr ? root_->players : kNoPlayers,
                                   qzReplayFile::kFormatLevel);
    const int32_t size = static_cast<int32_t>(header.Bytes().size());
    CheckWrite(stream_->Write(header.Bytes().data(), size), size);
}

// Returns 1 whether or not the event was stored, so callers cannot tell from it that recording has
// stopped.
int32_t qzReplayRecorder::RecordEventAt(float time, int32_t receiverId, int32_t messageId,
                                        const void* payload, int32_t length, int32_t sender) {
    if (stream_ == nullptr) {
        return 1;
    }
    if (headerWritten_ == 0) {
        WriteHeader();
    }
    // Tested again because a failed header write has just dropped the stream.
    if (stream_ == nullptr) {
        return 1;
    }
    // Must match the size `WriteEvent` works out, or a good write would count as failed: 16
    // payload bytes give 36.
    const int32_t size = qzReplayFile::kEventHeadBytes + std::max(length, 0);
    CheckWrite(
        qzReplayFile::WriteEvent(*stream_, time, receiverId, messageId, payload, length, sender),
        size);
    if (stream_ != nullptr && autoFlush_ != 0 && stream_->Flush() != 0) {
        // Unequal numbers on purpose: a flush that reports an error is treated as a failed write.
        CheckWrite(0, 1);
    }
    return 1;
}

void qzReplayRecorder::Close() {
    // A recording without events still gets its header here, so the reader finds scripts and
    // players before the closing length.
    if (headerWritten_ == 0) {
        WriteHeader();
    }
    if (stream_ != nullptr) {
        uint8_t bytes[4];
        std::memcpy(bytes, &clock_, 4);
        CheckWrite(stream_->Write(bytes, 4), 4);
    }
    if (stream_ != nullptr && stream_->Flush() != 0) {
        CheckWrite(0, 1);
    }
    stream_.reset();
    if (root_ != nullptr) {
        root_->ForgetReplayObject(this);
    }
}

void qzReplayRecorder::CheckWrite(int32_t written, int32_t expected) {
    // The stream test keeps the message to one per recording. Callers have to test `stream_` again
    // after this call before using it.
    if (written == expected || stream_ == nullptr) {
        return;
    }
    ConsolePrintf(&g_Console,
                  "^1The replay %ls could not be written; recording stops and the race goes on",
                  fileName_.CStr());
    stream_.reset();
}

namespace {

class RecorderMaker final : public qzReplayMaker {
public:
    qzReplayRecording* NewRecorder(const qzSharedString& fileName, const qzSharedString& script,
                                   qzGameRoot* root) override {
        // The caller takes over the new object; no pointer to it is kept here.
        return new qzReplayRecorder(fileName, script, root);
    }
};

RecorderMaker g_RecorderMaker;

}  // namespace

void InstallReplayRecording() {
    qzGameRoot::replayMaker = &g_RecorderMaker;
}

void ReleaseReplayRecording() {
    // Clears the pointer only; recorders already made keep their streams and go on until closed.
    qzGameRoot::replayMaker = nullptr;
}
