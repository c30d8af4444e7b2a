/*
 * Checks that a lock's holder may enter it again while other threads are refused, and that a
 * waiting thread calls the installed hook. The second test links three threads through atomics:
 * held shows the lock is taken, serving arms the hook, and the hook count decides when the holder
 * lets go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/recursive_lock.h"

namespace {
std::atomic<int> hookCalls{0};
std::atomic<bool> serving{false};
bool CountingHook() {
    if (!serving.load()) return false;
    ++hookCalls;
    return true;
}
}  // namespace

TEST(RecursiveLock, TheHolderMayEnterAgain) {
    TRecursiveLock lock;
    TLockGuard outer(lock);
    TLockGuard inner(lock);
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        otherGotIt = lock.TryEnter();
        if (otherGotIt) lock.Leave();
    });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

TEST(RecursiveLock, AServingWaiterRunsTheHookUntilTheLockIsFree) {
    TRecursiveLock lock;
    TRecursiveLock::SetWaitHook(&CountingHook);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        TLockGuard guard(lock);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    serving = true;
    std::thread releaser([&] {
        while (hookCalls.load() < 3) std::this_thread::yield();
        release = true;
    });
    lock.Enter();  // serves the hook while it waits; the releaser only lets go after 3 calls
    lock.Leave();
    holder.join();
    releaser.join();
    EXPECT_GE(hookCalls.load(), 3);
    serving = false;
    // The hook is static and outlives this lock, so it is taken out for later tests.
    TRecursiveLock::SetWaitHook(nullptr);
}
