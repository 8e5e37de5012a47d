#include "foundation/console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records the lines it receives. The hub calls it under its lock, so no lock of its own.
class CaptureSink : public qzConsoleOutput {
public:
    void Write(const qzSharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::u16string> lines;
};

TEST(Console, LinesFromManyThreadsArriveWholeAndInOneOrder) {
    constexpr int kThreads = 6;
    constexpr int kLines = 400;
    qzConsole console;
    auto* first = new CaptureSink;
    auto* second = new CaptureSink;
    console.AddSink(first);
    console.AddSink(second);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&console, t] {
            for (int i = 0; i < kLines; ++i) {
                // Long enough that a torn line would show.
                ConsolePrintf(&console, "thread %d line %d ^1%ls", t, i,
                              u"................................................");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    ASSERT_EQ(first->lines.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(first->lines, second->lines);

    // Every line intact, and each thread's lines in the order it printed them.
    std::vector<int> next(kThreads, 0);
    for (const std::u16string& line : first->lines) {
        int t = line[7] - u'0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        std::string expected = "thread " + std::to_string(t) + " line " +
                               std::to_string(next[t]++) + " ^1" + std::string(48, '.');
        ASSERT_EQ(line, std::u16string(expected.begin(), expected.end()));
    }
    for (int count : next) {
        EXPECT_EQ(count, kLines);
    }
}

}  // namespace

// Lines are formatted only for the levels some sink takes; what the hub believes its sinks take
// must follow every change of the sinks and their levels.
TEST(Console, TakesFollowsTheSinksAndTheirLevels) {
    qzConsole console;
    EXPECT_FALSE(console.Takes(0));  // no sink: level 0 lines go nowhere either

    auto* sink = new CaptureSink;
    console.AddSink(sink);
    EXPECT_TRUE(console.Takes(0));
    EXPECT_FALSE(console.Takes(1));
    ConsolePrintfLevel1(&console, "warning %d", 1);
    ConsolePrintf(&console, "normal %d", 0);

    sink->SetLevel(2);
    EXPECT_TRUE(console.Takes(2));
    ConsolePrintDebug(&console, "debug %d", 2);

    console.SetLevel(1);
    EXPECT_TRUE(console.Takes(1));
    EXPECT_FALSE(console.Takes(2));
    ConsolePrintDebug(&console, "debug %d", 3);
    ConsolePrintfLevel1(&console, "warning %d", 4);
    EXPECT_EQ(sink->lines, (std::vector<std::u16string>{u"normal 0", u"debug 2", u"warning 4"}));

    console.RemoveSink(sink);
    EXPECT_FALSE(console.Takes(0));
    console.SetLevel(3);
    EXPECT_FALSE(console.Takes(0));  // the hub's own level takes no lines
    ConsolePrintf(&console, "lost");
    EXPECT_EQ(sink->lines.size(), 3u);
    delete sink;
}

// The formatter gives the empty text for a result past its 4,096 characters; a message quoting
// an overlong name once printed as an empty line. Both arguments are shortened here, the first
// (8-bit) at 1,024 characters around "...", the short one not at all.
TEST(Console, MessagesQuotingOverlongTextsShortenThem) {
    qzConsole console;
    auto* sink = new CaptureSink;
    console.AddSink(sink);
    const std::string longName = "A" + std::string(3000, 'b') + "Z";
    const std::u16string wide = u"S" + std::u16string(3000, u'w') + u"E";
    ConsolePrintf(&console, "%s and %ls and %s could not be read", longName.c_str(), wide.c_str(),
                  "short");
    ConsolePrintf(&console, "%d fits", 5);
    ASSERT_EQ(sink->lines.size(), 2u);
    const std::u16string expected = u"A" + std::u16string(510, u'b') + u"..." +
                                    std::u16string(509, u'b') + u"Z and S" +
                                    std::u16string(510, u'w') + u"..." + std::u16string(509, u'w') +
                                    u"E and short could not be read";
    EXPECT_EQ(sink->lines[0], expected);
    EXPECT_EQ(sink->lines[1], u"5 fits");
    // The formatter's own limit stays.
    EXPECT_TRUE(FormatString("%s%ls", longName.c_str(), wide.c_str()).IsEmpty());
}
