/*
 * Drives cars through a loaded world from stored input sequences and records position, speed, gear
 * and engine speed after each physics step. A sequence is a list of runs, each one input held for
 * a number of steps, and it converts to and from text. The console command reads a sequence, loads
 * the car types, builds the world, spawns a car at the start, drives it and writes the trace. One
 * running step counter serves all drivers, each of which subtracts its own first step to find its
 * place in its sequence.
 */
#include "vehicles/car/car_test_drive.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/mlp.h"
#include "foundation/output_stream.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_catalogue.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string_view Trim(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

// One run: "<steps> <16 hex digits>".
bool ParseRun(std::string_view line, qzCarInputSequence::Run& run) {
    size_t i = 0;
    int64_t steps = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        steps = steps * 10 + (line[i] - '0');
        // Testing after every digit keeps the sum from overflowing on a long number and makes it
        // fit the 32-bit count.
        if (steps > 100000000) {
            return false;
        }
        ++i;
    }
    if (i == 0 || steps <= 0) {
        return false;
    }
    const std::string_view hex = Trim(line.substr(i));
    // The length test comes first, so a line that ends after the count is refused before the
    // character at i is read. The blank is required: a 3 followed directly by sixteen f digits is
    // not a run.
    if (hex.size() != 16 || i == line.size() || (line[i] != ' ' && line[i] != '\t')) {
        return false;
    }
    for (int b = 0; b < 8; ++b) {
        const int high = HexDigit(hex[static_cast<size_t>(2 * b)]);
        const int low = HexDigit(hex[static_cast<size_t>(2 * b + 1)]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The first digit of a pair is the high half, so 1f gives 31. A later bad pair leaves the
        // run partly filled, and Parse discards it.
        run.input.bytes[b] = static_cast<uint8_t>(high * 16 + low);
    }
    run.steps = static_cast<int32_t>(steps);
    return true;
}

bool WriteText(const qzSharedString& path, const std::string& text) {
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    const int32_t size = static_cast<int32_t>(text.size());
    // A short write counts as a failure.
    return out->Write(text.data(), size) == size;
}

// Ids from 1000 on, as a level's manager gives them.
class TestDriveManager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Several blanks in a row make no empty words. There is no quoting, so a path with a blank in it
// splits into two arguments.
std::vector<qzSharedString> SplitWords(const qzSharedString& text) {
    std::vector<qzSharedString> words;
    std::u16string word;
    for (char16_t c : text.View()) {
        if (c == u' ' || c == u'\t') {
            if (!word.empty()) {
                words.emplace_back(word.c_str());
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.emplace_back(word.c_str());
    }
    return words;
}

QZ_CONSOLE_COMMAND(qzCarTraceCommand, u"CARTRACE");

void qzCarTraceCommand::Execute(const qzSharedString& arguments) {
    const std::vector<qzSharedString> words = SplitWords(arguments);
    if (words.size() < 3 || words.size() > 4) {
        ConsolePrintf(&g_Console,
                      "Usage: CARTRACE <vehicle type> <input file> <trace file> [<level file>]");
        return;
    }
    qzCarInputSequence sequence;
    std::string error;
    // The input file is read before the world is built, so a mistake in it is reported without
    // waiting for a level to load.
    if (!sequence.Load(words[1], error)) {
        ConsolePrintf(&g_Console, "^1CARTRACE: %ls: %s", words[1].CStr(), error.c_str());
        return;
    }
    // AddCar looks the type up by name, so the types have to be loaded before it.
    LoadCarTypes();
    qzCarTestDrive drive(words.size() == 4 ? words[3] : qzSharedString(u"Maps\\Demo.QZW"));
    qzVector3 position;
    qzQuaternion rotation;
    // The result can be ignored because both values are set even when no start is found.
    drive.StartPlacement(position, rotation);
    qzCar* car = drive.AddCar(words[0], position, rotation);
    if (car == nullptr) {
        ConsolePrintf(&g_Console, "^1CARTRACE: there is no vehicle type %ls", words[0].CStr());
        return;
    }
    std::vector<qzCarTraceRow> trace;
    drive.Drive(*car, sequence, trace);
    if (!WriteText(words[2], TraceToText(trace))) {
        ConsolePrintf(&g_Console, "^1CARTRACE: %ls could not be written", words[2].CStr());
        return;
    }
    const qzCarTraceRow& last = trace.back();
    ConsolePrintf(&g_Console,
                  "CARTRACE drove %d steps: the car ended at %.1f %.1f %.1f at speed %.1f; "
                  "the trace is in %ls",
                  static_cast<int>(trace.size()), last.position.x, last.position.y, last.position.z,
                  last.speed, words[2].CStr());
}

}  // namespace

void qzCarInputSequence::Append(const qzCarInput& input, int32_t steps) {
    if (steps <= 0) {
        return;
    }
    // Equal neighbours are merged: 3 steps and then 2 of the same input become one run of 5.
    // Counts of zero or less add nothing.
    if (!runs.empty() && InputEquals(runs.back().input, input)) {
        runs.back().steps += steps;
        return;
    }
    runs.push_back({steps, input});
}

int32_t qzCarInputSequence::StepCount() const {
    int32_t count = 0;
    for (const Run& run : runs) {
        count += run.steps;
    }
    return count;
}

// With runs of 3 and 2 steps, step 4 is the second step of the second run. Steps past the end hold
// the last input, and an empty sequence gives a default one.
qzCarInput qzCarInputSequence::At(int32_t step) const {
    for (const Run& run : runs) {
        if (step < run.steps) {
            return run.input;
        }
        step -= run.steps;
    }
    return runs.empty() ? qzCarInput() : runs.back().input;
}

bool qzCarInputSequence::Parse(std::string_view text, std::string& error) {
    // Runs are collected apart and moved over only at the end, so a failed parse leaves the
    // sequence as it was.
    std::vector<Run> parsed;
    int32_t total = 0;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        // A line feed, a carriage return or the pair ends a line.
        if (text.size() >= 2 && text[0] == '\r' && text[1] == '\n') {
            text.remove_prefix(2);
        } else if (!text.empty()) {
            text.remove_prefix(1);
        }
        // Blank lines and comment lines are counted too, so the number in the error matches the
        // line in the file.
        ++lineNumber;
        line = Trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        Run run;
        // Subtracting from the limit avoids an overflow in the sum and caps the whole sequence at
        // 100 million steps.
        if (!ParseRun(line, run) || run.steps > 100000000 - total) {
            error = "line " + std::to_string(lineNumber) +
                    ": expected the number of steps and 16 hexadecimal digits";
            return false;
        }
        total += run.steps;
        parsed.push_back(run);
    }
    runs.clear();
    for (const Run& run : parsed) {
        // Going through Append merges equal neighbours, so saving a parsed file may write fewer
        // lines than were read.
        Append(run.input, run.steps);
    }
    return true;
}

std::string qzCarInputSequence::ToText() const {
    std::string text;
    char line[48];
    for (const Run& run : runs) {
        const uint8_t* b = run.input.bytes;
        std::snprintf(line, sizeof(line), "%d %02x%02x%02x%02x%02x%02x%02x%02x\n", run.steps, b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        text += line;
    }
    return text;
}

bool qzCarInputSequence::Load(const qzSharedString& path, std::string& error) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    // A negative size marks a missing file. An empty file is accepted and gives a sequence without
    // runs.
    if (in->Size() < 0) {
        error = "the file is missing";
        return false;
    }
    std::string text(static_cast<size_t>(in->Size()), '\0');
    if (in->ReadBytes(text.data(), in->Size()) != in->Size()) {
        error = "the file could not be read";
        return false;
    }
    return Parse(text, error);
}

bool qzCarInputSequence::Save(const qzSharedString& path) const {
    return WriteText(path, ToText());
}

qzCarTraceRow TraceCar(qzCar& car, int32_t step) {
    qzCarTraceRow row;
    row.step = step;
    row.position = car.GetPosition();
    row.speed = Vector3Length(car.GetLinearVel());
    row.gear = car.gear;
    row.rpm = car.engineSpeed;
    return row;
}

std::string TraceToText(const std::vector<qzCarTraceRow>& rows) {
    std::string text = "step x y z speed gear rpm\n";
    char line[160];
    for (const qzCarTraceRow& row : rows) {
        std::snprintf(line, sizeof(line), "%d %.4f %.4f %.4f %.4f %d %.4f\n", row.step,
                      row.position.x, row.position.y, row.position.z, row.speed, row.gear, row.rpm);
        text += line;
    }
    return text;
}

void FeedCarInput(qzCar& car, const qzCarInput& record) {
    // An input the car already has is not sent again, so a held input costs one message and not
    // one per step.
    if (!InputEquals(car.input, record)) {
        // The message takes a pointer that can be written through, so a copy keeps the stored
        // sequence from being changed.
        qzCarInput copy = record;
        SendMessageTo(&car, qzMessages::qzCarInputMessage, &copy);
    }
}

qzCarTestDrive::Context::Context() : manager(new TestDriveManager) {}

qzCarTestDrive::Context::~Context() {
    // The test drive's destructor releases the manager itself and clears the pointer, which this
    // test allows for.
    if (manager != nullptr) {
        manager->Release();
    }
}

qzCarTestDrive::qzCarTestDrive(const qzSharedString& levelPath) {
    level_.gameContext = &context_;
    level_.worldPath = levelPath;
    world_ = std::make_unique<qzWorld>(&level_);
    world_->SetUpEntities(false);
    qzWorldLoading loading;
    // Loading is run to its end here, so the world is ready for cars when the constructor returns.
    while (!loading.Loaded()) {
        loading.Advance(*world_);
    }
    // The variable holds steps per second: the default of 60 gives a step of 1/60 s.
    step_ = 1.0f / ::VariableFloat(u"StepSize", 60.0f);
}

qzCarTestDrive::~qzCarTestDrive() {
    // The cars and every other entity go with the manager, before the world.
    context_.manager->Release();
    // Clearing the pointer stops the context's destructor from releasing the manager a second
    // time.
    context_.manager = nullptr;
    level_.entityManager = nullptr;
    world_.reset();
}

qzCar* qzCarTestDrive::AddCar(const qzSharedString& typeName, const qzVector3& position,
                              const qzQuaternion& rotation) {
    const int32_t index = FindCarTypeIndexByName(typeName, false);
    qzCarType* type = index >= 0 ? CarTypeAt(index) : nullptr;
    // An unknown name gives null before anything is created. A returned car goes with the manager,
    // so the pointer must not be used after the test drive is destroyed.
    if (type == nullptr) {
        return nullptr;
    }
    qzCarSetup setup;
    auto* car = new qzCar(&level_, type, setup);
    qzCar::Spawn(car, position, rotation, kZeroVector3, 0);
    return car;
}

bool qzCarTestDrive::StartPlacement(qzVector3& position, qzQuaternion& rotation) const {
    auto face = [&](const qzVector3& from, const qzVector3& towards) {
        position = from;
        qzVector3 ahead = towards - from;
        // Height is dropped so the car is only turned about the vertical and never pitched. A yaw
        // of zero faces -z: a target towards -z gives 0 and one towards -x gives 90 degrees.
        ahead.y = 0.0f;
        const float yaw =
            Vector3LengthSquared(ahead) > 0.0f ? std::atan2(-ahead.x, -ahead.z) : 0.0f;
        rotation = QuaternionFromAxisAngle(kWorldUp, yaw);
    };
    for (const qzWorldMarker& marker : world_->markers) {
        if (marker.name.EqualsNoCase(u"START")) {
            face(marker.position, marker.vector);
            return true;
        }
    }
    // Without the marker (the world's markers are a client world's), the first node of the
    // network cars attach to, facing its first link.
    const qzCarNet* roads = level_.roadNetworks[1];
    if (roads != nullptr && roads->nodes.count > 0) {
        const qzRoadNode& node = roads->nodes[0];
        // A node without links is given its own position as the target, which leaves no direction
        // and so a yaw of zero.
        face(node.position, node.links.empty() ? node.position : node.links[0]->position);
        return true;
    }
    position = kZeroVector3;
    rotation = qzQuaternion();
    return false;
}

void qzCarTestDrive::Step() {
    for (const Driver& driver : drivers) {
        // Inputs go in before the physics step, so each step is driven by its own input. A driver
        // whose first step is 100 gets the start of its sequence when the counter is at 100.
        FeedCarInput(*driver.car, driver.sequence->At(steps_ - driver.firstStep));
    }
    world_->StepPhysics(step_);
    ++steps_;
}

void qzCarTestDrive::Drive(qzCar& car, const qzCarInputSequence& sequence,
                           std::vector<qzCarTraceRow>& trace) {
    // This replaces any drivers already set. The entry holds only addresses, so the car and the
    // sequence must outlive the loop, and the list is cleared afterwards.
    drivers.assign(1, {&car, &sequence, steps_});
    const int32_t first = steps_;
    const int32_t count = sequence.StepCount();
    for (int32_t i = 0; i < count; ++i) {
        Step();
        // The counter has already advanced, so a sequence of 120 steps is numbered 1 to 120. Rows
        // are added after any the caller's trace already holds.
        trace.push_back(TraceCar(car, steps_ - first));
    }
    drivers.clear();
}

void RegisterCarTraceCommand(qzMLP& engine) {
    // The engine is handed an address, and a static object keeps it valid after this function
    // returns.
    static qzCarTraceCommand trace;
    engine.AddCommand(&trace);
}
