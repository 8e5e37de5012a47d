// Recorded driving input, and a headless test drive that replays it: the way to run a car the
// same way twice and compare what it did.
//
// A `qzCarInputSequence` is one `qzCarInput` record a fixed physics step, kept as runs of equal
// records. Its text form is one run a line, the number of steps and the record's eight bytes in
// hexadecimal; blank lines and lines starting with '#' are skipped:
//
//     # full throttle in first gear for two seconds, then brake
//     120 0f008a0200000000
//     60  00078a0200000000
//
// A `qzCarTestDrive` loads a level's world without a video device, places cars of catalogue
// types at the level's "START" marker and steps the world at its fixed physics rate; each step
// it hands every car its sequence's record, the way a driver does (only when the record differs
// from the car's last one), and keeps a trace row of the car: position, speed, gear and engine
// speed. The console command does the whole run and writes the trace:
//
//     CARTRACE Runner Traces\Lap.txt Traces\Lap.trace          (on "Maps\Demo.QZW")
//     CARTRACE Runner Traces\Lap.txt Traces\Lap.trace Maps\Bench.QZW
//
// The trace file has a header line and then one line a step: "step x y z speed gear rpm",
// with four decimals. Main thread only.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "vehicles/car/car_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class qzCar;
class qzMLP;
class qzWorld;

class qzCarInputSequence {
public:
    struct Run {
        int32_t steps = 0;
        qzCarInput input;
    };

    // Adds steps of the record, joining it to the last run when that holds the same record.
    void Append(const qzCarInput& input, int32_t steps = 1);
    int32_t StepCount() const;
    // The record of the step; past the end the last one, and a fresh record when empty.
    qzCarInput At(int32_t step) const;

    // False with a reason ("line 3: ...") when the text is not a sequence; the sequence is
    // then unchanged.
    bool Parse(std::string_view text, std::string& error);
    std::string ToText() const;
    // Through the file system; false with a reason when the file is missing or unreadable.
    bool Load(const qzSharedString& path, std::string& error);
    bool Save(const qzSharedString& path) const;

    std::vector<Run> runs;
};

struct qzCarTraceRow {
    int32_t step = 0;
    qzVector3 position;
    float speed = 0.0f;
    int32_t gear = 0;
    float rpm = 0.0f;
};

// The row of the car as it is now.
qzCarTraceRow TraceCar(qzCar& car, int32_t step);
std::string TraceToText(const std::vector<qzCarTraceRow>& rows);
// The record goes to the car as a driver would send it: only when it differs from the car's
// last applied record.
void FeedCarInput(qzCar& car, const qzCarInput& record);

class qzCarTestDrive {
public:
    // Loads the level's world (missing or unreadable: an empty world, as every loader does).
    explicit qzCarTestDrive(const qzSharedString& levelPath);
    ~qzCarTestDrive();
    qzCarTestDrive(const qzCarTestDrive&) = delete;
    qzCarTestDrive& operator=(const qzCarTestDrive&) = delete;

    // A car of the catalogue type at a placement; null when there is no such type.
    qzCar* AddCar(const qzSharedString& typeName, const qzVector3& position,
                  const qzQuaternion& rotation);
    // The level's "START" marker and the turn towards its second point (forward is -z); the
    // origin facing -z when the level has none.
    bool StartPlacement(qzVector3& position, qzQuaternion& rotation) const;
    // One fixed step: each car with a sequence gets its record for the step, then the world
    // runs one physics tick.
    void Step();
    // Drives `sequence` with the car for every step of it (the car's trace rows appended).
    void Drive(qzCar& car, const qzCarInputSequence& sequence, std::vector<qzCarTraceRow>& trace);

    qzLevelMLP& Level() { return level_; }
    qzWorld& World() { return *world_; }
    float StepLength() const { return step_; }
    int32_t StepsTaken() const { return steps_; }
    // Cars and their sequences, driven by Step from the step each was added at.
    struct Driver {
        qzCar* car = nullptr;
        const qzCarInputSequence* sequence = nullptr;
        int32_t firstStep = 0;
    };
    std::vector<Driver> drivers;

private:
    class Context : public qzGameContext {
    public:
        Context();
        ~Context() override;
        qzEntityManager* GetEntityManager() override { return manager; }
        qzEntityManager* manager;
    };

    Context context_;
    qzLevelMLP level_;
    std::unique_ptr<qzWorld> world_;
    float step_ = 1.0f / 60.0f;
    int32_t steps_ = 0;
};

// Registers CARTRACE with the process's command map.
void RegisterCarTraceCommand(qzMLP& engine);
