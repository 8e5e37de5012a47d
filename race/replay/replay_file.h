// The replay file (".qzReplay"): a game kept as the messages that drove it. The recorder
// (race/replay/replay_recorder.h) writes one while a level runs; the player (race/replay/replay.h)
// reads it back with `qzReplayFile::Read` and re-sends each message at its time.
//
// Layout, little-endian throughout:
//
//     "QZ2", uint32 0, uint32 6, uint32 format level (2), uint32 the recorder's entity id
//     uint32 S, S mission script paths (uint32 length, then one byte a character)
//     int32 lap override, int32 second race setting
//     uint32 P, P player records: name (uint32 count, UTF-16 units), car name (uint32 length,
//         bytes), the 512-byte set-up block, uint32 slot number, uint8 AI flag, uint8 remote
//         flag (format level 2 and above only), the slot's seven floats
//     event records while more than 4 bytes remain: float time, int32 receiver id, int32
//         message id, int32 sender argument, uint32 payload length N, N payload bytes
//     float the recording's length (missing when the recording was never closed)
//
//     qzReplayFile replay;
//     qzMemoryInputStream in(bytes.data(), size);
//     if (replay.Read(in) == qzReplayFile::kRead) { ... replay.events ... }
//
// Decisions:
// - A file shorter than 10 bytes or not starting with "QZ2" is no replay: nothing is read.
// - Every count and length of the header is checked against the bytes left before anything is
//   sized (a script path takes at least 4 bytes, a player record at least 553): a header whose
//   counts or sizes exceed the file is refused as a whole with a line naming what did not fit,
//   so a damaged or hostile file can neither make the reader allocate gigabytes nor read a
//   player table from the wrong place.
// - The event list ends at the first record that does not fit in the bytes left (a recording
//   cut off while it was written): the whole records before it are kept, a line says where it
//   was cut, and the length is taken as for a recording never closed — the last kept event's
//   time plus 5 seconds (0 without events). Exactly 4 bytes left after the events are the
//   recording's length.
#pragma once

#include "foundation/shared_string.h"
#include "vehicles/drivers/player_slot.h"

#include <cstdint>
#include <string>
#include <vector>

class qzInputStream;
class qzOutputStream;

struct qzReplayEvent {
    float time = 0.0f;
    int32_t receiverId = 0;
    int32_t messageId = 0;
    int32_t sender = 0;
    std::vector<uint8_t> payload;
};

class qzReplayFile {
public:
    static constexpr uint32_t kFormatLevel = 2;
    static constexpr int32_t kMinimumFileBytes = 10;
    static constexpr int32_t kEventHeadBytes = 20;
    // The length a recording never closed is given beyond its last event.
    static constexpr float kUnclosedTail = 5.0f;

    enum Result {
        kRead,       // a replay (its event list may have been cut short)
        kNotReplay,  // too short, or another magic: an empty replay
        kRefused,    // the header's counts or sizes exceed the file: an empty replay
    };

    // Reads a whole file into this object (a file that is no replay or is refused leaves it as
    // it was, apart from `problem`).
    Result Read(qzInputStream& stream);

    // The prefix, header block, one event and the trailing length, as the recorder writes them.
    static void WritePrefix(qzOutputStream& out, int32_t recorderId);
    static void WriteHeaderBlock(qzOutputStream& out, const std::vector<qzSharedString>& scripts,
                                 int32_t lapOverride, int32_t secondRaceSetting,
                                 const std::vector<qzPlayerSlot>& players, uint32_t formatLevel);
    // The record as one block of 20 + N bytes; the bytes written.
    static int32_t WriteEvent(qzOutputStream& out, float time, int32_t receiverId,
                              int32_t messageId, const void* payload, int32_t length,
                              int32_t sender);
    // The whole file as read (with the trailing length when the file had one).
    std::vector<uint8_t> ToBytes() const;

    uint32_t formatLevel = kFormatLevel;
    int32_t recorderId = 0;
    std::vector<qzSharedString> scripts;
    int32_t lapOverride = -1;
    int32_t secondRaceSetting = -1;
    std::vector<qzPlayerSlot> players;
    std::vector<qzReplayEvent> events;
    float endTime = 0.0f;
    bool closed = false;  // the file ended in the recording's length
    std::string problem;  // why the file was refused or its events cut short; empty otherwise
};
