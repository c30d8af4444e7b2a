#pragma once
// TIntervalTimer calls OnTimer every Interval milliseconds, either from a worker thread of its
// own (thread mode; SyncEvent then chooses whether the handler runs on the UI thread, with the
// worker waiting for it, or on the worker itself) or from the UI thread's loop (window mode).
// Every change of a setting rebuilds the timer at once.
//
// Destruction does not wait for the worker thread to end: the worker only touches a state block
// it shares with the timer, and sees there that the timer is gone. Destruction does wait for a
// handler running on the worker to return (serving hand-overs meanwhile when on the UI thread),
// and it does so as soon as the timer or one of its owners starts being destroyed, before the
// first destructor of that owner runs: from then on no handler runs and none will start. Do not
// destroy a timer, or anything that owns it, while holding a lock that its handler takes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gfx/events.h"
#include "platform/vcl/component.h"
#include "platform/vcl/thread.h"
#include "platform/vcl/ui_thread.h"

struct TTimerShared;
// The worker thread of a timer in thread mode, private to the timer: created paused with it,
// resumed and paused by its rebuilds, told to end by its destruction; it frees itself when its
// body ends. Others reach it through WorkerThread().
class TTimerThread;

class TIntervalTimer : public TComponent {
public:
    ANIMPAD_CLASS_NAME(TIntervalTimer)

    explicit TIntervalTimer(TComponent* owner);
    ~TIntervalTimer() override;

    bool Enabled() const;
    void SetEnabled(bool value);
    uint32_t Interval() const { return interval_.load(); }
    void SetInterval(uint32_t milliseconds);
    // Read by the worker at every tick: a change applies from the next tick, without a rebuild.
    bool SyncEvent() const;
    void SetSyncEvent(bool value);
    bool Threaded() const { return threaded_.load(); }
    void SetThreaded(bool value);
    TThreadPriority ThreadPriority() const { return threadPriority_.load(); }
    void SetThreadPriority(TThreadPriority priority);
    TNotifyEvent OnTimer() const;
    // Replacing one handler by another takes effect at the next tick without a rebuild.
    void SetOnTimer(TNotifyEvent handler);

    // Calls OnTimer with this timer as sender, when Enabled, not being destroyed and assigned.
    void FireTick();

    // Runs method on the UI thread and waits for it, raising its failure again here, when
    // called from the running worker thread or another thread while the worker runs its loop;
    // otherwise (no worker loop running, or the worker terminated) runs it on the caller.
    void CallSynchronized(const std::function<void()>& method);

    // The worker thread; the handle stays valid after the thread has ended and freed itself.
    TThreadHandle WorkerThread() const { return worker_; }
    // Window mode keeps a UI-loop timer standing in for a hidden window with a window timer.
    bool TimerWindowExists() const;

    const TPropertyTable& Properties() const override;

protected:
    void DestructionBegins() override;

private:
    void RebuildTimer();  // with configMutex_ held
    bool AllowsTicks() const;

    std::shared_ptr<TTimerShared> shared_;
    std::atomic<uint32_t> interval_{1000};
    std::atomic<bool> threaded_{true};
    std::atomic<TThreadPriority> threadPriority_{tpNormal};

    // Serialises setters and rebuilds, which may come from the UI thread and from a handler
    // running on the worker thread.
    mutable std::mutex configMutex_;
    TThreadHandle worker_;
    TTimerThread* unstartedWorker_ = nullptr;  // the thread object until something starts it
    bool timerWindow_ = false;
    UiTimer windowTimer_;
};
