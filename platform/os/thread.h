// Host threads for the engine's thread wrapper: start a detached thread, name the calling
// thread, and set a thread's priority given on the engine's priority scale.
//
// Threads are never joined: like the engine's threads they run to the end of their routine or
// of the process, and whoever waits for one does so through an event. A thread is named by its
// kernel thread id, which is what the scheduler's per-thread priority (the nice value) takes;
// 0 names no thread.
#pragma once

#include <cstdint>

namespace qz::platform {

using ThreadId = uint32_t;

// The thread's entry. Its result is the thread's exit code, which no one collects.
using ThreadEntry = uint32_t (*)(void* argument);

// Starts entry(argument) on a new detached thread with the default stack size and returns the
// new thread's id once the thread is running, or 0 when the system refuses to make a thread
// (then entry is never called).
ThreadId StartThread(ThreadEntry entry, void* argument);

ThreadId CurrentThreadId();

// The engine's priority levels, on the scale the engine's code was written against: relative
// steps around normal, with idle and time-critical as the two extremes.
constexpr int kThreadPriorityIdle = -15;
constexpr int kThreadPriorityBelowNormal = -1;
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityAboveNormal = 1;
constexpr int kThreadPriorityTimeCritical = 15;

// The nice value that stands for a priority level: five nice steps per level, clamped to the
// scheduler's range, so idle is the lowest nice value allowed and time-critical the highest.
int NiceForThreadPriority(int priority);

// Gives the thread the nice value of the priority level. False when the system refuses: raising
// a thread above normal needs privileges this process may not have, and callers carry on at
// the priority the thread already has.
bool SetThreadPriority(ThreadId thread, int priority);

}  // namespace qz::platform
