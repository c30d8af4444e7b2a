#pragma once
// A recursive lock whose waiters can do useful work while they wait.
//
// A worker thread may hold such a lock while it waits for the UI thread to run a handed-over
// call. If the UI thread then waited for the same lock in the plain way, neither could go on. So
// a thread that has to wait asks the installed wait hook to serve pending work (the component
// layer installs one that runs hand-overs when called on the UI thread) between short waits.

#include <atomic>
#include <mutex>

#include "platform/base/lock_observer.h"

class TRecursiveLock {
public:
    // Runs whatever work the calling thread serves (possibly none right now); returns false when
    // the calling thread is not a serving thread at all, which then simply blocks.
    using WaitHook = bool (*)();

    TRecursiveLock() = default;
    TRecursiveLock(const TRecursiveLock&) = delete;
    TRecursiveLock& operator=(const TRecursiveLock&) = delete;

    void Enter() {
        Acquire();
        lock_observation::Acquired(this);
    }
    void Leave() {
        lock_observation::Releasing(this);
        mutex_.unlock();
    }
    bool TryEnter() {
        if (!mutex_.try_lock()) return false;
        lock_observation::Acquired(this);
        return true;
    }

    // Lockable names, so std::lock_guard and std::unique_lock work with it.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

    static void SetWaitHook(WaitHook hook) { waitHook_.store(hook, std::memory_order_release); }

private:
    void Acquire();

    std::recursive_timed_mutex mutex_;
    static inline std::atomic<WaitHook> waitHook_{nullptr};
};

using TLockGuard = std::lock_guard<TRecursiveLock>;
