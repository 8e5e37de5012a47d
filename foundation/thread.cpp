/*
 * Runs engine threads on the platform layer and maps 0 to 1 priorities to its levels. Start hands
 * the routine, argument and priority over in a heap record; ThreadStart unpacks it on the new
 * thread, sets the priority and runs the routine.
 */
#include "foundation/thread.h"

#include <new>

namespace {

// Made by Start, read and freed by the new thread.
struct ThreadStartRecord {
    qzThreadRoutine routine;
    void* argument;
    float priority;
};

uint32_t ThreadStart(void* parameter) {
    auto* record = static_cast<ThreadStartRecord*>(parameter);
    const qzThreadRoutine routine = record->routine;
    void* const argument = record->argument;
    const float priority = record->priority;
    // Freed before the routine runs, since the routine may run for long and the copies above are
    // enough.
    delete record;

    qzThread* self = qzThread::Current();
    self->SetPriority(priority);
    const uint32_t result = routine(&self, argument);
    // The routine may have closed its own handle object already.
    qzThread::Close(&self);
    return result;
}

}  // namespace

void qzThread::Start(qzThread** holder, qzThreadRoutine routine, void* argument, float priority) {
    // Until StartThread returns an id, 0 keeps SetPriority on this handle from doing anything.
    auto* handle = new qzThread(0);
    *holder = handle;
    auto* record = new ThreadStartRecord{routine, argument, priority};
    handle->id_ = qz::platform::StartThread(ThreadStart, record);
    if (handle->id_ == 0) {
        delete record;  // no thread took it over
    }
}

qzThread* qzThread::Current() {
    return new qzThread(qz::platform::CurrentThreadId());
}

void qzThread::Close(qzThread** holder) {
    if (holder && *holder) {
        delete *holder;
        *holder = nullptr;
    }
}

void qzThread::SetPriority(float value) {
    if (id_ != 0) {
        qz::platform::SetThreadPriority(id_, ThreadPriorityForValue(value));
    }
}

int ThreadPriorityForValue(float value) {
    if (value == 0.0f) {
        return qz::platform::kThreadPriorityIdle;
    }
    if (value <= 0.33f) {
        return qz::platform::kThreadPriorityBelowNormal;
    }
    if (value <= 0.66f) {
        return qz::platform::kThreadPriorityNormal;
    }
    // For example, 0.7 fails the 0.66 test and stops here.
    if (value <= 0.99f) {
        return qz::platform::kThreadPriorityAboveNormal;
    }
    if (value == 1.0f) {
        return qz::platform::kThreadPriorityTimeCritical;
    }
    // Not-a-number fails every test above; 0.995 is past 0.99 yet not 1.
    return qz::platform::kThreadPriorityNormal;
}
