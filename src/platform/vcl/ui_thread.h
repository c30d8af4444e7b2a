#pragma once
// The UI thread and the hand-over of work to it.
//
// The UI thread is the one thread that runs the default GLib main context: GTK runs its loop
// there in the program, and headless tests pump the same context themselves. Work handed over
// from other threads is queued here and run on the UI thread, either by the main context (a
// source on the default context, so a running GTK loop serves it, nested loops included) or by
// the UI thread itself while it waits for a TRecursiveLock (the lock's wait hook), so that a
// worker holding a lock while it waits in Call() can never deadlock against the UI thread.

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>

// Declares the calling thread the UI thread, attaches the hand-over source to the default main
// context and installs the TRecursiveLock wait hook. Call it once at start-up (tests: in a
// fixture); calling it again from the same thread does nothing more. Work handed over before
// waits until then.
void MarkUIThread();

bool IsUIThread();

// Runs job later on the UI thread; may be called from any thread, the UI thread included.
// A failure escaping job goes to the handler installed by SetUIThreadExceptionHandler.
void Post(std::function<void()> job);

// Runs job on the UI thread and returns when it has run; on the UI thread it runs at once. A
// failure thrown by job is raised again in the caller.
void Call(std::function<void()> job);

// Runs the hand-overs queued so far, on the UI thread; does nothing on any other thread.
// Returns whether anything ran.
bool ServePendingCalls();

// Receives failures that escape jobs given to Post, UiTimer's ticks and UiIdleTask's work
// (nobody waits for those). The application object installs one that shows its error box;
// without one the message goes to stderr. Returns the handler it replaces.
using TUIThreadExceptionHandler = std::function<void(std::exception_ptr)>;
TUIThreadExceptionHandler SetUIThreadExceptionHandler(TUIThreadExceptionHandler handler);

// For headless tests and modal waits on the UI thread: iterates the default main context
// (serving hand-overs, timers and idle work) until done() holds or timeout has passed.
// Returns done()'s last value.
bool PumpUIThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A repeating timer whose ticks run on the UI thread's loop: our stand-in for a hidden window
// with a window timer. Stopped when destroyed. Not itself thread-safe: one owner drives it, but
// Start and Stop may be called from any thread, and a stopped timer never ticks again.
class UiTimer {
public:
    UiTimer() = default;
    UiTimer(const UiTimer&) = delete;
    UiTimer& operator=(const UiTimer&) = delete;
    ~UiTimer() { Stop(); }

    // (Re)starts ticking every intervalMs milliseconds; returns false, leaving the timer
    // stopped, when no timer could be created.
    [[nodiscard]] bool Start(unsigned intervalMs, std::function<void()> onTick);
    void Stop();
    bool Running() const { return sourceId_ != 0; }

private:
    unsigned sourceId_ = 0;
};

// Work that runs once on the UI thread's loop when it has no input or hand-over waiting, as a
// window system paints after the input waiting for it (and before the toolkit's own redraw).
// A failure escaping work goes where those of Post go. Schedule may be called from any thread;
// asking again before the work ran schedules nothing more. Cancel, and destroy the task, on
// the UI thread, where no run can be under way.
class UiIdleTask {
public:
    explicit UiIdleTask(std::function<void()> work) : work_(std::move(work)) {}
    UiIdleTask(const UiIdleTask&) = delete;
    UiIdleTask& operator=(const UiIdleTask&) = delete;
    ~UiIdleTask() { Cancel(); }

    void Schedule();
    void Cancel();

private:
    static int Run(void* task);

    std::function<void()> work_;
    std::mutex mutex_;
    unsigned sourceId_ = 0;
};

namespace ui_thread_testing {
// While set, UiTimer::Start fails as it would when the system has no timer left to give.
void SetTimerCreationFails(bool fails);
}  // namespace ui_thread_testing
