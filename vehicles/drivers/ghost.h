// Ghost laps: the recorded input of one player's run, and the driver that replays it.
//
// A `qzGhost` holds who drove which car type with which set-up, and every `qzCarInput` record
// the car applied, stamped with the time it arrived. Replaying the same records on a car with
// the same set-up drives the same run again, so no positions are stored. The human driver
// records one while the game races against a ghost file; the race rules save it at the finish:
//
//     ghost->raceTime = finishTime;
//     ghost->Save(u"Ghosts\\Demo.qzGhost");
//     ...
//     auto ghost = std::make_unique<qzGhost>();
//     if (ghost->Load(path)) { auto* driver = new qzGhostDriver(level, ghost.release()); ... }
//
// The ".qzGhost" file, little-endian: "QZ2", three zero words, the race time and the recorded
// time (floats), the driver name (a count, then that many UTF-16 units), the car-type name (a
// length, then one byte a character), the 444-byte `qzCarSetup` block, the slot number, then
// 12-byte records (time, the 8 input bytes) to the end of the file; there is no record count.
//
// Decisions:
// - A file shorter than 10 bytes or without "QZ2" is refused and leaves the ghost unchanged.
// - Both name lengths are checked against the bytes left before anything is sized: a length
//   that does not fit refuses the file (the ghost is left unchanged), so a damaged or hostile
//   file can neither make the reader allocate gigabytes nor read a set-up from the wrong place.
//   A file whose header ends early is refused the same way.
// - Records run while more than 4 bytes remain; a last record cut short keeps what the file
//   holds of it and zeros for the rest.
// - A save that cannot be written is reported on the console (the file system hands back a
//   stream that discards the data).
//
// `qzGhostDriver` replays its ghost on its car from the first update: on `qzPreUpdate` it sends
// every record whose time has come, oldest first, and `qzUpdate` moves its clock on. It ignores
// its enabled flag. Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/drivers/driver.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzInputStream;

class qzGhost {
public:
    struct Record {
        float time = 0.0f;
        qzCarInput input;
    };

    // Appends the input at the current recorded time.
    void AddRecord(const qzCarInput& input) { records.push_back({recordedTime, input}); }

    // Writes the file; false (and a console line) when it could not be written.
    bool Save(const qzSharedString& path) const;
    // Reads the header and appends the file's records; false (nothing changed) for a refused
    // file.
    bool Load(const qzSharedString& path);
    // The header alone (names, times, set-up, slot); a refused file changes nothing.
    void LoadHeader(const qzSharedString& path);

    // The same from a stream (the fuzz target and the tests read memory).
    bool Read(qzInputStream& stream, bool withRecords);
    // The file's bytes.
    std::vector<uint8_t> ToBytes() const;

    float raceTime = 0.0f;
    float recordedTime = 0.0f;
    qzSharedString driverName;
    qzSharedString carTypeName;
    qzCarSetup setup;
    int32_t slotNumber = 0;
    std::vector<Record> records;
};

class qzGhostDriver : public qzDriver {
    QZ_CLASS(qzGhostDriver, qzDriver, QZ_ON(qzMessages::qzPreUpdate, OnPreUpdate),
             QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    // Takes the ghost (may be null: the driver then replays nothing); the level is not kept.
    qzGhostDriver(qzLevelMLP* level, qzGhost* ghost);
    ~qzGhostDriver() override;

    void OnPreUpdate(float* dt);
    void OnUpdate(float* dt);

    const qzGhost* Ghost() const { return ghost_.get(); }
    int32_t nextRecord = 0;
    float elapsed = 0.0f;

private:
    std::unique_ptr<qzGhost> ghost_;
};
