#include "anim/interval_timer.h"

#include <chrono>
#include <exception>

#include "platform/base/exceptions.h"
#include "platform/base/recursive_lock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/properties.h"

// What the timer and its worker thread share. The worker holds it through a shared_ptr, so it
// stays valid however long the worker outlives the timer.
struct TTimerShared {
    // The timer while it exists. Written only under tickLock, so a tick that holds tickLock
    // and saw it set may use the timer until it lets go.
    std::atomic<TIntervalTimer*> owner;
    std::atomic<bool> destroying{false};
    std::atomic<bool> enabled{true};
    std::atomic<bool> syncEvent{true};
    std::atomic<uint32_t> waitInterval{1000};

    // A std::function cannot be atomic: ticks copy it under the mutex and call the copy.
    mutable std::mutex handlerMutex;
    TNotifyEvent onTimer;

    // Held around every tick and by destruction: destruction waits for a running tick.
    TRecursiveLock tickLock;

    explicit TTimerShared(TIntervalTimer* timer) : owner(timer) {}

    TNotifyEvent Handler() const {
        std::lock_guard lock(handlerMutex);
        return onTimer;
    }

    void FireTick() {
        if (!enabled.load() || destroying.load()) return;
        TIntervalTimer* timer = owner.load();
        TNotifyEvent handler = Handler();
        if (timer != nullptr && handler) handler(timer);
    }

    // A tick from the worker thread or the UI loop: nothing once the timer is gone.
    void FireTickWhileOwned() {
        TLockGuard guard(tickLock);
        FireTick();
    }
};

namespace {

// While the application is terminating, a worker's turn neither waits nor fires; it only
// yields for this long, so that it does not spin until it is terminated.
constexpr std::chrono::milliseconds kStoppingTurn{10};

}  // namespace

// ---- TTimerThread

class TTimerThread : public TThread {
public:
    ANIMPAD_CLASS_NAME(TTimerThread)

    explicit TTimerThread(std::shared_ptr<TTimerShared> shared) : shared_(std::move(shared)) {
        SetWaitInterval(1000);
        SetFreeOnTerminate(true);
    }

    // The timer that created the thread; none once that timer is being destroyed.
    TIntervalTimer* OwnerTimer() const { return shared_->owner.load(); }
    // Milliseconds of the next wait; a wait in progress keeps the length it started with.
    uint32_t WaitInterval() const { return shared_->waitInterval.load(); }
    void SetWaitInterval(uint32_t milliseconds) { shared_->waitInterval.store(milliseconds); }
    // Reports pendingException_: nothing for EAbort; else the application's OnException when
    // assigned, else its error box. Both run on the UI thread while this thread waits: until
    // the handler has returned, or until the user has closed the box.
    void ReportTickException();
    // The thread is terminated, the application is terminating, or the timer is gone.
    bool StopRequested() const {
        return Terminated() || Application->Terminating() || OwnerTimer() == nullptr;
    }

protected:
    void Execute() override;

private:
    void TickOnThisThread();

    std::shared_ptr<TTimerShared> shared_;
    // The failure of the tick being reported (worker thread only).
    std::exception_ptr pendingException_;
};

void TTimerThread::ReportTickException() {
    const std::exception_ptr failure = pendingException_;
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    // The application object belongs to the UI thread, and this thread waits there until the
    // failure has been dealt with: its handler has run (with this thread as a valid sender) or
    // the user has closed the error box. So a timer that fails on every tick has one box open
    // at a time and ticks on only once it is closed. The box belongs to no window, so the
    // program's windows stay usable meanwhile, closing the main window included. A failure that
    // comes while the program ends is not shown: nobody is left to close the box.
    Call([this, failure] {
        if (Application->Terminating()) return;
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            if (const TExceptionEvent handler = Application->OnException())
                handler(this, e);
            else
                Application->ShowException(e, false);
        }
    });
}

void TTimerThread::TickOnThisThread() {
    try {
        shared_->FireTickWhileOwned();
    } catch (const Exception&) {
        pendingException_ = std::current_exception();
    }
    // Reported with no lock held: the report waits for the UI thread.
    if (pendingException_) {
        ReportTickException();
        pendingException_ = nullptr;
    }
}

void TTimerThread::Execute() {
    do {
        if (!HoldWhilePaused()) break;
        if (StopRequested()) {
            SleepUnlessTerminated(kStoppingTurn);
            continue;
        }
        SleepUnlessTerminated(std::chrono::milliseconds(WaitInterval()));
        if (StopRequested() || Paused() || !shared_->enabled.load()) continue;
        if (shared_->syncEvent.load()) {
            // A failure on the UI side is raised again here and ends this thread.
            Call([shared = shared_] { shared->FireTickWhileOwned(); });
        } else {
            TickOnThisThread();
        }
    } while (!Terminated());
}

// ---- TIntervalTimer

TIntervalTimer::TIntervalTimer(TComponent* owner)
    : TComponent(owner), shared_(std::make_shared<TTimerShared>(this)) {
    unstartedWorker_ = new TTimerThread(shared_);
    worker_ = unstartedWorker_->Handle();
}

TIntervalTimer::~TIntervalTimer() {
    Destroying();
    TLockGuard guard(shared_->tickLock);
    shared_->owner.store(nullptr);
}

void TIntervalTimer::DestructionBegins() {
    shared_->destroying.store(true);
    shared_->enabled.store(false);
    {
        std::lock_guard lock(shared_->handlerMutex);
        shared_->onTimer = nullptr;
    }
    {
        std::lock_guard lock(configMutex_);
        if (unstartedWorker_ != nullptr) {
            // Nothing else can start it, so it is simply freed.
            delete unstartedWorker_;
            unstartedWorker_ = nullptr;
        } else {
            // A thread ended by a failure ignores both.
            worker_.Resume();
            worker_.Terminate();
        }
        if (timerWindow_) {
            windowTimer_.Stop();
            timerWindow_ = false;
        }
    }
    // Waits for a tick in progress (serving hand-overs meanwhile on the UI thread); the ticks
    // that follow see the timer destroying and do nothing. This runs before the destructor of
    // whatever owns the timer, so no tick reaches an owner whose destruction has begun.
    TLockGuard guard(shared_->tickLock);
}

bool TIntervalTimer::Enabled() const { return shared_->enabled.load(); }
bool TIntervalTimer::SyncEvent() const { return shared_->syncEvent.load(); }
void TIntervalTimer::SetSyncEvent(bool value) { shared_->syncEvent.store(value); }
TNotifyEvent TIntervalTimer::OnTimer() const { return shared_->Handler(); }

bool TIntervalTimer::TimerWindowExists() const {
    std::lock_guard lock(configMutex_);
    return timerWindow_;
}

void TIntervalTimer::SetEnabled(bool value) {
    std::lock_guard lock(configMutex_);
    if (shared_->enabled.load() == value) return;
    shared_->enabled.store(value);
    RebuildTimer();
}

void TIntervalTimer::SetInterval(uint32_t milliseconds) {
    std::lock_guard lock(configMutex_);
    if (interval_.load() == milliseconds) return;
    interval_.store(milliseconds);
    RebuildTimer();
}

void TIntervalTimer::SetThreaded(bool value) {
    std::lock_guard lock(configMutex_);
    if (threaded_.load() == value) return;
    threaded_.store(value);
    RebuildTimer();
}

void TIntervalTimer::SetThreadPriority(TThreadPriority priority) {
    std::lock_guard lock(configMutex_);
    if (threadPriority_.load() == priority) return;
    threadPriority_.store(priority);
    if (threaded_.load()) RebuildTimer();
}

void TIntervalTimer::SetOnTimer(TNotifyEvent handler) {
    std::lock_guard lock(configMutex_);
    bool wasAssigned;
    const bool assigned = static_cast<bool>(handler);
    {
        std::lock_guard handlerLock(shared_->handlerMutex);
        wasAssigned = static_cast<bool>(shared_->onTimer);
        shared_->onTimer = std::move(handler);
    }
    if (assigned != wasAssigned) RebuildTimer();
}

void TIntervalTimer::FireTick() { shared_->FireTick(); }

void TIntervalTimer::CallSynchronized(const std::function<void()>& method) {
    // The worker itself always hands over: a pause the UI thread made during its tick must
    // not move the method onto the worker thread.
    const bool loopRunning = worker_.Started() && !worker_.Finished() && !worker_.Terminated() &&
                             (!worker_.Paused() || worker_.IsCurrentThread());
    if (loopRunning)
        Call(method);
    else
        method();
}

bool TIntervalTimer::AllowsTicks() const {
    return interval_.load() != 0 && shared_->enabled.load() &&
           static_cast<bool>(shared_->Handler());
}

void TIntervalTimer::RebuildTimer() {
    if (threaded_.load()) {
        if (timerWindow_) {
            windowTimer_.Stop();
            timerWindow_ = false;
        }
        if (!worker_.Paused()) worker_.Pause();
        shared_->waitInterval.store(interval_.load());
        if (AllowsTicks()) {
            worker_.SetPriority(threadPriority_.load());
            worker_.Resume();
            unstartedWorker_ = nullptr;  // started now: it frees itself from here on
        }
        return;
    }
    if (!worker_.Paused()) worker_.Pause();
    if (!timerWindow_)
        timerWindow_ = true;
    else
        windowTimer_.Stop();
    if (AllowsTicks()) {
        const bool started = windowTimer_.Start(interval_.load(), [shared = shared_] {
            try {
                shared->FireTickWhileOwned();
            } catch (...) {
                // The timer goes on ticking; the failure goes to the application's handling.
                Application->HandleException(shared->owner.load());
            }
        });
        if (!started) throw EOutOfResources(messages::kNoTimers);
    }
}

const TPropertyTable& TIntervalTimer::Properties() const {
    static const TPropertyTable table(
        TComponent::Properties(), {
                                      Publish("Enabled", &TIntervalTimer::SetEnabled),
                                      Publish("Interval", &TIntervalTimer::SetInterval),
                                      Publish("SyncEvent", &TIntervalTimer::SetSyncEvent),
                                      Publish("Threaded", &TIntervalTimer::SetThreaded),
                                      Publish("ThreadPriority", &TIntervalTimer::SetThreadPriority),
                                      Publish("OnTimer", &TIntervalTimer::SetOnTimer),
                                  });
    return table;
}
