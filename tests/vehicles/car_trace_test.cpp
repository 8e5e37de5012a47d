// A recorded drive (accelerating, shifting, steering both ways, braking, the handbrake,
// reversing) on the demo track gives the same trace on every run and in every build: each
// step's position, speed, gear and engine speed agree with the stored trace within a small
// tolerance. QZ_UPDATE_GOLDEN=1 writes the stored trace anew (after a change to the driving
// model or the demo data that is meant to change how the car drives).
#include "model/physics/physics_library.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The path is joined by plain concatenation, so the trailing slash must stay or the file names
// below would run into the folder name.
const std::string kFolder = std::string(QZ_TEST_DATA_DIR) + "/car_trace/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the rows back from the stored text. The first line is a header and is dropped. Reading
// stops at the first row that does not parse in full, so a damaged row shortens the result and the
// size check in the test reports it.
std::vector<qzCarTraceRow> ParseTrace(const std::string& text) {
    std::vector<qzCarTraceRow> rows;
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    qzCarTraceRow row;
    while (in >> row.step >> row.position.x >> row.position.y >> row.position.z >> row.speed >>
           row.gear >> row.rpm) {
        rows.push_back(row);
    }
    return rows;
}

// Each call builds its own drive, places the car at the start and replays the whole sequence, so
// two calls share no car. If the car can't be added the trace comes back empty, and the caller's
// size check of 840 rows fails.
std::vector<qzCarTraceRow> DriveRecorded(const qzCarInputSequence& sequence) {
    qzCarTestDrive drive(u"Maps\\Demo.QZW");
    qzVector3 position;
    qzQuaternion rotation;
    drive.StartPlacement(position, rotation);
    qzCar* car = drive.AddCar(u"Runner", position, rotation);
    std::vector<qzCarTraceRow> trace;
    if (car != nullptr) {
        drive.Drive(*car, sequence, trace);
    }
    return trace;
}

class CarTrace : public ::testing::Test {
protected:
    // The working directory has to change before the types are loaded and the map is opened,
    // because a path such as Maps\Demo.QZW is relative. The old directory is saved first so that
    // TearDown can restore it for later tests.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
    }
    void TearDown() override {
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }
    std::filesystem::path previous_;
};

TEST_F(CarTrace, ARecordedDriveRetracesTheStoredTrace) {
    qzCarInputSequence sequence;
    std::string error;
    ASSERT_TRUE(sequence.Parse(ReadText(kFolder + "drive.input"), error)) << error;
    ASSERT_EQ(sequence.StepCount(), 840);

    const std::vector<qzCarTraceRow> first = DriveRecorded(sequence);
    ASSERT_EQ(first.size(), 840u);
    const std::vector<qzCarTraceRow> second = DriveRecorded(sequence);
    // The same program gives the same numbers to the last bit.
    EXPECT_EQ(TraceToText(first), TraceToText(second));

    const std::string stored = kFolder + "drive.trace";
    if (std::getenv("QZ_UPDATE_GOLDEN") != nullptr) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ReadText opens it again. In an updating run the comparison below
        // therefore checks the trace just written.
        std::ofstream(stored, std::ios::binary) << TraceToText(first);
    }
    const std::vector<qzCarTraceRow> expected = ParseTrace(ReadText(stored));
    ASSERT_EQ(expected.size(), first.size()) << stored;
    int32_t reported = 0;
    // Stops after five differing steps, since one early divergence could otherwise report hundreds
    // of rows.
    for (size_t i = 0; i < first.size() && reported < 5; ++i) {
        const qzCarTraceRow& a = first[i];
        const qzCarTraceRow& b = expected[i];
        // Gears must match exactly; only the measured values have a tolerance. A NaN makes its
        // comparison false, so it counts as a difference.
        const bool close = Vector3Length(a.position - b.position) < 0.05f &&
                           std::fabs(a.speed - b.speed) < 0.05f && a.gear == b.gear &&
                           std::fabs(a.rpm - b.rpm) < 1.0f;
        if (!close) {
            ++reported;
            ADD_FAILURE() << "step " << a.step << ": " << a.position.x << " " << a.position.y << " "
                          << a.position.z << " speed " << a.speed << " gear " << a.gear << " rpm "
                          << a.rpm << ", stored " << b.position.x << " " << b.position.y << " "
                          << b.position.z << " speed " << b.speed << " gear " << b.gear << " rpm "
                          << b.rpm;
        }
    }
    // The drive did what it was asked: it went forward, braked and backed up.
    float fastest = 0.0f;
    for (const qzCarTraceRow& row : first) {
        fastest = std::max(fastest, row.speed);
        EXPECT_TRUE(std::isfinite(row.position.x) && std::isfinite(row.speed));
    }
    EXPECT_GT(fastest, 150.0f);
    // The recording has to end while the car is still in reverse, so a new one must keep that
    // ending.
    EXPECT_EQ(first.back().gear, -1);
}

TEST(CarInputSequence, TextRoundTripAndErrors) {
    qzCarInputSequence sequence;
    std::string error;
    // The accepted text mixes a comment, an empty line, both line endings, a tab, spaces around
    // the fields and upper case hex digits. The first two records differ only in the case of a
    // digit, so their 3 and 2 steps become one run of 5.
    ASSERT_TRUE(
        sequence.Parse("# comment\r\n\r\n3 0f00800200000000\r\n2 0F00800200000000\n"
                       "  4\t0007800200000000  \n",
                       error))
        << error;
    ASSERT_EQ(sequence.runs.size(), 2u);  // equal neighbours join
    EXPECT_EQ(sequence.StepCount(), 9);
    // Steps count from 0: the first run covers steps 0 to 4 and the second steps 5 to 8, so these
    // two lines check both sides of the change.
    EXPECT_EQ(sequence.At(4).GetThrottle(), 1.0f);
    EXPECT_EQ(sequence.At(5).GetBrake(), 1.0f);
    EXPECT_EQ(sequence.At(100).GetBrake(), 1.0f);  // past the end: the last record
    EXPECT_EQ(sequence.ToText(), "5 0f00800200000000\n4 0007800200000000\n");

    // In turn: a count that is no number, a record one digit short, a count of zero, a digit that
    // is not hex, a missing record and a count too large for 32 bits.
    for (const char* bad : {"x 0f00800200000000", "3 0f0080020000000", "0 0f00800200000000",
                            "3 0f00800200000g00", "3", "999999999999 0f00800200000000"}) {
        qzCarInputSequence kept = sequence;
        // A failed Parse must leave the earlier contents alone, so the copy still has its 9 steps.
        EXPECT_FALSE(kept.Parse(bad, error)) << bad;
        EXPECT_EQ(error.rfind("line 1:", 0), 0u) << error;
        EXPECT_EQ(kept.StepCount(), 9) << bad;
    }
    EXPECT_EQ(qzCarInputSequence().At(0).bytes[3], 8);  // empty: a fresh record
}

TEST(CarInputSequence, MutatedFilesReadOrFailCleanly) {
    const std::string seed = ReadText(kFolder + "drive.input");
    ASSERT_FALSE(seed.empty());
    uint32_t state = 12345;
    // A fixed start value gives the same damage on every run, so a failure can be repeated. The
    // callers shift the low bits away because they repeat after a short cycle in this kind of
    // generator.
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (int round = 0; round < 400; ++round) {
        std::string text = seed;
        for (int k = 0; k < 1 + round % 8; ++k) {
            text[(next() >> 8) % text.size()] = static_cast<char>(next() >> 16);
        }
        qzCarInputSequence sequence;
        std::string error;
        if (sequence.Parse(text, error)) {
            qzCarInputSequence again;
            // The damaged text itself may hold comments or split runs, so it is not compared. What
            // ToText writes must parse again and come out the same a second time.
            EXPECT_TRUE(again.Parse(sequence.ToText(), error));
            EXPECT_EQ(again.ToText(), sequence.ToText());
        } else {
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
}

}  // namespace
