/*
 * Covers thread start, handle ownership and the mapping from a priority value to a system level. A
 * probe object passed to the routine records what the new thread sees, and its event tells the
 * test when the record is complete. The starter and the routine hold separate handle objects for
 * the same thread, and each is closed through its own holder.
 */
#include "foundation/thread.h"
#include "foundation/event.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qz::platform;

TEST(Thread, PriorityValuesMapToLevels) {
    struct Case {
        float value;
        int priority;
    };
    // The ends match exactly: 0, also as -0, is idle and 1 is time critical. Values that fit no
    // band, such as 0.995, 2 and NaN, come out as normal, while -1 falls in the band below normal.
    const Case cases[] = {
        {0.0f, kThreadPriorityIdle},         {-0.0f, kThreadPriorityIdle},
        {-1.0f, kThreadPriorityBelowNormal}, {0.0001f, kThreadPriorityBelowNormal},
        {0.33f, kThreadPriorityBelowNormal}, {0.34f, kThreadPriorityNormal},
        {0.5f, kThreadPriorityNormal},       {0.66f, kThreadPriorityNormal},
        {0.7f, kThreadPriorityAboveNormal},  {0.99f, kThreadPriorityAboveNormal},
        {0.995f, kThreadPriorityNormal},     {1.0f, kThreadPriorityTimeCritical},
        {2.0f, kThreadPriorityNormal},       {std::nanf(""), kThreadPriorityNormal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThreadPriorityForValue(c.value), c.priority) << c.value;
    }
}

// Written by the new thread and read by the test only after waiting for done, so the plain fields
// need no lock.
struct Probe {
    qzEvent done{true};
    void* argument = nullptr;
    ThreadId ownHandleId = 0;
    ThreadId runningOn = 0;
    bool closeOwnHandle = false;
    bool holderEmptiedByClose = false;
};

uint32_t ProbeRoutine(qzThread** holder, void* argument) {
    auto* probe = static_cast<Probe*>(argument);
    probe->argument = argument;
    probe->ownHandleId = *holder ? (*holder)->Id() : 0;
    probe->runningOn = CurrentThreadId();
    if (probe->closeOwnHandle) {
        qzThread::Close(holder);
        probe->holderEmptiedByClose = *holder == nullptr;
    }
    // Must come last: once it is set the test may read the probe, and the probe lives on the
    // test's stack.
    probe->done.Set();
    return 7;
}

TEST(Thread, RoutineRunsOnTheNewThreadWithAHandleOfItsOwn) {
    Probe probe;
    qzThread* worker = nullptr;
    qzThread::Start(&worker, ProbeRoutine, &probe, 0.2f);
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(worker->Id(), 0u);
    probe.done.Wait();

    EXPECT_EQ(probe.argument, &probe);
    EXPECT_EQ(probe.runningOn, worker->Id());
    EXPECT_EQ(probe.ownHandleId, worker->Id());  // a second handle object for the same thread
    EXPECT_NE(worker->Id(), CurrentThreadId());

    qzThread::Close(&worker);
    EXPECT_EQ(worker, nullptr);
    qzThread::Close(&worker);  // closing an empty holder is harmless
}

TEST(Thread, RoutineMayCloseItsOwnHandle) {
    Probe probe;
    probe.closeOwnHandle = true;
    qzThread* worker = nullptr;
    qzThread::Start(&worker, ProbeRoutine, &probe, 0.5f);
    probe.done.Wait();
    EXPECT_TRUE(probe.holderEmptiedByClose);
    // The routine emptied only its own holder; the starter's handle still has to be closed here.
    qzThread::Close(&worker);
}

TEST(Thread, CurrentNamesTheCallingThread) {
    qzThread* self = qzThread::Current();
    EXPECT_EQ(self->Id(), CurrentThreadId());
    self->SetPriority(0.5f);  // normal: what the test thread already has
    // Current hands out a handle object that the caller has to close, like one from Start.
    qzThread::Close(&self);
    EXPECT_EQ(self, nullptr);
}

}  // namespace
