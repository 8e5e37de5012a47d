// The node runtime: the registry and its text, pins and their loaders, the frame scheduler.
#include "foundation/memory_stream.h"
#include "foundation/name_hash.h"
#include "tests/log_capture.h"
#include "tests/mission/script/script_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace script_test {
namespace {

// Feeds hand-made bytes and delays to the node runtime and checks what comes out. Ints lays
// integers out as the byte stream that the pin loaders read, and LinkFixture supplies the node and
// class tables against which those links are resolved. Pins are built by placement new inside the
// fixture's block, and a link is proved by calling through it and reading the probe's counter. The
// scheduler tests hand the same probe node to the scheduler and read back the frames in which it
// was called.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> bytes;
    for (int32_t value : values) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        }
    }
    return bytes;
}

TEST_F(ScriptTest, TheEmptyRegistryIsARootAlone) {
    const qzScriptNodeRegistry empty;
    EXPECT_EQ(std::u16string(DumpScriptNodeRegistry(empty).View()), u"<Root>\r\n</Root>\r\n");
}

TEST_F(ScriptTest, RegisteringTwiceKeepsThirtyOneClassesWithTheirFirstDescriptions) {
    RegisterBuiltinScriptNodes();
    // The copy keeps the name and differs in its size alone, so a registration that replaced the
    // entry would show up as 99 instead of 8 in the last check.
    qzScriptNodeClass impostor = *FindScriptNodeClass(HashName("qzScriptDummy"));
    impostor.size = 99;
    EXPECT_FALSE(RegisterScriptNodeClass(impostor));
    int builtins = 0;
    int32_t previous = 0;
    for (const auto& [id, nodeClass] : ScriptNodeRegistry()) {
        EXPECT_GT(id, previous);  // ascending class ids
        previous = id;
        EXPECT_EQ(id, HashName(nodeClass.name));
        // The prefix keeps classes such as qzTestProbe, which LinkFixture looks up in the
        // registry, out of the count.
        builtins += std::string(nodeClass.name).starts_with("qzScript");
    }
    EXPECT_EQ(builtins, 31);
    EXPECT_EQ(FindScriptNodeClass(HashName("qzScriptDummy"))->size, 8);
}

TEST_F(ScriptTest, TheRegistryTextListsEachClassWithItsTables) {
    const std::u16string text(DumpScriptNodeRegistry().View());
    ASSERT_TRUE(text.starts_with(u"<Root>\r\n"));
    ASSERT_TRUE(text.ends_with(u"</Root>\r\n"));
    EXPECT_NE(text.find(u"\t<qzScriptTimer Size=\"24\">\r\n"
                        u"\t\t<PinIn Name=\"Start\" Flags=\"0\"/>\r\n"
                        u"\t\t<PinIn Name=\"Reset\" Flags=\"0\"/>\r\n"
                        u"\t\t<PinOut Name=\"PinOut\" Offset=\"16\" Flags=\"0\"/>\r\n"
                        u"\t\t<DataIn Name=\"Time\" Offset=\"8\" Flags=\"0\"/>\r\n"
                        u"\t\t<DataOut Name=\"GetPercentage\" Flags=\"1\"/>\r\n"
                        u"\t</qzScriptTimer>\r\n\r\n"),
              std::u16string::npos);
    EXPECT_NE(text.find(u"\t<qzScriptVector Size=\"12\">\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\t\t<Member Name=\"Data\" Offset=\"0\" Flags=\"1\"/>\r\n"
                        u"\t</qzScriptVector>"),
              std::u16string::npos);
    EXPECT_NE(text.find(u"<DataIn Name=\"GrowSpeed\" Offset=\"96\" Flags=\"1\"/>"),
              std::u16string::npos);
}

TEST_F(ScriptTest, UnlinkedPinsDoNothingAndYieldTheirDefaults) {
    const qzScriptCallPin pin;
    pin.Call(nullptr);
    EXPECT_EQ(pin.Target(), nullptr);

    const struct {
        int32_t type;
        std::vector<float> expected;
    } cases[] = {
        {kScriptNumber, {0.0f}},
        {kScriptReal, {0.0f}},
        {kScriptVector, {0.0f, 0.0f, 0.0f}},
        {kScriptFourFloats, {1.0f, 1.0f, 1.0f, 1.0f}},
        {kScriptMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const qzScriptDataPin data(c.type);
        // Room for the largest value, the sixteen floats of a matrix. It starts as sevens so that
        // a default of 0 must really be written. The number type can be compared as a float
        // because integer 0 and 0.0f have the same bits.
        float value[16];
        std::fill(std::begin(value), std::end(value), 7.0f);
        data.Read(nullptr, value);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(value[i], c.expected[i]) << "type " << c.type << " element " << i;
        }
    }
}

// One probe node at the start of a block, pins further on in the same block.
struct LinkFixture {
    alignas(8) uint8_t block[64] = {};
    std::vector<uint8_t*> nodes;
    // Parallel to nodes: index 0 in both stands for the probe, so 0 is the one node number that a
    // link can name here.
    std::vector<const qzScriptNodeClass*> classes;

    LinkFixture() {
        nodes = {block};
        classes = {FindScriptNodeClass(HashName("qzTestProbe"))};
        classes[0]->operations.construct(block);
    }
    int32_t Calls() const { return reinterpret_cast<const Probe*>(block)->calls; }
};

TEST_F(ScriptTest, ALinkTakesEightBytesAndAnUnlinkedOneFour) {
    LinkFixture fixture;
    // Four loads share this stream: -1 ends at byte 4, the pair 0, 0 at 12, the second pair at 20
    // and the last -1 at 24. An unlinked pin has no second word, and reading one would shift the
    // loads after it.
    const std::vector<uint8_t> bytes = Ints({-1, 0, 0, 0, 0, -1});
    qzMemoryInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    qzScriptLinkContext context{&in, &fixture.nodes, &fixture.classes, false};

    auto* unlinked = new (fixture.block + 16) qzScriptCallPin();
    unlinked->Load(context);
    EXPECT_EQ(in.Tell(), 4);
    EXPECT_EQ(unlinked->Target(), nullptr);

    auto* linked = new (fixture.block + 24) qzScriptCallPin();
    linked->Load(context);
    EXPECT_EQ(in.Tell(), 12);
    EXPECT_EQ(linked->Target(), fixture.block);
    linked->Call(nullptr);
    EXPECT_EQ(fixture.Calls(), 1);

    auto* data = new (fixture.block + 32) qzScriptDataPin(kScriptNumber);
    data->Load(context);  // node 0, output 0: the probe's count
    EXPECT_EQ(in.Tell(), 20);
    int32_t count = -1;
    data->Read(nullptr, &count);
    EXPECT_EQ(count, 1);

    auto* defaulted = new (fixture.block + 40) qzScriptDataPin(kScriptNumber);
    defaulted->Load(context);
    EXPECT_EQ(in.Tell(), 24);
    EXPECT_FALSE(defaulted->Linked());
    EXPECT_FALSE(context.failed);
}

TEST_F(ScriptTest, ACallListOfNoneReadsOnlyItsCount) {
    LinkFixture fixture;
    // Two lists in a row: a lone count of 0, then a count of 2 with two node and input pairs, 4 +
    // 4 + 2 * 8 = 24 bytes.
    const std::vector<uint8_t> bytes = Ints({0, 2, 0, 0, 0, 0});
    qzMemoryInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    qzScriptLinkContext context{&in, &fixture.nodes, &fixture.classes, false};
    auto* list = new (fixture.block + 8) qzScriptCallPinList();
    list->Load(context);
    EXPECT_EQ(in.Tell(), 4);
    EXPECT_EQ(list->Count(), 0);
    list->Load(context);
    EXPECT_EQ(in.Tell(), 24);
    ASSERT_EQ(list->Count(), 2);
    list->CallAll(nullptr);
    EXPECT_EQ(fixture.Calls(), 2);
    // The list sits in a plain byte array, where no destructor runs for it, so it is freed by
    // hand.
    list->Free();
}

TEST_F(ScriptTest, LinksBeyondTheTablesAreRefusedByTheLoaders) {
    const std::vector<std::vector<int32_t>> links = {
        {1, 0},   // no node 1
        {-2, 0},  // no node -2
        {0, 1},   // the probe has one callable input
        {0, -1},
    };
    for (const std::vector<int32_t>& link : links) {
        // Each pair gets a new fixture and context, because a refused link leaves failed set.
        LinkFixture fixture;
        const std::vector<uint8_t> bytes = Ints({link[0], link[1]});
        qzMemoryInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
        qzScriptLinkContext context{&in, &fixture.nodes, &fixture.classes, false};
        auto* pin = new (fixture.block + 16) qzScriptCallPin();
        pin->Load(context);
        EXPECT_TRUE(context.failed) << link[0] << ", " << link[1];
        EXPECT_EQ(pin->Target(), nullptr);
    }
}

TEST_F(ScriptTest, TheSchedulerRunsCallsInTheirFramesThroughRingAndQueue) {
    LinkFixture fixture;
    const auto probe = [](void* node, void* run) { ProbeCall(node, run); };
    for (uint32_t delay : {0u, 1u, 511u, 512u, 600u, 1500u}) {
        scheduler.ScheduleCall(fixture.block, probe, delay);
    }
    // The loop ticks 1501 times so that the delay of 1500 still gets its frame; the clock then
    // stands at 1501 * 0.5 = 750.5.
    for (int frame = 0; frame <= 1500; ++frame) {
        scheduler.Tick(0.5f);
    }
    EXPECT_EQ(ProbeFrames(), (std::vector<int32_t>{0, 1, 511, 512, 600, 1500}));
    EXPECT_EQ(scheduler.PendingCalls(), 0u);
    EXPECT_EQ(scheduler.GetFrame(), 1501);
    EXPECT_FLOAT_EQ(scheduler.GetTime(), 750.5f);
}

// The cast relies on the scheduler passing itself as run. Delay 0 puts the new call into the slot
// that is being worked through.
void QueueAgainInTheSameFrame(void* node, void* run) {
    ProbeCall(node, run);
    static_cast<qzFrameScheduler*>(run)->ScheduleCall(node, &QueueAgainInTheSameFrame, 0);
}

TEST_F(ScriptTest, CallsQueuedIntoTheRunningFrameRunUntilItsSlotIsFull) {
    LinkFixture fixture;
    LogCapture log;
    scheduler.ScheduleCall(fixture.block, &QueueAgainInTheSameFrame, 0);
    scheduler.Tick(1.0f);  // would never end without the slot's limit
    // The first call takes one place and each call asks for one more, so call 4096 finds the slot
    // full and its request is dropped. That ends the tick with one message and nothing pending.
    EXPECT_EQ(ProbeFrames().size(), qzFrameScheduler::kSlotCapacity);
    EXPECT_EQ(log.Count(u"Script scheduler: more than 4096 calls for one frame; the rest are "
                        u"dropped"),
              1u);
    EXPECT_EQ(scheduler.PendingCalls(), 0u);
}

}  // namespace
}  // namespace script_test
