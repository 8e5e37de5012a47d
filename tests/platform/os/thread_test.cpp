#include "platform/os/thread.h"
#include "platform/os/event.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>

namespace {

using namespace qz::platform;

TEST(PlatformThread, PriorityLevelsMapToNiceValues) {
    struct Case {
        int priority;
        int nice;
    };
    const Case cases[] = {
        {kThreadPriorityIdle, 19},
        {kThreadPriorityBelowNormal, 5},
        {kThreadPriorityNormal, 0},
        {kThreadPriorityAboveNormal, -5},
        {2, -10},
        {kThreadPriorityTimeCritical, -20},
        {-2, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NiceForThreadPriority(c.priority), c.nice) << c.priority;
    }
}

// The started thread reports its id, then waits to be released so the test can change its
// priority while it is alive.
struct Probe {
    Event* started = CreateEvent(true);
    Event* release = CreateEvent(true);
    Event* finished = CreateEvent(true);
    ThreadId seenId = 0;
    ~Probe() {
        CloseEvent(started);
        CloseEvent(release);
        CloseEvent(finished);
    }
};

uint32_t ProbeEntry(void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    probe->seenId = CurrentThreadId();
    SetEvent(probe->started);
    WaitEvent(probe->release);
    SetEvent(probe->finished);
    return 0;
}

TEST(PlatformThread, StartedThreadRunsWithItsOwnIdAndTakesALowerPriority) {
    // Measured rather than assumed 0: the tests may run under nice.
    const int callerNice = getpriority(PRIO_PROCESS, CurrentThreadId());
    Probe probe;
    const ThreadId id = StartThread(ProbeEntry, &probe);
    ASSERT_NE(id, 0u);
    WaitEvent(probe.started);
    EXPECT_EQ(probe.seenId, id);
    EXPECT_NE(id, CurrentThreadId());

    // Lowering needs no privileges, so it must take effect on that thread alone.
    EXPECT_TRUE(SetThreadPriority(id, kThreadPriorityBelowNormal));
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, id), NiceForThreadPriority(kThreadPriorityBelowNormal));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(getpriority(PRIO_PROCESS, CurrentThreadId()), callerNice);

    SetEvent(probe.release);
    WaitEvent(probe.finished);
}

TEST(PlatformThread, NoThreadIsNeverTheCallingThread) {
    const int callerNice = getpriority(PRIO_PROCESS, CurrentThreadId());
    EXPECT_FALSE(SetThreadPriority(0, kThreadPriorityIdle));
    EXPECT_EQ(getpriority(PRIO_PROCESS, CurrentThreadId()), callerNice);
    EXPECT_EQ(StartThread(nullptr, nullptr), 0u);
}

}  // namespace
