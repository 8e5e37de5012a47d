// The built-in node classes, each with a table of inputs and the outputs they give.
#include "platform/text/random.h"
#include "tests/log_capture.h"
#include "tests/mission/script/script_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace script_test {
namespace {

// Node 0: the node under test; node 1: a probe on its "PinOut".
qzScriptImageFile FlowImage(const char* className) {
    // The link names the nodes by the order they were added, so another node put before these two
    // would shift both indices.
    qzScriptImageFile file;
    file.AddNode(className);
    file.AddNode("qzTestProbe");
    file.LinkCall(0, "PinOut", 1, "Call");
    return file;
}

// Each row gets a fresh image, and passedAfterEach holds the probe's running total, not a yes or
// no per input. For qzScriptOnce, {1, 1, 1, 2} means the second call is held back, "Reset" passes
// nothing itself, and the call after it goes through. In the first qzScriptAND2 row, "Call1" alone
// gives 0 and "Call0" completes the pair. The pair then stays complete, so "Call1" passes again,
// until "Reset" clears it and a lone "Call0" leaves the total at 2.
TEST_F(ScriptTest, FlowNodesPassCallsAsTheirFlagsAllow) {
    const struct {
        const char* className;
        std::vector<const char*> inputs;
        std::vector<int32_t> passedAfterEach;
    } cases[] = {
        {"qzScriptDummy", {"Call", "Call"}, {1, 2}},
        {"qzScriptOnce", {"Call", "Call", "Reset", "Call"}, {1, 1, 1, 2}},
        {"qzScriptBlock", {"Call", "Block", "Call", "Unblock", "Call"}, {1, 1, 1, 1, 2}},
        {"qzScriptAND2", {"Call1", "Call0", "Call1", "Reset", "Call0"}, {0, 1, 2, 2, 2}},
        {"qzScriptAND2", {"Call0", "Call0", "Call1", "Call0"}, {0, 0, 1, 2}},
        {"qzScriptParticle", {"Call"}, {1}},
    };
    // A row needs one total per input, because the same index walks both lists.
    for (const auto& c : cases) {
        qzScriptImageFile file = FlowImage(c.className);
        auto image = Load(file);
        ASSERT_EQ(image->NodeCount(), 2) << c.className;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            // The scheduler goes in as the run argument because the probe takes its frame number
            // from it.
            Call(*image, 0, c.inputs[i], &scheduler);
            EXPECT_EQ(Read(*image, 1, "GetNumber", &scheduler).Number(), c.passedAfterEach[i])
                << c.className << " after input " << i << " (" << c.inputs[i] << ")";
        }
    }
}

// The probe's frames when a timer of `time` frames gets each input at its frame.
std::vector<int32_t> TimerRun(qzFrameScheduler& scheduler, int32_t time,
                              const std::vector<std::pair<int32_t, const char*>>& inputs,
                              int32_t frames, float* percentageAt12 = nullptr) {
    // The length reaches the timer through a data link from a number node, so these runs also
    // cover the timer reading its linked input.
    qzScriptImageFile file = FlowImage("qzScriptTimer");
    const int32_t length = file.AddNode("qzScriptNumber");
    file.SetNumber(length, time);
    file.LinkData(0, "Time", length, "GetNumber");
    auto image = Load(file);
    // The frame list is one static shared by all probes. Without the clear, a test that runs two
    // timers would find the first run's frames in the second result.
    ProbeFrames().clear();
    // The loop counter stands for the scheduler's own frame number, which holds only for a
    // scheduler that has not ticked yet.
    for (int32_t frame = 0; frame < frames; ++frame) {
        // Inputs are given before the frame's Tick, so a timer of zero frames can still call
        // within the frame that started it.
        for (const auto& [at, input] : inputs) {
            if (at == frame) {
                Call(*image, 0, input, &scheduler);
            }
        }
        // The progress is read after this frame's inputs and before its Tick, so a "Reset" at
        // frame 12 already shows in it.
        if (frame == 12 && percentageAt12 != nullptr) {
            *percentageAt12 = Read(*image, 0, "GetPercentage", &scheduler).Real();
        }
        // One Tick is one frame whatever time it is given: other tests pass 1.0f and count frames
        // in the same way.
        scheduler.Tick(1.0f / 60.0f);
    }
    // The result is a copy, so clearing the shared list for a later run leaves it unchanged.
    return ProbeFrames();
}

// Started at frame 10 for 3 frames, the timer calls at 13. At frame 12 two of its three frames
// have passed, hence 2/3. Comparing the whole list also shows that no second call follows up to
// frame 19.
TEST_F(ScriptTest, TimersCallTheirOutputWhenTheirTimeHasPassed) {
    float percentage = -1.0f;
    EXPECT_EQ(TimerRun(scheduler, 3, {{10, "Start"}}, 20, &percentage), std::vector<int32_t>{13});
    EXPECT_FLOAT_EQ(percentage, 2.0f / 3.0f);
}

// The second start moves the due frame to 11 + 3 = 14. If the first start's call still reached the
// probe, the list would be {13, 14}.
TEST_F(ScriptTest, ARestartedTimerCallsOnlyForItsLastStart) {
    EXPECT_EQ(TimerRun(scheduler, 3, {{10, "Start"}, {11, "Start"}}, 20), std::vector<int32_t>{14});
}

// The reset comes at frame 12, one frame before the call would be due at 13.
TEST_F(ScriptTest, AResetTimerNeverCalls) {
    float percentage = -1.0f;
    EXPECT_EQ(TimerRun(scheduler, 3, {{10, "Start"}, {12, "Reset"}}, 20, &percentage),
              std::vector<int32_t>{});
    // The variable began at -1, so 0 proves that the progress was read and that the reset had
    // cleared it.
    EXPECT_EQ(percentage, 0.0f);
}

// 10 + 600 = 610. The run goes on to frame 699, so a late or repeated call would appear in the
// list.
TEST_F(ScriptTest, LongTimersGoThroughTheOrderedQueue) {
    EXPECT_EQ(TimerRun(scheduler, 600, {{10, "Start"}}, 700), std::vector<int32_t>{610});
}

TEST_F(ScriptTest, TimersOfNoTimeCallInTheirFrameAndNegativeOnesNever) {
    EXPECT_EQ(TimerRun(scheduler, 0, {{5, "Start"}}, 10), std::vector<int32_t>{5});
    // The first scheduler has already moved on ten frames, so its numbers would no longer match
    // the loop in TimerRun. A new one starts at frame 0 with nothing queued.
    qzFrameScheduler other;
    EXPECT_EQ(TimerRun(other, -4, {{5, "Start"}}, 10), std::vector<int32_t>{});
    // An empty probe list could also mean a call still waiting for a later frame; this shows that
    // none was left in the queue.
    EXPECT_EQ(other.PendingCalls(), 0u);
}

// The test works out each pick itself from the node's starting seed, then checks that this probe
// and no other gains a call.
TEST_F(ScriptTest, TheRandomNodeRunsOneOfItsOutputsInTheCurrentFrame) {
    qzScriptImageFile file;
    file.AddNode("qzScriptRandom");
    for (int i = 0; i < 3; ++i) {
        // Repeated links from the same "PinOut" add up to a list of three outputs, and the probes
        // become nodes 1 to 3.
        file.LinkCall(0, "PinOut", file.AddNode("qzTestProbe"), "Call");
    }
    // This node has no outputs at all. It is added last, so it cannot shift the probes' indices or
    // come before node 0 when the seeds are drawn.
    const int32_t empty = file.AddNode("qzScriptRandom");
    // One draw is taken to learn the number that node 0 will receive as its seed, then the
    // generator is seeded again so that loading draws the same number.
    qz::platform::SeedRand(5);
    const int32_t seed = qz::platform::Rand();
    qz::platform::SeedRand(5);
    auto image = Load(file);

    // The sequence is kept unsigned because its products overflow: unsigned arithmetic wraps
    // modulo 2^32, while signed overflow is undefined in C++.
    uint32_t next = static_cast<uint32_t>(seed);
    for (int round = 0; round < 4; ++round) {
        // The seed advances before it is used, so the starting seed itself never decides a pick,
        // and the new value carries over into the next round.
        next = next * 1664525u + 1013904223u;
        const int32_t signedNext = static_cast<int32_t>(next);
        // The absolute value is formed in unsigned arithmetic, so INT_MIN gives 2147483648 instead
        // of overflowing. A seed of -5 gives 5, and 5 % 3 = 2 picks probe 3.
        const uint32_t magnitude = signedNext < 0 ? 0u - static_cast<uint32_t>(signedNext) : next;
        const int32_t picked = 1 + static_cast<int32_t>(magnitude % 3);
        // Entry 0 stays unused so that the probes' node indices can be used directly.
        std::vector<int32_t> before(4);
        for (int p = 1; p <= 3; ++p) {
            before[p] = Read(*image, p, "GetNumber", &scheduler).Number();
        }
        Call(*image, 0, "Call", &scheduler);
        // Right after the call the picked probe has not counted yet: the node queues its pick and
        // does not call it directly.
        EXPECT_EQ(Read(*image, picked, "GetNumber", &scheduler).Number(), before[picked]);
        scheduler.Tick(1.0f);  // the pick runs in the frame of the call
        for (int p = 1; p <= 3; ++p) {
            EXPECT_EQ(Read(*image, p, "GetNumber", &scheduler).Number(),
                      before[p] + (p == picked ? 1 : 0))
                << "round " << round << " probe " << p;
        }
    }
    Call(*image, empty, "Call", &scheduler);
    // Each round's Tick emptied the queue, so a pending call here could only come from the node
    // without outputs.
    EXPECT_EQ(scheduler.PendingCalls(), 0u);
}

TEST_F(ScriptTest, TheProfileNodePrintsItsTimeOnTheConsoleAndNotOnStandardOutput) {
    qzScriptImageFile file;
    file.AddNode("qzScriptProfile");
    auto image = Load(file);
    // The capture begins after loading, so the single line expected below has to come from the
    // "Start" and "Stop" pair.
    LogCapture log;
    testing::internal::CaptureStdout();
    Call(*image, 0, "Start", &scheduler);
    Call(*image, 0, "Stop", &scheduler);
    // GetCapturedStdout also ends the capture, so it stands before the other checks, whose failure
    // texts go to standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::u16string& line = log.Lines()[0];
    // The measured time differs from run to run, so only the text around it is compared.
    EXPECT_TRUE(line.starts_with(u"Time = ")) << std::string(line.begin(), line.end());
    EXPECT_TRUE(line.ends_with(u"ms"));
}

// Two value nodes into an operator: node 0 = Data0, node 1 = Data1, node 2 the operator.
template <typename Set>
qzScriptImageFile OperatorImage(const char* valueClass, const char* getter, const char* op,
                                Set set) {
    // The setter runs once the nodes exist, so it can fill them by index. Reading the operator
    // later pulls both values through the two links.
    qzScriptImageFile file;
    file.AddNode(valueClass);
    file.AddNode(valueClass);
    file.AddNode(op);
    set(file);
    file.LinkData(2, "Data0", 0, getter);
    file.LinkData(2, "Data1", 1, getter);
    return file;
}

// Sums and products wrap to 32 bits: 65536 * 65536 is 2^32, which leaves 0. Quotient and remainder
// belong together: -7 / 3 = -2 and -2 * 3 - 1 = -7. Division by zero and INT_MIN / -1 are
// undefined in C++, so the nodes need fixed answers for them: 0 for a zero divisor, and the
// wrapped INT_MIN with remainder 0 for the other.
TEST_F(ScriptTest, NumberOperatorsWrapAndTruncateTowardZero) {
    const struct {
        const char* op;
        int32_t a, b, expected;
    } cases[] = {
        {"qzScriptNumberAdd", 2, 3, 5},    {"qzScriptNumberAdd", INT_MAX, 1, INT_MIN},
        {"qzScriptNumberSub", 2, 5, -3},   {"qzScriptNumberSub", INT_MIN, 1, INT_MAX},
        {"qzScriptNumberMul", -3, 4, -12}, {"qzScriptNumberMul", 65536, 65536, 0},
        {"qzScriptNumberDiv", -7, 3, -2},  {"qzScriptNumberDiv", 7, -2, -3},
        {"qzScriptNumberDiv", 7, 0, 0},    {"qzScriptNumberDiv", INT_MIN, -1, INT_MIN},
        {"qzScriptNumberMod", -7, 3, -1},  {"qzScriptNumberMod", 7, -3, 1},
        {"qzScriptNumberMod", 7, 0, 0},    {"qzScriptNumberMod", INT_MIN, -1, 0},
    };
    for (const auto& c : cases) {
        qzScriptImageFile file =
            OperatorImage("qzScriptNumber", "GetNumber", c.op, [&](qzScriptImageFile& f) {
                f.SetNumber(0, c.a);
                f.SetNumber(1, c.b);
            });
        auto image = Load(file);
        EXPECT_EQ(Read(*image, 2, "GetNumber", &scheduler).Number(), c.expected)
            << c.op << " " << c.a << ", " << c.b;
    }
}

// The finite operands and results have exact float forms, so they are compared without a
// tolerance. Dividing by zero gives infinity here, where the number node gives 0.
TEST_F(ScriptTest, RealOperatorsComputeInFloat) {
    const struct {
        const char* op;
        float a, b, expected;
    } cases[] = {
        {"qzScriptRealAdd", 1.5f, 2.25f, 3.75f},   {"qzScriptRealSub", 1.5f, 2.25f, -0.75f},
        {"qzScriptRealMul", 1.5f, -2.0f, -3.0f},   {"qzScriptRealDiv", 1.0f, 4.0f, 0.25f},
        {"qzScriptRealDiv", 1.0f, 0.0f, INFINITY},
    };
    for (const auto& c : cases) {
        qzScriptImageFile file =
            OperatorImage("qzScriptReal", "GetReal", c.op, [&](qzScriptImageFile& f) {
                f.SetReal(0, c.a);
                f.SetReal(1, c.b);
            });
        auto image = Load(file);
        EXPECT_EQ(Read(*image, 2, "GetReal", &scheduler).Real(), c.expected) << c.op;
    }
}

// The operands are (1, 2, 3) and (4, 5, 6), so the division row is 1/4, 2/5 and 3/6.
TEST_F(ScriptTest, VectorOperatorsWorkComponentWise) {
    const struct {
        const char* op;
        float x, y, z;
    } cases[] = {
        {"qzScriptVectorAdd", 5, 7, 9},
        {"qzScriptVectorSub", -3, -3, -3},
        {"qzScriptVectorMul", 4, 10, 18},
        {"qzScriptVectorDiv", 0.25f, 0.4f, 0.5f},
    };
    for (const auto& c : cases) {
        qzScriptImageFile file =
            OperatorImage("qzScriptVector", "GetVector", c.op, [&](qzScriptImageFile& f) {
                f.SetVector(0, 1, 2, 3);
                f.SetVector(1, 4, 5, 6);
            });
        auto image = Load(file);
        const Value v = Read(*image, 2, "GetVector", &scheduler);
        // Exact comparison works even for 0.4, because a float division 2/5 rounds to the same
        // value as the literal 0.4f.
        EXPECT_EQ(v.Real(0), c.x) << c.op;
        EXPECT_EQ(v.Real(1), c.y) << c.op;
        EXPECT_EQ(v.Real(2), c.z) << c.op;
    }
}

// With no data input linked, a read has to compute from the values the node was created with.
TEST_F(ScriptTest, UnlinkedOperatorsComputeFromTheirDefaults) {
    qzScriptImageFile file;
    file.AddNode("qzScriptNumberSub");
    file.AddNode("qzScriptVectorRotate");
    file.AddNode("qzScriptRealMul");
    auto image = Load(file);
    EXPECT_EQ(Read(*image, 0, "GetNumber", &scheduler).Number(), 0);
    EXPECT_EQ(Read(*image, 1, "GetVector", &scheduler).Real(0), 0.0f);
    EXPECT_EQ(Read(*image, 2, "GetReal", &scheduler).Real(), 0.0f);
}

TEST_F(ScriptTest, ValueNodesGetAndSetTheirValue) {
    qzScriptImageFile file;
    file.AddNode("qzScriptNumber");
    file.AddNode("qzScriptReal");
    file.AddNode("qzScriptReal");
    file.AddNode("qzScriptVector");
    file.AddNode("qzScriptReal");
    file.SetNumber(0, 7);
    // 2.9 and -2.9 tell truncation from rounding: as numbers they must read 2 and -2, not 3 and
    // -3.
    file.SetReal(1, 2.9f);
    file.SetReal(2, -2.9f);
    file.SetVector(3, 1, 2, 3);
    // C++ leaves converting NaN to an integer undefined, so the expected INT_MIN pins down one
    // fixed result for it.
    file.SetReal(4, NAN);
    auto image = Load(file);
    void* run = &scheduler;
    EXPECT_EQ(Read(*image, 0, "GetNumber", run).Number(), 7);
    EXPECT_EQ(Read(*image, 0, "GetReal", run).Real(), 7.0f);
    EXPECT_EQ(Read(*image, 1, "GetNumber", run).Number(), 2);
    EXPECT_EQ(Read(*image, 2, "GetNumber", run).Number(), -2);
    EXPECT_EQ(Read(*image, 2, "GetReal", run).Real(), -2.9f);
    EXPECT_EQ(Read(*image, 4, "GetNumber", run).Number(), INT_MIN);
    EXPECT_EQ(Read(*image, 3, "GetY", run).Real(), 2.0f);
    EXPECT_EQ(Read(*image, 3, "GetVector", run).Real(2), 3.0f);

    // The Set outputs take the value from the destination.
    auto set = [&](int32_t node, const char* output, const void* bytes, size_t size) {
        // Set entries have the same signature as Get entries, but here the destination carries the
        // value in. It is 64 zeroed bytes, like the buffer Read uses, and the size copied is 4 for
        // a number or real and 12 for a vector.
        const qzScriptNodeClass& nodeClass = *image->NodeClass(node);
        for (const qzScriptDataOutEntry& entry : nodeClass.dataOuts) {
            if (std::strcmp(entry.name, output) == 0) {
                unsigned char destination[64] = {};
                std::memcpy(destination, bytes, size);
                entry.function(image->NodeAddress(node), run, destination);
            }
        }
    };
    const float minus37 = -3.7f, nine = 9.0f;
    const int32_t five = 5, fortyTwo = 42;
    const float vector[3] = {4, 5, 6};
    set(0, "SetReal", &minus37, 4);
    // The number node stores the real cut toward zero, so -3.7 becomes -3.
    EXPECT_EQ(Read(*image, 0, "GetNumber", run).Number(), -3);
    set(0, "SetNumber", &fortyTwo, 4);
    EXPECT_EQ(Read(*image, 0, "GetNumber", run).Number(), 42);
    set(1, "SetNumber", &five, 4);
    EXPECT_EQ(Read(*image, 1, "GetReal", run).Real(), 5.0f);
    set(3, "SetZ", &nine, 4);
    EXPECT_EQ(Read(*image, 3, "GetZ", run).Real(), 9.0f);
    set(3, "SetVector", vector, 12);
    EXPECT_EQ(Read(*image, 3, "GetX", run).Real(), 4.0f);
}

TEST_F(ScriptTest, RotateAndTransformApplyTheirMatrix) {
    qzScriptImageFile file;
    const int32_t point = file.AddNode("qzScriptVector");
    const int32_t row = file.AddNode("qzScriptVector");
    const int32_t rotate = file.AddNode("qzScriptVectorRotate");
    const int32_t transform = file.AddNode("qzScriptVectorTransform");
    const int32_t plain = file.AddNode("qzScriptVectorTransform");
    file.SetVector(point, 1, 2, 3);
    // The link writes 12 bytes over the first row, giving a diagonal matrix of 2, 1, 1. Point (1,
    // 2, 3) therefore becomes (2, 2, 3), whichever side the vector is multiplied from.
    file.SetVector(row, 2, 0, 0);  // the matrix's first row; the rest stays the identity's
    for (int32_t node : {rotate, transform, plain}) {
        file.LinkData(node, "Vector", point, "GetVector");
    }
    file.LinkData(rotate, "Matrix", row, "GetVector");
    file.LinkData(transform, "Matrix", row, "GetVector");
    auto image = Load(file);
    for (int32_t node : {rotate, transform}) {
        const Value v = Read(*image, node, "GetVector", &scheduler);
        EXPECT_EQ(v.Real(0), 2.0f);
        EXPECT_EQ(v.Real(1), 2.0f);
        EXPECT_EQ(v.Real(2), 3.0f);
    }
    EXPECT_EQ(Read(*image, plain, "GetVector", &scheduler).Real(1), 2.0f);  // identity
}

// One random-value node whose Offset and Range come from two value nodes; node 2 draws.
template <typename Set>
std::unique_ptr<qzScriptImage> RandomImage(const char* random, const char* valueClass,
                                           const char* getter, Set set, uint32_t seed,
                                           int32_t& firstSeed) {
    qzScriptImageFile file;
    file.AddNode(valueClass);
    file.AddNode(valueClass);
    file.AddNode(random);
    set(file);
    file.LinkData(2, "Offset", 0, getter);
    file.LinkData(2, "Range", 1, getter);
    // The first draw after seeding is noted for the caller, then the seed is set again so that the
    // random node receives that same number on loading. This relies on the two value nodes, which
    // come first, drawing nothing.
    qz::platform::SeedRand(seed);
    firstSeed = qz::platform::Rand();
    qz::platform::SeedRand(seed);
    return Load(file);
}

TEST_F(ScriptTest, RandomNumbersFollowTheirSeedsLinearRule) {
    int32_t seed = 0;
    auto image = RandomImage(
        "qzScriptRandomNumber", "qzScriptNumber", "GetNumber",
        [](qzScriptImageFile& f) {
            f.SetNumber(0, 10);
            f.SetNumber(1, 6);
        },
        99, seed);
    // With offset 10 and range 6 the results run from 10 to 15; 16 is never reached. A magnitude
    // of 20 gives 20 % 6 = 2 and so 12. Each read advances the node's seed, so the loop must read
    // exactly once per step.
    uint32_t s = static_cast<uint32_t>(seed);
    for (int i = 0; i < 8; ++i) {
        s = s * 1664525u + 1013904223u;
        const int32_t signedSeed = static_cast<int32_t>(s);
        const uint32_t magnitude = signedSeed < 0 ? 0u - s : s;
        EXPECT_EQ(Read(*image, 2, "GetNumber", &scheduler).Number(),
                  10 + static_cast<int32_t>(magnitude % 6));
    }
}

TEST_F(ScriptTest, RandomValuesOfNoRangeStayAtTheirOffset) {
    // The function has to return the first draw somewhere, but no expectation here depends on it.
    int32_t seed = 0;
    // The range node is left unset in all five images. For whole numbers this means a range of 0,
    // which cannot be used as a divisor, and the result must still be the offset.
    auto number = RandomImage(
        "qzScriptRandomNumber", "qzScriptNumber", "GetNumber",
        [](qzScriptImageFile& f) { f.SetNumber(0, -4); }, 1, seed);
    auto real = RandomImage(
        "qzScriptRandomReal", "qzScriptReal", "GetReal",
        [](qzScriptImageFile& f) { f.SetReal(0, 2.0f); }, 2, seed);
    auto box = RandomImage(
        "qzScriptRandomVectorBox", "qzScriptVector", "GetVector",
        [](qzScriptImageFile& f) { f.SetVector(0, 1, 2, 3); }, 3, seed);
    auto circle = RandomImage(
        "qzScriptRandomVectorCircle", "qzScriptReal", "GetReal",
        [](qzScriptImageFile& f) { f.SetReal(0, 5.0f); }, 4, seed);
    auto sphere = RandomImage(
        "qzScriptRandomVectorSphere", "qzScriptReal", "GetReal",
        [](qzScriptImageFile& f) { f.SetReal(0, 3.0f); }, 5, seed);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Read(*number, 2, "GetNumber", &scheduler).Number(), -4);
        EXPECT_EQ(Read(*real, 2, "GetReal", &scheduler).Real(), 2.0f);
        const Value b = Read(*box, 2, "GetVector", &scheduler);
        EXPECT_EQ(b.Real(0), 1.0f);
        EXPECT_EQ(b.Real(1), 2.0f);
        EXPECT_EQ(b.Real(2), 3.0f);
        const Value c = Read(*circle, 2, "GetVector", &scheduler);
        EXPECT_EQ(c.Real(1), 0.0f);
        // For the circle and sphere the offset is a radius, so the direction still changes between
        // draws and only the distance is fixed. The small tolerance allows for float rounding.
        EXPECT_NEAR(std::hypot(c.Real(0), c.Real(2)), 5.0f, 1e-5f);
        const Value s = Read(*sphere, 2, "GetVector", &scheduler);
        EXPECT_NEAR(
            std::sqrt(s.Real(0) * s.Real(0) + s.Real(1) * s.Real(1) + s.Real(2) * s.Real(2)), 3.0f,
            1e-5f);
    }
}

TEST_F(ScriptTest, RandomRealsDrawTheSeedAsAFractionOfTwoToThe32) {
    int32_t seed = 0;
    auto image = RandomImage(
        "qzScriptRandomReal", "qzScriptReal", "GetReal",
        [](qzScriptImageFile& f) {
            f.SetReal(0, 1.0f);
            f.SetReal(1, 2.0f);
        },
        7, seed);
    uint32_t s = static_cast<uint32_t>(seed);
    for (int i = 0; i < 8; ++i) {
        s = s * 1664525u + 1013904223u;
        // Unlike the whole-number node, this one uses the seed as unsigned, without an absolute
        // value. A float cannot hold all 32 bits, so the division is done in double and rounded
        // once: a seed of 0x80000000 gives 0.5 and the result 1 + 2 * 0.5 = 2.
        const float u = static_cast<float>(static_cast<double>(s) / 4294967296.0);
        EXPECT_EQ(Read(*image, 2, "GetReal", &scheduler).Real(), 1.0f + 2.0f * u);
    }
}

TEST_F(ScriptTest, TwoLoadsOfOneImageDrawDifferentSequences) {
    qzScriptImageFile file;
    file.AddNode("qzScriptRandomNumber");
    // The generator is seeded once for both loads, so the second image takes a later draw from the
    // same sequence.
    qz::platform::SeedRand(11);
    auto a = Load(file);
    auto b = Load(file);
    int32_t seedA = 0, seedB = 0;
    // The seed is copied straight from the node's first four bytes, so this test depends on the
    // seed staying the first field.
    std::memcpy(&seedA, a->NodeAddress(0), 4);
    std::memcpy(&seedB, b->NodeAddress(0), 4);
    EXPECT_NE(seedA, seedB);
}

}  // namespace
}  // namespace script_test
