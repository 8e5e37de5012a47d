// Compiled script images: their bytes, what the reader refuses, and the demo's images run.
#include "foundation/name_hash.h"
#include "fuzz/script_image_fuzz_entries.h"
#include "mission/script/script_commands.h"
#include "tests/log_capture.h"
#include "tests/mission/script/script_fixture.h"
#include "tests/temp_folder.h"
#include "tools/demo_scripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace script_test {
namespace {

// Appends each value as four bytes, lowest first, whatever the byte order of the machine. The cast
// to unsigned comes before the shift, so -1 becomes four bytes of 0xFF.
void Put(std::vector<uint8_t>& bytes, std::initializer_list<int32_t> values) {
    for (int32_t value : values) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        }
    }
}

// Three magic bytes, the storage size and the node count make 11 bytes, so every 32-bit field in
// an image lies at an odd offset from a multiple of four.
std::vector<uint8_t> Header(int32_t storage, int32_t count) {
    std::vector<uint8_t> bytes = {'Q', 'Z', '2'};
    Put(bytes, {storage, count});
    return bytes;
}

// A relay into a once-gate, started at the relay, byte by byte.
std::vector<uint8_t> RelayIntoOnce() {
    // The storage is the sum of the node sizes: 8 for the relay and 12 for the gate.
    std::vector<uint8_t> bytes = Header(20, 2);
    // The table gives a class id and a record length in bytes for each node. A linked output takes
    // 8 bytes, node and input, while an unlinked one is a lone -1 of 4 bytes.
    Put(bytes, {HashName("qzScriptDummy"), 8, HashName("qzScriptOnce"), 4});
    Put(bytes, {1, 0});  // the relay's PinOut: node 1, input 0 ("Call")
    Put(bytes, {-1});    // the gate's PinOut: unlinked
    Put(bytes, {0, 0});  // entry: node 0, "Call"
    return bytes;
}

// No storage size is set here, so the writer has to arrive at the 20 bytes by itself.
TEST_F(ScriptTest, ImagesAreWrittenInTheirLayout) {
    qzScriptImageFile file;
    file.AddNode("qzScriptDummy");
    file.AddNode("qzScriptOnce");
    file.LinkCall(0, "PinOut", 1, "Call");
    file.SetEntry(0, "Call");
    EXPECT_EQ(file.Write(), RelayIntoOnce());
}

// The links cover a list of two calls, single calls, whole vectors and one component of a vector.
// An unlinked input must come back unlinked too, or the bytes would differ.
TEST_F(ScriptTest, ImagesReadAndWrittenAgainAreUnchangedByteForByte) {
    qzScriptImageFile file;
    const int32_t random = file.AddNode("qzScriptRandom");
    const int32_t timer = file.AddNode("qzScriptTimer");
    const int32_t once = file.AddNode("qzScriptOnce");
    const int32_t number = file.AddNode("qzScriptNumber");
    const int32_t vector = file.AddNode("qzScriptVector");
    const int32_t box = file.AddNode("qzScriptRandomVectorBox");
    const int32_t particle = file.AddNode("qzScriptParticle");
    file.LinkCall(random, "PinOut", timer, "Start");
    file.LinkCall(random, "PinOut", once, "Reset");
    file.LinkCall(timer, "PinOut", particle, "Call");
    file.LinkData(timer, "Time", number, "GetNumber");
    file.LinkData(box, "Range", vector, "GetVector");
    file.LinkData(particle, "Offset", box, "GetVector");
    file.LinkData(particle, "TTL", vector, "GetZ");
    file.SetNumber(number, -17);
    file.SetVector(vector, 1.5f, -2.0f, 1e30f);
    file.SetEntry(random, "Call");
    file.storageSize = 4096;  // more than the nodes need is allowed and kept
    ASSERT_EQ(file.buildError, "");
    const std::vector<uint8_t> bytes = file.Write();

    qzScriptImageFile read;
    std::string error;
    ASSERT_TRUE(read.Read(bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(read.storageSize, 4096);
    // Comparing bytes also checks the stored values bit for bit, which matters for floats such as
    // 1e30.
    EXPECT_EQ(read.Write(), bytes);

    // The demo's images too.
    int32_t count = 0;
    const qzDemoScript* demos = DemoScripts(count);
    for (int32_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> demo = demos[i].build().Write();
        // The same object reads one image after another, so Read has to replace everything the
        // previous image left, including its storage size of 4096.
        ASSERT_TRUE(read.Read(demo.data(), demo.size(), error)) << demos[i].fileName << error;
        EXPECT_EQ(read.Write(), demo) << demos[i].fileName;
    }
}

// Each offset is the sum of the sizes before it: 0, then 12, then 12 + 24 = 36, with no gaps
// between nodes.
TEST_F(ScriptTest, NodesLieOneAfterAnotherInTheStorage) {
    qzScriptImageFile file;
    file.AddNode("qzScriptOnce");   // 12 bytes
    file.AddNode("qzScriptTimer");  // 24 bytes
    file.AddNode("qzScriptNumber");
    auto image = Load(file);
    ASSERT_EQ(image->NodeCount(), 3);
    EXPECT_EQ(image->NodeOffset(0), 0);
    EXPECT_EQ(image->NodeOffset(1), 12);
    EXPECT_EQ(image->NodeOffset(2), 36);
}

// The image comes from hand-written bytes, so this test does not depend on the writer. The gate
// reads as passed only if the entry reached the relay and the relay's link reached the gate.
TEST_F(ScriptTest, TheEntryRunsTheScript) {
    const std::vector<uint8_t> bytes = RelayIntoOnce();
    qzScriptImage image(bytes.data(), bytes.size(), u"Relay.QZSI");
    ASSERT_TRUE(image.HasEntry());
    image.CallNodeMethod(&scheduler);
    EXPECT_EQ(image.Describe(&scheduler),
              (std::vector<std::string>{"#0 qzScriptDummy", "#1 qzScriptOnce: passed"}));
}

TEST_F(ScriptTest, AnImageOfNoNodesAndNoEntryLoadsAndDoesNothing) {
    std::vector<uint8_t> bytes = Header(0, 0);
    // A missing entry is a single -1 with no input index after it.
    Put(bytes, {-1});
    LogCapture log;
    qzScriptImage image(bytes.data(), bytes.size(), u"Empty.QZSI");
    EXPECT_FALSE(image.HasEntry());
    image.CallNodeMethod(&scheduler);
    EXPECT_EQ(image.NodeCount(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ScriptTest, ShortFilesAndOtherMagicAreNoImagesAndSaySoNowhere) {
    LogCapture log;
    const std::vector<uint8_t> nine = {'Q', 'Z', '2', 0, 0, 0, 0, 0, 0};
    // Apart from its third letter this is a complete empty image: size 0, no nodes and no entry.
    // So the magic alone must turn it away.
    const std::vector<uint8_t> magic = {'Q', 'Z', '3', 0,    0,    0,    0,   0,
                                        0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF};
    qzScriptImage short_(nine.data(), nine.size(), u"Nine.QZSI");
    qzScriptImage other(magic.data(), magic.size(), u"Magic.QZSI");
    EXPECT_EQ(short_.NodeCount(), 0);
    EXPECT_EQ(other.NodeCount(), 0);
    EXPECT_TRUE(log.Lines().empty());
    // Ten bytes pass the size test and are refused by the header's own reading.
    const std::vector<uint8_t> ten = {'Q', 'Z', '2', 0, 0, 0, 0, 0, 0, 0};
    // Ten bytes are one short of the 11-byte header, and unlike the two files above this one
    // leaves a line in the log.
    qzScriptImage cut(ten.data(), ten.size(), u"Ten.QZSI");
    EXPECT_EQ(log.Count(u"Script image Ten.QZSI refused: the file ends inside its header"), 1u);
}

// A file that the checks refuse: the line that says why.
struct Refusal {
    // Printed when an expectation fails, to tell the table's cases apart.
    const char* what;
    std::vector<uint8_t> bytes;
    // The exact log line expected, or only its beginning when it ends in an asterisk.
    std::u16string line;
};

// The X in the expected lines is the file name that the test gives to each image.
std::vector<Refusal> Refusals() {
    std::vector<Refusal> cases;
    const int32_t dummy = HashName("qzScriptDummy");
    const int32_t number = HashName("qzScriptNumber");
    const int32_t add = HashName("qzScriptNumberAdd");
    const int32_t vector = HashName("qzScriptVector");
    const int32_t random = HashName("qzScriptRandom");
    {
        // Each relay calls the other, and there is no entry. The loop is refused all the same, so
        // the check does not depend on where a script starts.
        std::vector<uint8_t> b = Header(16, 2);
        Put(b, {dummy, 8, dummy, 8, 1, 0, 0, 0, -1});
        cases.push_back({"a call loop", b,
                         u"Script image X refused: its links loop through node 0 within one "
                         u"frame"});
    }
    {
        // The node's first operand is its own output, so computing it would need its own result
        // first and never end.
        std::vector<uint8_t> b = Header(16, 1);
        Put(b, {add, 12, 0, 0, -1, -1});
        cases.push_back({"a read loop", b,
                         u"Script image X refused: its links loop through node 0 within one "
                         u"frame"});
    }
    {
        // The record is a list of one call that leads back to the node itself. The random node
        // queues its pick, but for the current frame, so this still counts as a loop within one
        // frame.
        std::vector<uint8_t> b = Header(28, 1);
        Put(b, {random, 12, 1, 0, 0, -1});
        cases.push_back({"a random node choosing itself", b,
                         u"Script image X refused: its links loop through node 0 within one "
                         u"frame"});
    }
    {
        std::vector<uint8_t> b = Header(8, 1);
        Put(b, {dummy, 8, 5, 0, -1});
        cases.push_back({"a missing node", b,
                         u"Script image X refused: node 0 calls node 5, which is not there"});
    }
    {
        // Node 1 exists, but a relay has only input 0.
        std::vector<uint8_t> b = Header(16, 2);
        Put(b, {dummy, 8, dummy, 4, 1, 1, -1, -1});
        cases.push_back({"an input out of range", b,
                         u"Script image X refused: node 0 calls input 1 of node 1, which is not "
                         u"there"});
    }
    {
        std::vector<uint8_t> b = Header(20, 2);
        Put(b, {number, 4, add, 12, 0, 0, 7, -1, -1});
        cases.push_back({"an output out of range", b,
                         u"Script image X refused: node 1 reads output 7 of node 0, which is not "
                         u"there"});
    }
    {
        // Output 7, missing on the number node above, exists on the vector node. It gives 12 bytes
        // where the operand holds 4, so a read would write over whatever follows the operand.
        std::vector<uint8_t> b = Header(28, 2);
        Put(b, {vector, 12, add, 12, 0, 0, 0, 0, 7, -1, -1});
        cases.push_back({"a vector into a number", b,
                         u"Script image X refused: node 1 reads output 7 of node 0, which is too "
                         u"wide for it"});
    }
    {
        // The file has room for one table entry, not 2147483647. That count times the 8 bytes of
        // an entry does not fit into 32 bits, so a wrapped product could pass for a small table.
        std::vector<uint8_t> b = Header(8, 0x7FFFFFFF);
        Put(b, {dummy, 8});
        cases.push_back({"a huge node count", b,
                         u"Script image X refused: its storage size 8 or node count 2147483647 "
                         u"does not fit the file"});
    }
    {
        // With no nodes and no entry, the rest of the file is well formed and the negative size is
        // the sole reason to refuse it.
        std::vector<uint8_t> b = Header(-1, 0);
        Put(b, {-1});
        cases.push_back({"a negative storage size", b,
                         u"Script image X refused: its storage size -1 or node count 0 does not "
                         u"fit the file"});
    }
    {
        // 0x40000000 calls of 8 bytes each make 2^33 bytes. In 32-bit arithmetic that wraps to 0
        // and would seem to fit any file.
        std::vector<uint8_t> b = Header(28, 1);
        Put(b, {random, 12, 0x40000000, 0, 0, -1});
        cases.push_back({"a huge call list", b,
                         u"Script image X refused: node 0 has a list of 1073741824 calls, beyond "
                         u"the file"});
    }
    {
        // Two relays of 8 bytes need 16, so the second would reach 4 bytes past the storage.
        std::vector<uint8_t> b = Header(12, 2);
        Put(b, {dummy, 4, dummy, 4, -1, -1, -1});
        cases.push_back({"storage too small", b,
                         u"Script image X refused: its nodes need 16 bytes of storage and it "
                         u"gives 12"});
    }
    {
        // The message goes on with the id, which is a hash, so the asterisk limits the comparison
        // to the text before it.
        std::vector<uint8_t> b = Header(8, 1);
        Put(b, {HashName("qzNoSuchNode"), 4, -1, -1});
        cases.push_back(
            {"an unknown class", b,
             u"Script image X refused: node 0 has the class id " + std::u16string(u"") + u"*"});
    }
    {
        // The class needs just the -1 of an unlinked output, so 8 of the record's 12 bytes would
        // be left unread.
        std::vector<uint8_t> b = Header(8, 1);
        Put(b, {dummy, 12, -1, 0, 0, -1});
        cases.push_back({"a record of the wrong length", b,
                         u"Script image X refused: node 0 has a record of 12 bytes where its "
                         u"class reads 4"});
    }
    {
        // The entry goes through the same check as a node's call, and the message names node -1 as
        // the caller.
        std::vector<uint8_t> b = Header(8, 1);
        Put(b, {dummy, 4, -1, 3, 0});
        cases.push_back({"an entry into nothing", b,
                         u"Script image X refused: node -1 calls node 3, which is not there"});
    }
    {
        // The table promises a record of 8 bytes, but only 4 follow.
        std::vector<uint8_t> b = Header(8, 1);
        Put(b, {dummy, 8, 0});
        cases.push_back(
            {"a cut record", b, u"Script image X refused: the file ends inside node 0"});
    }
    {
        // A relay chain longer than the stack may nest.
        const int32_t count = kMaxScriptNesting + 1;
        // Every link is valid and nothing loops; the length alone is too much. With a limit of
        // 4096 the chain has 4097 relays of 8 bytes each.
        std::vector<uint8_t> b = Header(8 * count, count);
        for (int32_t i = 0; i < count; ++i) {
            // All relays but the last are linked and take 8 bytes; the last has a lone -1.
            Put(b, {dummy, i + 1 < count ? 8 : 4});
        }
        for (int32_t i = 0; i + 1 < count; ++i) {
            Put(b, {i + 1, 0});
        }
        // The -1 closes the last relay's record, and 0, 0 is the entry at the head of the chain.
        Put(b, {-1, 0, 0});
        cases.push_back({"a chain too deep", b,
                         u"Script image X refused: its calls and reads nest more than 4096 deep"});
    }
    return cases;
}

TEST_F(ScriptTest, DamagedImagesAreRefusedWithALine) {
    for (const Refusal& c : Refusals()) {
        // A new capture for each case makes the count of exactly one line belong to that case.
        LogCapture log;
        qzScriptImage image(c.bytes.data(), c.bytes.size(), u"X");
        EXPECT_EQ(image.NodeCount(), 0) << c.what;
        EXPECT_FALSE(image.HasEntry()) << c.what;
        // A refused image must still accept the call: without an entry it does nothing and adds no
        // second line.
        image.CallNodeMethod(&scheduler);
        // This has to be an ASSERT because the first line is read right after it.
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        const std::u16string& line = log.Lines()[0];
        if (c.line.ends_with(u"*")) {
            EXPECT_TRUE(line.starts_with(c.line.substr(0, c.line.size() - 1))) << c.what;
        } else {
            EXPECT_EQ(line, c.line) << c.what;
        }
    }
}

// The timer calls the relay and the relay starts the timer again. Each round waits 5 frames, so no
// call nests inside another and the image loads.
TEST_F(ScriptTest, LoopsThroughATimerAreNoLoopsWithinAFrame) {
    qzScriptImageFile file;
    const int32_t timer = file.AddNode("qzScriptTimer");
    const int32_t relay = file.AddNode("qzScriptDummy");
    const int32_t time = file.AddNode("qzScriptNumber");
    const int32_t probe = file.AddNode("qzTestProbe");
    const int32_t progress = file.AddNode("qzScriptRealAdd");
    file.SetNumber(time, 5);
    file.LinkData(timer, "Time", time, "GetNumber");
    file.LinkCall(timer, "PinOut", relay, "Call");
    file.LinkCall(relay, "PinOut", timer, "Start");
    // The timer's progress read back into a node its start reads does not loop either.
    file.LinkData(progress, "Data0", timer, "GetPercentage");
    file.SetEntry(timer, "Start");
    auto image = Load(file);
    ASSERT_EQ(image->NodeCount(), 5);
    image->CallNodeMethod(&scheduler);
    // From frame 0 the timer rings at 5, 10, 15 and 20 and is restarted each time. After 23 ticks
    // it is 3 frames into the round that began at 20, hence the progress of 3/5 below.
    for (int frame = 0; frame < 23; ++frame) {
        scheduler.Tick(1.0f);
    }
    EXPECT_EQ(scheduler.PendingCalls(), 1u);  // one elapsed call for frame 25
    EXPECT_EQ(Read(*image, progress, "GetReal", &scheduler).Real(), 3.0f / 5.0f);
    (void)probe;
}

// The demo's images, run as RUNSCRIPTIMAGE runs them.
class DemoScriptTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The classes are registered before the demo scripts are built, since the builders and the
        // loader both work from the registered classes.
        RegisterBuiltinScriptNodes();
        std::filesystem::create_directories("Scripts");
        int32_t count = 0;
        const qzDemoScript* demos = DemoScripts(count);
        for (int32_t i = 0; i < count; ++i) {
            const std::vector<uint8_t> bytes = demos[i].build().Write();
            // The stream is a temporary, so the file is closed at the end of the statement, before
            // a test reads it. Binary mode keeps Windows from turning a byte of value 10 into two.
            std::ofstream(std::string("Scripts/") + demos[i].fileName, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
};

TEST_F(DemoScriptTest, TheCounterCountsFramesUntilItRings) {
    // After 42 of 100 frames the timer is 0.42 done, and the multiplication turns that into 42.
    // The one waiting call is the timer's own.
    EXPECT_EQ(RunScriptImage(u"Scripts\\Counter.QZSI", 42),
              (std::vector<std::string>{
                  "RUNSCRIPTIMAGE: Scripts\\Counter.QZSI, 4 nodes, ran 42 frames, 1 calls waiting",
                  "  #0 qzScriptNumber: 100",
                  "  #1 qzScriptTimer: running since frame 0 for 100 frames, 0.42 done",
                  "  #2 qzScriptRealMul: 42", "  #3 qzScriptOnce: waiting"}));
    // Each run loads the image afresh and counts from frame 0. The timer is due at frame 100,
    // which is the 101st to run, and once idle its progress is 0, so the product falls back to 0.
    EXPECT_EQ(RunScriptImage(u"Scripts\\Counter.QZSI", 101),
              (std::vector<std::string>{
                  "RUNSCRIPTIMAGE: Scripts\\Counter.QZSI, 4 nodes, ran 101 frames, 0 calls "
                  "waiting",
                  "  #0 qzScriptNumber: 100", "  #1 qzScriptTimer: idle", "  #2 qzScriptRealMul: 0",
                  "  #3 qzScriptOnce: passed"}));
}

TEST_F(DemoScriptTest, TheTimerChainEndsAtFrameSixtyAndPrintsItsTime) {
    LogCapture log;
    const std::vector<std::string> midway = RunScriptImage(u"Scripts\\TimerChain.QZSI", 45);
    // The first line is the summary, so node n stands in line n + 1 and nine lines mean eight
    // nodes.
    ASSERT_EQ(midway.size(), 9u);
    EXPECT_EQ(midway[1], "  #0 qzScriptTimer: idle");
    // This timer started at frame 30, so at frame 45 it has done 15 of its 20 frames, which is
    // 0.75.
    EXPECT_EQ(midway[2], "  #1 qzScriptTimer: running since frame 30 for 20 frames, 0.75 done");
    EXPECT_EQ(midway[3], "  #2 qzScriptTimer: idle");
    EXPECT_EQ(midway[7], "  #6 qzScriptOnce: waiting");
    EXPECT_TRUE(log.Lines().empty());

    // After 60 frames the last timer is due: it rings in the next one.
    const std::vector<std::string> before = RunScriptImage(u"Scripts\\TimerChain.QZSI", 60);
    // Sixty frames are numbers 0 to 59. The third timer began at 50 for 10 frames, so it shows
    // 1.00 done while its call still waits for frame 60.
    EXPECT_EQ(before[3], "  #2 qzScriptTimer: running since frame 50 for 10 frames, 1.00 done");
    EXPECT_TRUE(log.Lines().empty());
    const std::vector<std::string> after = RunScriptImage(u"Scripts\\TimerChain.QZSI", 61);
    EXPECT_EQ(after[7], "  #6 qzScriptOnce: passed");
    // The capture spans all three runs, so the single line must come from the last one.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines()[0].starts_with(u"Time = "));
}

TEST_F(DemoScriptTest, TheBranchTakesTheLongWayWhenTheVariableIsFiveOrMore) {
    const std::vector<std::string> at15 = RunScriptImage(u"Scripts\\Branch.QZSI", 15);
    ASSERT_EQ(at15.size(), 9u);
    EXPECT_EQ(at15[1], "  #0 qzScriptNumber: 7");
    // With the variable at 7 the wait comes to 20 frames. The gate is therefore still waiting
    // after 15 frames and has passed after 21, when frame 20 has run.
    EXPECT_EQ(at15[6], "  #5 qzScriptNumberAdd: 20");
    EXPECT_EQ(at15[8], "  #7 qzScriptOnce: waiting");
    EXPECT_EQ(RunScriptImage(u"Scripts\\Branch.QZSI", 21)[8], "  #7 qzScriptOnce: passed");

    // The same script with x = 3 rings at frame 10.
    qzScriptImageFile small = DemoBranchScript(3);
    auto image = Load(small);
    qzFrameScheduler scheduler;
    image->CallNodeMethod(&scheduler);
    // Eleven ticks run frames 0 to 10, just enough for a call due at frame 10.
    for (int frame = 0; frame < 11; ++frame) {
        scheduler.Tick(1.0f);
    }
    // Describe has no summary line in front, so here the index is the node number itself.
    EXPECT_EQ(image->Describe(&scheduler)[5], "#5 qzScriptNumberAdd: 10");
    EXPECT_EQ(image->Describe(&scheduler)[7], "#7 qzScriptOnce: passed");
}

TEST_F(DemoScriptTest, AMissingImageRunsNothingAndSaysSo) {
    // A missing file is reported in the returned text alone, and nothing goes to the log.
    LogCapture log;
    EXPECT_EQ(
        RunScriptImage(u"Scripts\\None.QZSI", 5),
        std::vector<std::string>{"RUNSCRIPTIMAGE: Scripts\\None.QZSI holds no script to run"});
    EXPECT_TRUE(log.Lines().empty());
}

// The stored seeds are compared byte for byte with what the builders write now, so changing a demo
// script or the image layout means writing the seed files again.
TEST_F(ScriptTest, TheFuzzSeedsAreTheDemoImages) {
    const std::filesystem::path corpus =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / "script_image";
    // DemoBranchScript takes a parameter with a default value, and a function pointer cannot carry
    // that default. The lambda supplies it and fits the pointer type without arguments.
    const std::pair<const char*, qzScriptImageFile (*)()> seeds[] = {
        {"counter", &DemoCounterScript},
        {"timer_chain", &DemoTimerChainScript},
        {"branch", [] { return DemoBranchScript(); }}};
    for (const auto& [name, build] : seeds) {
        // A seed file that cannot be opened reads as no bytes and fails the comparison.
        std::ifstream in(corpus / name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, build().Write()) << name;
    }
}

// The reader over damaged copies of the demo's images: cuts, absurd values, flipped bits.
TEST_F(ScriptTest, MutatedImagesNeitherCrashNorRunAway) {
    std::vector<std::vector<uint8_t>> seeds = {RelayIntoOnce()};
    int32_t count = 0;
    const qzDemoScript* demos = DemoScripts(count);
    for (int32_t i = 0; i < count; ++i) {
        seeds.push_back(demos[i].build().Write());
    }
    LogCapture quiet;  // the refusals' lines
    // A fixed starting value makes every run produce the same damage, so a failure can be
    // repeated.
    uint32_t random = 1234;
    // The low bits of such a generator repeat after short periods, so the code below shifts them
    // away before using a number.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (const std::vector<uint8_t>& seed : seeds) {
        // The undamaged image goes first; the loops below then work on copies or shorter lengths
        // of it.
        script_fuzz::ScriptImage(seed.data(), seed.size());
        // The step grows with the image and keeps the cuts to at most 24 per seed. A seed of 47
        // bytes is cut at 0, 2, 4 and so on up to 46, so the empty file is included.
        for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 24) {
            script_fuzz::ScriptImage(seed.data(), cut);
        }
        // The large values are -1, INT_MAX and INT_MIN when read as signed. The small ones can
        // pass as real indices or counts and so get further into the checks.
        for (uint32_t absurd : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0u, 1u, 2u, 3u}) {
            // Starting at 3 skips the magic, so each step replaces one whole 32-bit field: first
            // the storage size, then the node count.
            for (size_t at = 3; at + 4 <= seed.size(); at += 4) {
                std::vector<uint8_t> bytes = seed;
                for (int i = 0; i < 4; ++i) {
                    bytes[at + i] = static_cast<uint8_t>(absurd >> (8 * i));
                }
                script_fuzz::ScriptImage(bytes.data(), bytes.size());
            }
        }
        for (int round = 0; round < 64; ++round) {
            std::vector<uint8_t> bytes = seed;
            // One to four bits are flipped per round. The magic is not spared, and two flips may
            // hit the same bit and cancel out.
            for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
                bytes[(next() >> 8) % bytes.size()] ^=
                    static_cast<uint8_t>(1 << ((next() >> 16) % 8));
            }
            // Nothing is compared here: the test passes when every call returns.
            script_fuzz::ScriptImage(bytes.data(), bytes.size());
        }
    }
}

}  // namespace
}  // namespace script_test
