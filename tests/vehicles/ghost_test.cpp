// Ghost laps: the ".qzGhost" file written and read back byte for byte, the reader's refusals
// (short files, wrong magic, names longer than the file), the ghost driver's replay order, and a
// lap recorded by the human driver from a scripted drive replayed on a fresh track along the
// same path.
#include "vehicles/drivers/ghost.h"
#include "foundation/memory_stream.h"
#include "fuzz/ghost_file_fuzz_entries.h"
#include "tests/vehicles/drive_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/human_driver.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

qzCarInput Input(uint8_t throttle, uint8_t steering) {
    qzCarInput input;
    // The throttle is byte 0 and the steering byte 2. The remaining bytes keep their default.
    input.bytes[0] = throttle;
    input.bytes[2] = steering;
    return input;
}

qzGhost SampleGhost() {
    qzGhost ghost;
    // The times here and in the records are exact in binary, so the tests can compare them with ==
    // after a round trip.
    ghost.raceTime = 83.25f;
    ghost.recordedTime = 84.5f;
    // The accented letter has a code above 127, so a writer that dropped to 7-bit characters would
    // be caught.
    ghost.driverName = u"Tavi \u00e9";
    ghost.carTypeName = u"Runner";
    ghost.setup.manualGear = 1;
    ghost.slotNumber = 3;
    ghost.records.push_back({0.0f, Input(15, 128)});
    ghost.records.push_back({1.5f, Input(7, 200)});
    ghost.records.push_back({2.25f, Input(0, 40)});
    return ghost;
}

bool ReadBytes(qzGhost& ghost, const std::vector<uint8_t>& bytes, bool withRecords = true) {
    // The stream reads from the vector's own memory, so the vector has to outlive the call. With
    // withRecords false the reader stops after the slot number.
    qzMemoryInputStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    return ghost.Read(stream, withRecords);
}

// Offset of the byte after the driver name's characters.
size_t AfterDriverName(const qzGhost& ghost) {
    // A fixed block of 23 bytes, a 4-byte character count, then two bytes a character. For the
    // sample's six characters this gives 39, where the car-type name's length begins.
    return 23 + 4 + 2 * static_cast<size_t>(ghost.driverName.Length());
}

TEST(GhostFile, ItsLayoutAndABytewiseRoundTrip) {
    const qzGhost ghost = SampleGhost();
    const std::vector<uint8_t> bytes = ghost.ToBytes();
    // In file order: fixed block, driver name count and characters, car-type name length and
    // characters, set-up, slot number, and three records of 12 bytes, 533 in all. The driver name
    // takes two bytes a character and the car-type name one, hence 12 and 6 for two names of six
    // letters.
    ASSERT_EQ(bytes.size(), 23u + 4 + 12 + 4 + 6 + 444 + 4 + 3 * 12);
    EXPECT_EQ(std::memcmp(bytes.data(), "QZ2", 3), 0);
    for (size_t i = 3; i < 15; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    float raceTime = 0.0f;
    std::memcpy(&raceTime, bytes.data() + 15, 4);
    EXPECT_EQ(raceTime, 83.25f);
    EXPECT_EQ(bytes[23], 6);             // six characters,
    EXPECT_EQ(bytes[27 + 2 * 5], 0xE9);  // UTF-16 little-endian
    EXPECT_EQ(bytes[AfterDriverName(ghost)], 6);
    EXPECT_EQ(std::memcmp(bytes.data() + AfterDriverName(ghost) + 4, "Runner", 6), 0);

    qzGhost back;
    ASSERT_TRUE(ReadBytes(back, bytes));
    // Comparing the written bytes covers the whole set-up block, which the field checks below
    // touch in one place only.
    EXPECT_EQ(back.ToBytes(), bytes);
    EXPECT_EQ(back.driverName.View(), ghost.driverName.View());
    EXPECT_EQ(back.setup.manualGear, 1);
    EXPECT_EQ(back.slotNumber, 3);
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(back.records[1].time, 1.5f);
    EXPECT_TRUE(InputEquals(back.records[2].input, Input(0, 40)));
}

TEST(GhostFile, SavedAndLoadedThroughTheWriteFolderByteForByte) {
    // The process id in the folder name keeps test programs running at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("qz_ghost_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The trailing slash is needed because the variable is used as a prefix for the file name.
    ScopedVariable writePath(u"WritePath",
                             qzSharedString::FromNarrow((folder.string() + "/").c_str()).CStr());
    const fs::path previous = fs::current_path();
    // Save goes through "WritePath", while the relative names given to Load and to the stream
    // below can then also be found from the working directory.
    fs::current_path(folder);
    const qzGhost ghost = SampleGhost();
    ASSERT_TRUE(ghost.Save(u"Lap.qzGhost"));
    std::ifstream file(folder / "Lap.qzGhost", std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, ghost.ToBytes());
    qzGhost loaded;
    EXPECT_TRUE(loaded.Load(u"Lap.qzGhost"));
    EXPECT_EQ(loaded.ToBytes(), written);
    qzGhost header;
    // LoadHeader fills in times and names but leaves the records alone, which is enough for
    // listing ghosts.
    header.LoadHeader(u"Lap.qzGhost");
    EXPECT_EQ(header.recordedTime, 84.5f);
    EXPECT_TRUE(header.records.empty());
    EXPECT_FALSE(loaded.Load(u"Missing.qzGhost"));
    // The working directory is moved away before the folder is deleted.
    fs::current_path(previous);
    fs::remove_all(folder);
}

TEST(GhostFile, ARunWithoutInputsEndsAtTheSlotNumber) {
    qzGhost ghost = SampleGhost();
    ghost.records.clear();
    const std::vector<uint8_t> bytes = ghost.ToBytes();
    int32_t slot = 0;
    // The format has no record count. With no records the slot number is the last field, and the
    // reader works out how many records follow from the bytes that are left.
    std::memcpy(&slot, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(slot, 3);
    qzGhost back;
    ASSERT_TRUE(ReadBytes(back, bytes));
    EXPECT_TRUE(back.records.empty());
}

TEST(GhostFile, RefusedFilesLeaveTheGhostUnchanged) {
    const std::vector<uint8_t> good = SampleGhost().ToBytes();
    const size_t countAt = 23;
    const size_t lengthAt = AfterDriverName(SampleGhost());
    // Overwrites one 4-byte length in a copy of the good file, so each refusal has a single cause.
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The sample has 533 bytes and its driver name starts at 27, leaving room for (533 - 27) / 2 =
    // 253 characters; 254 is the first count that cannot fit. 0xFFFFFFF0 is -16 when read as a
    // signed length, so a plain "greater than what is left" test on a signed value would let it
    // through.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nine bytes", {'Q', 'Z', '2', 0, 0, 0, 0, 0, 0}},
        {"wrong magic",
         [&] {
             std::vector<uint8_t> bytes = good;
             bytes[2] = '3';
             return bytes;
         }()},
        // The original reads zeros past the end; a header cut short is refused here.
        {"ten bytes, header cut short", {'Q', 'Z', '2', 0, 0, 0, 0, 0, 0, 0}},
        {"driver name longer than the file", with(countAt, 0x7FFFFFFFu)},
        {"driver name one character too long", with(countAt, (good.size() - 27) / 2 + 1)},
        {"car-type name longer than the file", with(lengthAt, 0xFFFFFFF0u)},
        {"set-up cut short", std::vector<uint8_t>(good.begin(), good.begin() + lengthAt + 300)},
    };
    for (const auto& c : cases) {
        qzGhost ghost;
        // These two values must survive a refused read, so the reader may not store any field
        // before it knows that the whole header is good.
        ghost.driverName = u"kept";
        ghost.slotNumber = 9;
        EXPECT_FALSE(ReadBytes(ghost, c.bytes)) << c.what;
        EXPECT_EQ(ghost.driverName.View(), u"kept") << c.what;
        EXPECT_EQ(ghost.slotNumber, 9) << c.what;
        EXPECT_TRUE(ghost.records.empty()) << c.what;
    }
}

TEST(GhostFile, TheHeaderReadsRightWhateverTheCarTypeNamesLength) {
    // The name's length shifts all that follows it, and odd lengths put the set-up at an odd
    // offset. The set-up and the slot number must be found from the length actually read.
    for (int length : {0, 1, 7, 300}) {
        qzGhost ghost = SampleGhost();
        ghost.carTypeName = qzSharedString::FromNarrow(std::string(length, 'x').c_str());
        ghost.setup.manualGear = 1;
        ghost.slotNumber = 11;
        qzGhost header;
        ASSERT_TRUE(ReadBytes(header, ghost.ToBytes(), false)) << length;
        EXPECT_EQ(header.carTypeName.Length(), length);
        EXPECT_EQ(header.setup.manualGear, 1) << length;
        EXPECT_EQ(header.slotNumber, 11) << length;
        EXPECT_TRUE(header.records.empty());
    }
}

TEST(GhostFile, ALastRecordCutShortKeepsWhatTheFileHolds) {
    std::vector<uint8_t> bytes = SampleGhost().ToBytes();
    bytes.resize(bytes.size() - 5);  // 7 bytes of the third record are left
    qzGhost ghost;
    ASSERT_TRUE(ReadBytes(ghost, bytes));
    // The third record starts at byte 521 and 528 bytes are left. That covers its 4-byte time and
    // the first three input bytes; the rest of the input is filled with zeros.
    ASSERT_EQ(ghost.records.size(), 3u);
    EXPECT_EQ(ghost.records[2].time, 2.25f);
    EXPECT_EQ(ghost.records[2].input.bytes[0], 0);
    EXPECT_EQ(ghost.records[2].input.bytes[2], 40);
    EXPECT_EQ(ghost.records[2].input.bytes[3], 0);  // not in the file
    bytes.resize(bytes.size() - 3);                 // 4 bytes left: no record
    qzGhost shorter;
    ASSERT_TRUE(ReadBytes(shorter, bytes));
    // With the time alone and no input byte, the record is dropped and the read still succeeds.
    EXPECT_EQ(shorter.records.size(), 2u);
}

TEST(GhostFileFuzz, DamagedFilesAreReadSafely) {
    // A fixed start value makes the sequence the same on each run, so a failing file can be
    // produced again.
    uint32_t random = 7;
    // A linear congruential generator that wraps at 32 bits. Its low bits repeat quickly, which is
    // why the flip count and bit number are taken from higher ones.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    const std::vector<uint8_t> seed = SampleGhost().ToBytes();
    // Tries each possible length, from the empty file up to and including the whole one.
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
        ghost_file_fuzz::GhostFile(seed.data(), cut);
    }
    for (int round = 0; round < 512; ++round) {
        std::vector<uint8_t> bytes = seed;
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            // Mostly the header, where the counts are.
            const size_t at = (next() >> 8) % ((next() & 1) != 0 ? 40 : bytes.size());
            // Flips a single bit. Two flips may hit the same bit and cancel out.
            bytes[at] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        // Nothing is expected of the result: whether the damaged file is accepted or refused, the
        // test passes as long as reading it does not crash.
        ghost_file_fuzz::GhostFile(bytes.data(), bytes.size());
    }
}

class Manager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Records every input record it is sent.
class InputRecorder final : public qzEntity {
    QZ_CLASS(InputRecorder, qzEntity, QZ_ON(qzMessages::qzCarInputMessage, OnCarInput))
public:
    // Stores a copy, because the message carries a pointer to the sender's input.
    void OnCarInput(qzCarInput* input) { received.push_back(*input); }
    std::vector<qzCarInput> received;
};

TEST(GhostDriver, SendsEveryRecordWhoseTimeHasComeOldestFirst) {
    Manager manager;
    auto* car = new InputRecorder;
    manager.AddEntityWithId(car, 100);
    qzGhost* ghost = new qzGhost;
    for (int i = 0; i < 5; ++i) {
        // Records are stamped 0, 0.1, 0.2, 0.3 and 0.4, and the throttle byte holds the record's
        // index so that the order can be checked afterwards.
        ghost->records.push_back({0.1f * static_cast<float>(i), Input(static_cast<uint8_t>(i), 0)});
    }
    auto* driver = new qzGhostDriver(nullptr, ghost);
    driver->carId = car->GetEntityId();
    driver->Disable();  // a ghost ignores it
    manager.AddEntity(driver);
    float dt = 0.01f;
    // Records are sent in the pre-update, and time moves on in the update. A record is therefore
    // sent in the first pre-update after its time has come.
    SendMessageTo(driver, qzMessages::qzPreUpdate, &dt);
    ASSERT_EQ(car->received.size(), 1u);  // stamped 0: on the first update
    SendMessageTo(driver, qzMessages::qzUpdate, &dt);
    float jump = 0.35f;
    SendMessageTo(driver, qzMessages::qzUpdate, &jump);
    SendMessageTo(driver, qzMessages::qzPreUpdate, &dt);
    // The jump of 0.35 passes 0.1, 0.2 and 0.3 but not 0.4, so one pre-update sends three records
    // and the total is four.
    ASSERT_EQ(car->received.size(), 4u);
    for (uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(car->received[i].bytes[0], i);
    }
    manager.DestroyEntityById(car->GetEntityId(), 1);
    SendMessageTo(driver, qzMessages::qzUpdate, &jump);
    SendMessageTo(driver, qzMessages::qzPreUpdate, &dt);  // the car is gone: skipped
    // The last record came due with no car to receive it. The position moves past it all the same,
    // so the replay keeps time and does not send old input later.
    EXPECT_EQ(driver->nextRecord, 5);

    // A driver without a ghost must accept updates and do nothing.
    auto* empty = new qzGhostDriver(nullptr, nullptr);
    manager.AddEntity(empty);
    SendMessageTo(empty, qzMessages::qzPreUpdate, &dt);
    EXPECT_EQ(empty->nextRecord, 0);
}

// A game that races against a ghost file.
class GhostRace final : public qzGameContext {
public:
    explicit GhostRace(qzEntityManager* manager) : manager_(manager) {}
    qzEntityManager* GetEntityManager() override { return manager_; }
    // With this true, the human driver starts a ghost when it is bound to the player.
    bool HasGhostFile() override { return true; }
    // The slot is 2 for any name, which the recorded ghost must show later.
    int32_t PlayerSlotNumber(const qzSharedString&) override { return 2; }

private:
    qzEntityManager* manager_;
};

class GhostLap : public DemoTrackDrive {};

TEST_F(GhostLap, ALapRecordedByTheHumanDriverReplaysAlongTheSamePath) {
    qzCarInputSequence lap;
    std::string error;
    ASSERT_TRUE(lap.Load(qzSharedString::FromNarrow(
                             (std::string(QZ_TEST_DATA_DIR) + "/car_trace/drive.input").c_str()),
                         error))
        << error;

    // Recording: the lap fed to a player's car, whose human driver keeps what the car applies.
    GhostRace race(drive->Level().entityManager);
    // Has to be set before BindPlayer, which asks the context whether to record.
    drive->Level().gameContext = &race;
    qzCar* car = drive->AddCar(u"Runner", start, startRotation);
    ASSERT_NE(car, nullptr);
    car->computerDriven = false;
    car->name = u"Tavi";
    auto* human = new qzHumanDriver(&drive->Level(), 0);
    human->carId = car->GetEntityId();
    drive->Level().entityManager->AddEntity(human);
    human->BindPlayer();
    ASSERT_NE(human->Ghost(), nullptr);
    std::vector<qzCarTraceRow> recorded;
    drive->Drive(*car, lap, recorded);
    // TakeGhost hands over ownership, so the ghost outlives the driver and the track it was
    // recorded on.
    std::unique_ptr<qzGhost> ghost = human->TakeGhost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->driverName.View(), u"Tavi");
    EXPECT_EQ(ghost->carTypeName.View(), u"Runner");
    EXPECT_EQ(ghost->slotNumber, 2);
    // A run is a stretch of steps with the same input. One record a run means that the driver
    // writes when the input changes and not on each step.
    EXPECT_EQ(ghost->records.size(), lap.runs.size());
    EXPECT_NEAR(ghost->recordedTime, drive->StepLength() * lap.StepCount(), 1e-3f);
    // The context is a local of this test, so the level lets go of it once recording is over.
    drive->Level().gameContext = nullptr;

    // The file on the way, then the replay on a fresh track.
    qzGhost* replayed = new qzGhost;
    ASSERT_TRUE(ReadBytes(*replayed, ghost->ToBytes()));
    // Replacing the drive destroys the first track with its car and driver, so car and human must
    // not be used from here on. The rows and the ghost were taken out before.
    drive = std::make_unique<qzCarTestDrive>(u"Maps\\Demo.QZW");
    qzCar* again = drive->AddCar(u"Runner", start, startRotation);
    ASSERT_NE(again, nullptr);
    auto* ghostDriver = new qzGhostDriver(&drive->Level(), replayed);
    ghostDriver->carId = again->GetEntityId();
    drive->Level().entityManager->AddEntity(ghostDriver);
    float farthest = 0.0f;
    float largest = 0.0f;
    // One step for each recorded row, so step n of the replay is compared with step n of the lap.
    for (const qzCarTraceRow& row : recorded) {
        drive->Step();
        largest = std::max(largest, Vector3Length(again->GetPosition() - row.position));
        // Measured on the recorded lap, not the replay. Two cars standing still would agree
        // perfectly, and this distance rules that out.
        farthest = std::max(farthest, Vector3Length(row.position - start));
    }
    EXPECT_GT(farthest, 300.0f) << "the lap went nowhere";
    EXPECT_LT(largest, 0.01f) << "the replay left the recorded path";
}

}  // namespace
