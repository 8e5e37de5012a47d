// The engine's threads. `qzThread::Start` runs a routine on a new thread at a priority given
// as a number from 0 (idle) to 1 (time-critical); the starter keeps a handle object for the new
// thread in its holder (a `qzThread*`) until it calls `qzThread::Close`. The new thread has a
// handle object of its own, for itself, in a holder whose address the routine receives; the
// thread releases it when the routine returns (unless the routine closed it already).
//
//     qzThread* worker = nullptr;
//     qzThread::Start(&worker, RefillRoutine, device, 0.7f);
//     ...
//     qzThread::Close(&worker);  // the thread runs on; only the handle object goes
//
// Nothing waits for a thread to end: threads that must be waited for set an event.
#pragma once

#include "platform/os/thread.h"

#include <cstdint>

class qzThread;

// Runs on the new thread; the result is the thread's exit code.
using qzThreadRoutine = uint32_t (*)(qzThread** holder, void* argument);

class qzThread {
public:
    virtual ~qzThread() = default;
    qzThread(const qzThread&) = delete;
    qzThread& operator=(const qzThread&) = delete;

    // Makes a handle object in *holder and starts routine(holder of the new thread's own handle
    // object, argument) on a new thread, which first takes the given priority. When the system
    // refuses the thread, the handle object names no thread and the routine never runs.
    static void Start(qzThread** holder, qzThreadRoutine routine, void* argument, float priority);
    // A new handle object for the calling thread; the caller owns it.
    static qzThread* Current();
    // Deletes the held handle object and empties the holder. The thread itself runs on.
    static void Close(qzThread** holder);

    // Sets the thread's priority from a value on the 0..1 scale (see ThreadPriorityForValue).
    // Where the system refuses (raising a priority needs privileges), the thread keeps the
    // priority it has.
    void SetPriority(float value);

    // The kernel id of the thread; 0 when the thread could not be made.
    qz::platform::ThreadId Id() const { return id_; }

private:
    explicit qzThread(qz::platform::ThreadId id) : id_(id) {}

    qz::platform::ThreadId id_;
};

// The priority level for a value on the 0..1 scale, tested in this order: exactly 0 is idle;
// up to 0.33 (and any negative value) below normal; up to 0.66 normal; up to 0.99 above normal;
// exactly 1 time-critical; anything else (above 0.99 but not 1, or not a number) normal.
int ThreadPriorityForValue(float value);
