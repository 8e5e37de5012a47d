// The engine's lock: re-entrant for the thread that holds it, like every lock the engine's
// code was written against. `qzLockGuard` holds one for a scope.
#pragma once

#include <mutex>

class qzLock {
public:
    qzLock() = default;
    qzLock(const qzLock&) = delete;
    qzLock& operator=(const qzLock&) = delete;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }

    // For std::lock_guard and friends.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

using qzLockGuard = std::lock_guard<qzLock>;
