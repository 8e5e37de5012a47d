/*
 * Starts detached threads, waits until each has told its id, and sets priorities as nice values.
 * StartThread puts the entry and argument into a Launch and passes the new thread a heap-allocated
 * shared_ptr to it. RunLaunch takes that over, stores its id under the mutex and wakes the
 * starter.
 */
#include "platform/os/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace qz::platform {

namespace {

// Shared by the starter and the new thread until the new thread has reported its id; each side
// holds a reference, so neither has to outlive the other.
struct Launch {
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    std::mutex mutex;
    std::condition_variable started;
    ThreadId id = 0;
};

void* RunLaunch(void* parameter) {
    ThreadEntry entry;
    void* argument;
    {
        // Takes over the heap-allocated reference; the block ends before `entry` runs, so a
        // long-lived thread does not keep the Launch.
        std::unique_ptr<std::shared_ptr<Launch>> holder(
            static_cast<std::shared_ptr<Launch>*>(parameter));
        Launch& launch = **holder;
        entry = launch.entry;
        argument = launch.argument;
        // Declared after `holder` and so released first: the mutex must be unlocked before the
        // last reference can go.
        std::lock_guard<std::mutex> lock(launch.mutex);
        launch.id = CurrentThreadId();
        launch.started.notify_one();
    }
    entry(argument);
    return nullptr;
}

}  // namespace

ThreadId StartThread(ThreadEntry entry, void* argument) {
    if (!entry) {
        return 0;
    }
    auto launch = std::make_shared<Launch>();
    launch->entry = entry;
    launch->argument = argument;
    auto* parameter = new (std::nothrow) std::shared_ptr<Launch>(launch);
    if (!parameter) {
        return 0;
    }

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        // RunLaunch frees the parameter only in a thread that starts, so each failure path deletes
        // it here.
        delete parameter;
        return 0;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, RunLaunch, parameter);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete parameter;
        return 0;
    }

    std::unique_lock<std::mutex> lock(launch->mutex);
    // The predicate covers a notification sent before this wait and spurious wake-ups.
    launch->started.wait(lock, [&] { return launch->id != 0; });
    return launch->id;
}

ThreadId CurrentThreadId() {
    return static_cast<ThreadId>(gettid());
}

int NiceForThreadPriority(int priority) {
    // Level -1 gives nice 5; level 15 gives -75, clamped to -20.
    const long nice = -5L * priority;
    return static_cast<int>(std::clamp(nice, -20L, 19L));
}

bool SetThreadPriority(ThreadId thread, int priority) {
    if (thread == 0) {
        return false;  // 0 would mean the calling thread to the scheduler
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), NiceForThreadPriority(priority)) ==
           0;
}

}  // namespace qz::platform
