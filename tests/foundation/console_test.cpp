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
