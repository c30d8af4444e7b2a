#pragma once
// A test seam on the program's locks: an observer, when one is installed, hears of every
// acquisition and release of a TRecursiveLock (DrawLock, the canvas locks) and of a window
// surface's pixel lock, on the thread that makes it. Tests use it to check the order in which
// locks nest and to learn exactly when a thread has let go of one. The program installs none;
// then each acquisition and release costs one load of a null pointer.

#include <atomic>
#include <mutex>

class TLockObserver {
public:
    virtual ~TLockObserver() = default;
    // The calling thread has just acquired lock (again, for a recursive lock it holds).
    virtual void Acquired(const void* lock) = 0;
    // The calling thread is about to release lock once.
    virtual void Releasing(const void* lock) = 0;
};

namespace lock_observation {

inline std::atomic<TLockObserver*> observer{nullptr};

inline void Acquired(const void* lock) {
    if (TLockObserver* watcher = observer.load(std::memory_order_acquire)) watcher->Acquired(lock);
}
inline void Releasing(const void* lock) {
    if (TLockObserver* watcher = observer.load(std::memory_order_acquire)) watcher->Releasing(lock);
}

}  // namespace lock_observation

// Installs the observer (null removes it). Only while no other thread takes or releases a lock:
// the caller keeps the observer alive until it is removed and those threads are done.
inline void SetLockObserver(TLockObserver* observer) {
    lock_observation::observer.store(observer, std::memory_order_release);
}

// A plain mutex that the lock observer hears of, identified by its address.
class TObservedMutex {
public:
    TObservedMutex() = default;
    TObservedMutex(const TObservedMutex&) = delete;
    TObservedMutex& operator=(const TObservedMutex&) = delete;

    void lock() {
        mutex_.lock();
        lock_observation::Acquired(this);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        lock_observation::Acquired(this);
        return true;
    }
    void unlock() {
        lock_observation::Releasing(this);
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
};
