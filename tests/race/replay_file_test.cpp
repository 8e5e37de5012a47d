// Replay files: the recorder's bytes at the offsets of the format (prefix, header block, player
// records, event records, the closing clock), a recording of the demo race with the human car's
// input, a write that fails (the race goes on), and the reader's refusals and cut-short files
// with a mutated-file run.
#include "race/replay/replay_file.h"
#include "app/engine.h"
#include "foundation/memory_stream.h"
#include "fuzz/replay_file_fuzz_entries.h"
#include "race/replay/replay_recorder.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "tests/log_capture.h"
#include "tests/race/race_fixture.h"
#include "tools/demo_race_rules.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The fields after the three-byte magic start at odd offsets (3, 7, 11), so the value is copied
// out byte by byte; a cast pointer would read unaligned memory. The caller must make sure that at
// + 4 lies within the string.
uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

float FloatAt(const std::string& bytes, size_t at) {
    float value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Looks for the text anywhere within a line, so a test can name a fragment without the file name
// or other wording around it.
bool Logged(const LogCapture& log, std::u16string_view part) {
    for (const std::u16string& line : log.Lines()) {
        if (line.find(part) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

// Counts lines, not occurrences: a line holding the text twice still adds one. The tests use it to
// tell one report from a report repeated for every failed event.
size_t CountLogged(const LogCapture& log, std::u16string_view part) {
    size_t count = 0;
    for (const std::u16string& line : log.Lines()) {
        count += line.find(part) != std::u16string::npos ? 1 : 0;
    }
    return count;
}

// A file source in front of the others whose files take `room` bytes and then no more, as a
// disk that fills up.
class FullDisk final : public qzFileSystem {
public:
    explicit FullDisk(int32_t room) : room_(room) {}
    // This source can only be written to; a null stream is its answer to every read.
    qzInputStream* OpenRead(const qzSharedString&) override { return nullptr; }
    // The stream is allocated here and handed out, and the disk keeps no pointer to it. Each
    // opened file starts with the full room again, since room_ is copied into the stream, but the
    // bytes of each land in the one vector.
    qzOutputStream* OpenWrite(const qzSharedString& name, int32_t) override {
        return new Stream(name, room_, written);
    }
    std::vector<uint8_t> written;

private:
    class Stream final : public qzOutputStream {
    public:
        Stream(const qzSharedString& name, int32_t room, std::vector<uint8_t>& into)
            : qzOutputStream(name), room_(room), into_(into) {}
        // Seeking is refused, so the recorder can only append to this file.
        int Seek(int32_t, int) override { return -1; }
        int32_t Tell() override { return static_cast<int32_t>(into_.size()); }
        // Takes as much as still fits and returns that number, so a short count is the only sign
        // of failure. With 5 bytes of room, a write of 8 stores 5 and returns 5, and the next one
        // returns 0.
        int32_t Write(const void* data, int32_t count) override {
            const int32_t taken = std::max(0, std::min(count, room_));
            room_ -= taken;
            const auto* bytes = static_cast<const uint8_t*>(data);
            into_.insert(into_.end(), bytes, bytes + taken);
            return taken;
        }

    private:
        int32_t room_;
        // Refers to the vector in FullDisk, so the disk must outlive its streams. It also lets a
        // test count the bytes after the stream has gone.
        std::vector<uint8_t>& into_;
    };
    int32_t room_;
};

class ReplayFileTest : public RaceTest {
protected:
    // The base fixture comes first, then the write folder, then the recording hook; TearDown
    // releases the hook before the base takes its own state down.
    void SetUp() override {
        RaceTest::SetUp();
        writeFolder_ = UseWriteFolder("Write");
        InstallReplayRecording();
    }
    void TearDown() override {
        ReleaseReplayRecording();
        RaceTest::TearDown();
    }

    // A game without a level and two players set apart in every field a record holds.
    static std::unique_ptr<qzGameRoot> TwoPlayerGame() {
        auto root = std::make_unique<qzGameRoot>(nullptr, nullptr);
        qzPlayerSlot& first = AddPlayerSlot(root->players, qzPlayerSlot());
        first.name = u"Tavi\u00e9";
        first.carName = u"Runner";
        // The first and last bytes of the 512-byte setup block are marked, so a block written
        // short or shifted shows at one end or the other.
        first.setup[0] = 0x11;
        first.setup[511] = 0x22;
        first.slotNumber = 0;
        qzPlayerSlot& second = AddPlayerSlot(root->players, qzPlayerSlot());
        second.name = u"AI";
        second.carName = u"Hauler";
        second.slotNumber = 7;
        second.aiFlag = 1;
        // Any value other than 0 or 1 will do here: the file keeps only a one-byte flag, so this 5
        // comes back from the reader as 1.
        second.remoteId = 5;
        second.factors[6] = 2.5f;
        root->lapOverride = 3;
        root->secondRaceSetting = 0;
        return root;
    }

    // Records into the file through the game's manager, as a level's load does.
    static qzReplayRecorder* StartRecorder(qzGameRoot& root, const char16_t* name) {
        auto* recorder = new qzReplayRecorder(name, u"Scripts\\Demo.qzScript", &root);
        root.SetReplayRecorder(recorder);
        root.GetEntityManager()->AddEntity(recorder);
        return recorder;
    }

    // The name is given without the folder, although the recorder gets it with Replays in front.
    std::string Written(const std::string& name) const {
        return ReadHostFile(writeFolder_ / "Replays" / name);
    }

    fs::path writeFolder_;
};

// The size of one player record of the two-player game (format level 2).
constexpr size_t PlayerRecordSize(size_t nameUnits, size_t carBytes) {
    // In order: name length and UTF-16 units, car name length and bytes, setup block, slot number,
    // AI flag, remote flag, seven floats. "Tavié" with "Runner" gives 4 + 10 + 4 + 6 + 512 + 4 + 1
    // + 1 + 28 = 570 bytes, "AI" with "Hauler" 564.
    return 4 + 2 * nameUnits + 4 + carBytes + 512 + 4 + 1 + 1 + 28;
}

TEST_F(ReplayFileTest, TheRecorderWritesThePrefixPlayerTableEventsAndClosingClock) {
    std::unique_ptr<qzGameRoot> root = TwoPlayerGame();
    qzReplayRecorder* recorder = StartRecorder(*root, u"Replays\\Layout.qzReplay");
    EXPECT_EQ(recorder->GetEntityId(), 3);
    EXPECT_EQ(root->ReplayRecorder(), recorder);
    // The steps of 0.5 and 0.25 are exact in binary, so the clock passes 0.5, 0.75 and 1.0 without
    // rounding and the float checks below can ask for equality.
    recorder->Advance(0.5f);
    const uint8_t input[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    recorder->RecordEvent(0x20004, 77, input, 8, 0);
    recorder->Advance(0.25f);
    recorder->RecordEvent(0x20005, 78, nullptr, 0, 0);
    // The given time of 9.0 lies ahead of the recorder's clock on purpose: it must reach the event
    // unchanged and must not move the clock, which still closes the file at 1.0.
    recorder->RecordEventAt(9.0f, 12, 79, input, 3, 4);
    recorder->Advance(0.25f);
    root->StopReplay();  // ends the recorder: the file closes with its clock
    EXPECT_EQ(root->ReplayRecorder(), nullptr);

    const std::string bytes = Written("Layout.qzReplay");
    ASSERT_GE(bytes.size(), 31u);
    EXPECT_EQ(bytes.substr(0, 3), "QZ2");
    EXPECT_EQ(U32At(bytes, 3), 0u);
    EXPECT_EQ(U32At(bytes, 7), 6u);
    EXPECT_EQ(U32At(bytes, 11), 2u);  // format level
    EXPECT_EQ(U32At(bytes, 15), 3u);  // the recorder's own id
    EXPECT_EQ(U32At(bytes, 19), 0u);  // no level: no scripts
    EXPECT_EQ(U32At(bytes, 23), 3u);  // lap override
    EXPECT_EQ(U32At(bytes, 27), 0u);  // second race setting
    EXPECT_EQ(U32At(bytes, 31), 2u);  // players

    size_t at = 35;
    // Player 0: the name in UTF-16, the car name a byte a character, the block, the slot.
    EXPECT_EQ(U32At(bytes, at), 5u);
    // The é is the fifth unit, so it sits 8 bytes into the text. Its low byte 0xE9 comes first,
    // which pins the byte order of the name.
    EXPECT_EQ(static_cast<uint8_t>(bytes[at + 4 + 8]), 0xE9);
    at += 4 + 10;
    EXPECT_EQ(U32At(bytes, at), 6u);
    EXPECT_EQ(bytes.substr(at + 4, 6), "Runner");
    at += 10;
    EXPECT_EQ(static_cast<uint8_t>(bytes[at]), 0x11);
    EXPECT_EQ(static_cast<uint8_t>(bytes[at + 511]), 0x22);
    at += 512;
    EXPECT_EQ(U32At(bytes, at), 0u);
    EXPECT_EQ(bytes[at + 4], 0);  // AI flag
    EXPECT_EQ(bytes[at + 5], 0);  // remote flag
    // The sixth factor was not set by TwoPlayerGame, so this checks that a slot's default of 5.0
    // is written too.
    EXPECT_EQ(FloatAt(bytes, at + 6 + 20), 5.0f);
    at += 6 + 28;
    // Checks the walk so far against the size formula: 35 + 14 + 10 + 512 + 34 = 605 = 35 + 570.
    // The later tests rely on that formula.
    ASSERT_EQ(at, 35 + PlayerRecordSize(5, 6));
    // Player 1: AI, remote, its own seventh factor.
    at += 4 + 4 + 4 + 6 + 512;
    EXPECT_EQ(U32At(bytes, at), 7u);
    EXPECT_EQ(bytes[at + 4], 1);
    EXPECT_EQ(bytes[at + 5], 1);
    EXPECT_EQ(FloatAt(bytes, at + 6 + 24), 2.5f);
    at += 6 + 28;

    // Events: time, receiver, message, sender, length, payload.
    ASSERT_EQ(bytes.size(), at + 28 + 20 + 23 + 4);
    EXPECT_EQ(FloatAt(bytes, at), 0.5f);
    EXPECT_EQ(U32At(bytes, at + 4), 0x20004u);
    EXPECT_EQ(U32At(bytes, at + 8), 77u);
    EXPECT_EQ(U32At(bytes, at + 12), 0u);
    EXPECT_EQ(U32At(bytes, at + 16), 8u);
    // The last of the eight payload bytes, at 20 + 7.
    EXPECT_EQ(bytes[at + 27], 8);
    at += 28;
    EXPECT_EQ(FloatAt(bytes, at), 0.75f);  // an empty payload: 20 bytes in all
    EXPECT_EQ(U32At(bytes, at + 16), 0u);
    at += 20;
    EXPECT_EQ(FloatAt(bytes, at), 9.0f);  // the caller's time and sender
    EXPECT_EQ(U32At(bytes, at + 12), 4u);
    at += 23;
    EXPECT_EQ(FloatAt(bytes, at), 1.0f);  // the closing clock

    // The reader gives the same back.
    qzMemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<int32_t>(bytes.size()));
    qzReplayFile replay;
    ASSERT_EQ(replay.Read(in), qzReplayFile::kRead);
    EXPECT_TRUE(replay.closed);
    EXPECT_EQ(replay.endTime, 1.0f);
    ASSERT_EQ(replay.players.size(), 2u);
    EXPECT_EQ(replay.players[0].name.View(), u"Tavi\u00e9");
    EXPECT_EQ(replay.players[1].remoteId, 1);
    EXPECT_EQ(replay.players[1].factors[6], 2.5f);
    ASSERT_EQ(replay.events.size(), 3u);
    EXPECT_EQ(replay.events[2].payload, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ReplayFileTest, ARecordingClosedBeforeAnyEventHoldsTheWholeHeaderAndItsClock) {
    std::unique_ptr<qzGameRoot> root = TwoPlayerGame();
    qzReplayRecorder* recorder = StartRecorder(*root, u"Replays\\Empty.qzReplay");
    // Starting the recorder does not write the header yet. With no event to bring it out, closing
    // has to write it, which the size below proves.
    EXPECT_FALSE(recorder->HeaderWritten());
    recorder->Advance(2.0f);
    root->StopReplay();
    const std::string bytes = Written("Empty.qzReplay");
    // 35 + 570 + 564 + 4 = 1173 bytes, with the clock directly behind the player table.
    ASSERT_EQ(bytes.size(), 35 + PlayerRecordSize(5, 6) + PlayerRecordSize(2, 6) + 4);
    EXPECT_EQ(FloatAt(bytes, bytes.size() - 4), 2.0f);
}

TEST_F(ReplayFileTest, AWriteThatFailsIsReportedOnceAndRecordingStops) {
    // The disk fills at the prefix, inside the header block, and inside an event.
    for (int32_t room : {0, 40, 35 + 553 + 8 + 553 + 4 + 30}) {
        SCOPED_TRACE(room);
        // Declared before the game so that it is destroyed after it: the recorder's stream writes
        // into this object.
        FullDisk disk(room);
        MountFileSystem(&disk, true);
        LogCapture log;
        std::unique_ptr<qzGameRoot> root = TwoPlayerGame();
        qzReplayRecorder* recorder = StartRecorder(*root, u"Replays\\Full.qzReplay");
        const uint8_t input[8] = {};
        for (int i = 0; i < 4; ++i) {
            recorder->Advance(0.1f);
            // The call returns 1 even when its bytes did not fit, so the sender of a message sees
            // no difference once recording has stopped.
            EXPECT_EQ(recorder->RecordEvent(0x20004, 77, input, 8, 0), 1);
        }
        EXPECT_FALSE(recorder->IsRecording());
        // The recorder is ended while the disk is still mounted, and the log is counted after
        // that, so a second report made on closing would be caught as well.
        root->StopReplay();
        UnmountFileSystem(&disk);
        EXPECT_EQ(CountLogged(log, u"could not be written; recording stops and the race goes on"),
                  1u);
        EXPECT_LE(disk.written.size(), static_cast<size_t>(room));
    }
}

TEST_F(ReplayFileTest, TheDemoRaceIsRecordedWithTheHumansInputAndGoesOnWhenTheDiskIsFull) {
    // The demo data, the vehicle files, the commands and the car types must be in place before
    // CREATESPGAME runs, as the command builds the whole race from them.
    WriteDemoData();
    fs::copy(fs::path(QZ_DATA_DIR) / "Vehicles", "Vehicles", fs::copy_options::recursive);
    RegisterRaceCommands(g_Engine);
    LoadCarTypes();
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        // With the one script path the player table starts at byte 60, so 100 bytes run out inside
        // the first player's record. The disk is mounted only in the second pass.
        FullDisk disk(100);
        if (full) {
            MountFileSystem(&disk, true);
        }
        LogCapture log;
        // Drops any game left current, so that the root fetched after the command is the one it
        // made.
        SetCurrentGameRoot(nullptr);
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        qzGameRoot* root = CurrentGameRoot();
        ASSERT_NE(root, nullptr);
        qzLevelRuntime* level = root->Level();
        ASSERT_NE(level, nullptr);
        auto* recorder = dynamic_cast<qzReplayRecorder*>(root->ReplayRecorder());
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(recorder->GetEntityId(), 3);
        EXPECT_EQ(recorder->FileName().Mid(0, 8).View(), u"Replays\\");
        auto* car = dynamic_cast<qzCar*>(level->entityManager->GetEntity(root->players[0].carId));
        ASSERT_NE(car, nullptr);
        const qzVector3 start = car->GetPosition();
        qzCarInput throttle;
        throttle.bytes[0] = 15;
        for (int i = 0; i < 400; ++i) {  // the countdown, then away
            if (i % 25 == 0) {
                // Every 25 steps this byte changes between 148 and 108: 148 at step 0, 108 at step
                // 25, 148 at step 50. That makes 16 feeds with changing input, enough for the five
                // events asked for below.
                throttle.bytes[2] = static_cast<uint8_t>((i / 25) % 2 == 0 ? 148 : 108);
                FeedCarInput(*car, throttle);
            }
            level->Update(1.0f / 60.0f);
        }
        const float clock = recorder->Time();
        // 400 steps of 1/60 s are about 6.67 s. The tolerance of 0.05 s allows for three steps.
        EXPECT_NEAR(clock, 400.0f / 60.0f, 0.05f);
        const qzVector3 moved = car->GetPosition() - start;
        // Squared distance on the ground plane, so the car must have gone more than 10 units;
        // height is left out, and a car merely dropping at the start would not pass.
        EXPECT_GT(moved.x * moved.x + moved.z * moved.z, 100.0f) << "the race went on";
        // The car id and the file name are copied out here, like the clock above, because the next
        // step ends the game that the car and the recorder belong to.
        const int32_t carId = car->GetEntityId();
        const qzSharedString name = recorder->FileName();
        SetCurrentGameRoot(nullptr);  // the level ends, the file closes
        if (full) {
            UnmountFileSystem(&disk);
            EXPECT_EQ(CountLogged(log, u"could not be written"), 1u);
            continue;
        }
        EXPECT_FALSE(Logged(log, u"could not be written"));
        const std::string bytes = ReadHostFile(writeFolder_ / "Replays" /
                                               name.Mid(8, name.Length() - 8).NewNarrow().get());
        qzMemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<int32_t>(bytes.size()));
        qzReplayFile replay;
        ASSERT_EQ(replay.Read(in), qzReplayFile::kRead);
        EXPECT_EQ(replay.recorderId, 3);
        ASSERT_EQ(replay.scripts.size(), 1u);
        EXPECT_EQ(replay.scripts[0].View(), u"Scripts\\Demo.qzScript");
        EXPECT_EQ(replay.players.size(), 33u);
        EXPECT_EQ(replay.players[0].name.View(), u"Tavi");
        EXPECT_TRUE(replay.closed);
        // Equality is meant: ending the level must add no time between the last step and the
        // closing clock.
        EXPECT_EQ(replay.endTime, clock);
        // Every recorded message is the human car's input; the computer cars are not recorded.
        ASSERT_GE(replay.events.size(), 5u);
        for (const qzReplayEvent& event : replay.events) {
            EXPECT_EQ(event.receiverId, carId);
            EXPECT_EQ(event.messageId, qzMessages::qzCarInputMessage.Id());
            EXPECT_EQ(event.payload.size(), 8u);
        }
        // Reached only in the pass with room on the disk and only when the variable names a
        // folder, so a normal run writes no seeds. The checks above guarantee at least 33 players
        // and 5 events, so both resizes only shorten.
        if (const char* seeds = std::getenv("QZ_WRITE_REPLAY_SEEDS")) {
            // Seeds for the fuzz target: the recorded race cut to the four racers and its first
            // events, closed and as a recording never closed.
            replay.players.resize(4);
            replay.events.resize(5);
            for (const bool closed : {true, false}) {
                replay.closed = closed;
                const std::vector<uint8_t> seed = replay.ToBytes();
                std::ofstream(fs::path(seeds) / (closed ? "race" : "race_unclosed"),
                              std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.data()),
                           static_cast<std::streamsize>(seed.size()));
            }
        }
    }
    ReleaseCarTypes();
}

// A replay with a script, two players and two events, closed.
std::vector<uint8_t> SampleReplay() {
    qzReplayFile replay;
    replay.recorderId = 3;
    replay.scripts = {u"Scripts\\Demo.qzScript"};
    replay.players.resize(2);
    replay.players[0].name = u"Tavi";
    replay.events.push_back({0.5f, 0x20004, 77, 0, {1, 2, 3, 4, 5, 6, 7, 8}});
    replay.events.push_back({1.5f, 0x20004, 77, 0, {}});
    replay.closed = true;
    replay.endTime = 4.0f;
    return replay.ToBytes();
}

// Offsets in SampleReplay.
constexpr size_t kScriptCountAt = 19;
// The first script's length stands at 23, followed by 21 bytes of path and the two race settings
// of 4 bytes each, which gives 56.
constexpr size_t kPlayerCountAt = 23 + 4 + 21 + 8;
constexpr size_t kFirstNameAt = kPlayerCountAt + 4;
constexpr size_t kFirstCarNameAt = kFirstNameAt + 4 + 8;
// The two records take 568 and 572 bytes, so the events start at 60 + 1140 = 1200.
constexpr size_t kFirstEventAt =
    kFirstNameAt + (4 + 8 + 4 + 6 + 512 + 4 + 2 + 28) + (4 + 12 + 4 + 6 + 512 + 4 + 2 + 28);

// Overwrites four bytes in place, at any alignment; the caller keeps at + 4 within the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

qzReplayFile::Result ReadBytes(qzReplayFile& replay, const std::vector<uint8_t>& bytes) {
    qzMemoryInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    return replay.Read(in);
}

TEST(ReplayFileReader, CountsAndSizesBeyondTheFileAreRefusedWithAReason) {
    const std::vector<uint8_t> sample = SampleReplay();
    qzReplayFile check;
    ASSERT_EQ(ReadBytes(check, sample), qzReplayFile::kRead);
    ASSERT_EQ(check.events.size(), 2u);
    ASSERT_EQ(check.events[0].time, 0.5f);
    // If the format, the sample or a default changes, this stops the test before the cases patch
    // the wrong fields: 1200 + 28 + 20 + 4 = 1252.
    ASSERT_EQ(sample.size(), kFirstEventAt + 28 + 20 + 4);  // the offsets below hold

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        qzReplayFile::Result result;
        const char* problem;
    };
    const Case cases[] = {
        {"script count", kScriptCountAt, 0x40000000u, qzReplayFile::kRefused, "script count"},
        {"script length", kScriptCountAt + 4, 0xFFFFFFF0u, qzReplayFile::kRefused, "script path"},
        {"player count", kPlayerCountAt, 3, qzReplayFile::kRefused, "player count"},
        {"huge player count", kPlayerCountAt, 0x7FFFFFFFu, qzReplayFile::kRefused, "player count"},
        {"name length", kFirstNameAt, 0x10000000u, qzReplayFile::kRefused, "player record"},
        {"car name length", kFirstCarNameAt, 100000u, qzReplayFile::kRefused, "player record"},
        // The event list ends where a record runs past the end: the events before it stay.
        {"payload length", kFirstEventAt + 28 + 16, 0xFFFFFFFFu, qzReplayFile::kRead,
         "payload runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = sample;
        PutU32(bytes, c.at, c.value);
        qzReplayFile replay;
        // A marker no sample holds: a refused read must leave it alone, while an accepted one must
        // replace it with 0.5 + 5 = 5.5.
        replay.endTime = 99.0f;
        EXPECT_EQ(ReadBytes(replay, bytes), c.result);
        EXPECT_NE(replay.problem.find(c.problem), std::string::npos) << replay.problem;
        if (c.result == qzReplayFile::kRefused) {
            EXPECT_TRUE(replay.players.empty());
            EXPECT_EQ(replay.endTime, 99.0f);  // nothing changed
        } else {
            EXPECT_EQ(replay.events.size(), 1u);
            EXPECT_EQ(replay.endTime, 5.5f);  // the last whole event + 5
        }
    }
}

TEST(ReplayFileReader, ShortFilesOtherMagicsAndFilesCutShort) {
    const std::vector<uint8_t> sample = SampleReplay();
    qzReplayFile replay;
    // Nine bytes still carry the right magic but end inside the prefix, so the result is the same
    // as for a foreign file and not a refusal.
    EXPECT_EQ(ReadBytes(replay, std::vector<uint8_t>(sample.begin(), sample.begin() + 9)),
              qzReplayFile::kNotReplay);
    std::vector<uint8_t> other = sample;
    other[2] = '3';
    EXPECT_EQ(ReadBytes(replay, other), qzReplayFile::kNotReplay);
    EXPECT_TRUE(replay.events.empty());

    struct Cut {
        size_t dropped;
        size_t events;
        float endTime;
        bool closed;
    };
    // Without the closing float: the last event + 5; a record cut inside: the one before + 5;
    // a header with no events and no clock: 0.
    const Cut cuts[] = {{0, 2, 4.0f, true},
                        {4, 2, 6.5f, false},
                        {10, 1, 5.5f, false},
                        {4 + 20 + 28, 0, 0.0f, false}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.dropped);
        const std::vector<uint8_t> bytes(sample.begin(), sample.end() - cut.dropped);
        // The same object is read into each time, so this also checks that a read replaces the
        // events, the end time and the closed flag of the one before.
        ASSERT_EQ(ReadBytes(replay, bytes), qzReplayFile::kRead);
        EXPECT_EQ(replay.events.size(), cut.events);
        EXPECT_EQ(replay.endTime, cut.endTime);
        EXPECT_EQ(replay.closed, cut.closed);
    }
}

TEST(ReplayFileFuzz, DamagedFilesAreReadSafely) {
    // A fixed start value makes every run produce the same damaged files, so a failure can be
    // repeated.
    uint32_t random = 11;
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    const std::vector<uint8_t> seed = SampleReplay();
    // Runs from the empty file up to and including the whole sample, so the data ends once at each
    // possible byte.
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
        replay_file_fuzz::ReplayFile(seed.data(), cut);
    }
    for (int round = 0; round < 1024; ++round) {
        std::vector<uint8_t> bytes = seed;
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            // Mostly the counts and lengths of the header and the events.
            const bool counts = (next() & 1) != 0;
            // The 48 bytes from offset 19 reach to 66 and so take in the script count, the script
            // length, the player count at 56 and the first name length at 60. Flips spread evenly
            // over 1252 bytes would mostly land in the setup blocks.
            const size_t at =
                counts ? (kScriptCountAt + (next() >> 8) % 48) : (next() >> 8) % bytes.size();
            // Flips a single bit, so a length can change by one or by a huge amount, depending on
            // which bit and byte are hit.
            bytes[std::min(at, bytes.size() - 1)] ^=
                static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        replay_file_fuzz::ReplayFile(bytes.data(), bytes.size());
    }
}

}  // namespace
