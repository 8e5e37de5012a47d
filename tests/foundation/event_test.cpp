/*
 * Checks with real threads how many waits one Set of qzEvent releases in auto-reset and
 * manual-reset mode, and that a closed event no longer blocks. Waiters starts the threads and
 * counts those whose Wait returns, and the tests alternate Set with reads of that count. A test
 * has to release and join its threads before its Waiters goes, because destroying a joinable
 * std::thread ends the program.
 */
#include "foundation/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Starts waiters that count themselves through the event.
struct Waiters {
    explicit Waiters(qzEvent& event, int count) {
        for (int i = 0; i < count; ++i) {
            // The threads hold references to the event and to this object, so both must stay in
            // place until Join returns.
            threads.emplace_back([&event, this] {
                event.Wait();
                ++passed;
            });
        }
    }
    void Join() {
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // Gives a faulty event the chance to let more waiters through than it should.
    int PassedAfterAWhile() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return passed;
    }
    void WaitForPassed(int count) {
        while (passed < count) {
            std::this_thread::yield();
        }
    }

    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
};

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
    qzEvent event(true);
    Waiters waiters(event, 2);
    EXPECT_EQ(waiters.PassedAfterAWhile(), 0);  // starts not set
    event.Set();
    // Seeing the first waiter pass before the pause means the next check only looks for a second
    // one slipping through.
    waiters.WaitForPassed(1);
    EXPECT_EQ(waiters.PassedAfterAWhile(), 1);
    event.Set();
    waiters.Join();
    EXPECT_EQ(waiters.passed, 2);
}

TEST(Event, AutoResetSetBeforeTheWaitIsKeptForOneWait) {
    qzEvent event(true);
    event.Set();
    event.Set();  // does not count twice
    event.Wait();
    // The Wait above used up the one stored set, so this thread has to block until the Set below.
    Waiters waiters(event, 1);
    EXPECT_EQ(waiters.PassedAfterAWhile(), 0);
    event.Set();
    waiters.Join();
}

TEST(Event, ManualResetStaysSetForEveryWait) {
    qzEvent event(false);
    Waiters waiters(event, 3);
    // Some threads may reach Wait only after this call, so the test holds only if the event stays
    // set.
    event.Set();
    waiters.Join();
    EXPECT_EQ(waiters.passed, 3);
    event.Wait();
    event.Wait();
}

TEST(Event, ClosedEventNeverBlocks) {
    qzEvent event(true);
    event.Close();
    event.Set();
    event.Wait();
    event.Close();
}

}  // namespace
