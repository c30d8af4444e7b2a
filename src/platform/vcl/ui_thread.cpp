#include "platform/vcl/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/recursive_lock.h"

namespace {

struct HandOverQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    TUIThreadExceptionHandler exceptionHandler;
};

// Never destroyed: a worker may still hand work over while the process runs its exit code.
HandOverQueue& Queue() {
    static auto* const queue = new HandOverQueue;
    return *queue;
}

std::atomic<std::thread::id> uiThreadId{};
// The UI thread's context, known once the UI thread is marked; workers only ever wake it up.
std::atomic<GMainContext*> uiContext{nullptr};
// Whether the queue holds work; lets the loop look without taking the queue's lock.
std::atomic<bool> workPending{false};
std::atomic<bool> timerCreationFails{false};

void ReportPostedFailure(std::exception_ptr failure) {
    TUIThreadExceptionHandler handler;
    {
        std::lock_guard lock(Queue().mutex);
        handler = Queue().exceptionHandler;
    }
    try {
        if (handler) {
            handler(failure);
            return;
        }
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown failure in a UI-thread job\n");
    }
}

// Work the loop runs on its own (posted jobs, timer ticks, idle work) has nobody to hand a
// failure back to.
void RunReportingFailure(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (...) {
        ReportPostedFailure(std::current_exception());
    }
}

// One source, made and attached once by the UI thread, serves the queue whenever the default
// context is iterated. Workers never make or free sources; they only wake the context up.
gboolean HandOversReady(GSource*, gint* timeout) {
    *timeout = -1;
    return workPending.load();
}
gboolean HandOversReadyAfterPoll(GSource*) { return workPending.load(); }
gboolean ServeHandOvers(GSource*, GSourceFunc, gpointer) {
    ServePendingCalls();
    return G_SOURCE_CONTINUE;
}
GSourceFuncs handOverSourceFuncs = {
    HandOversReady, HandOversReadyAfterPoll, ServeHandOvers, nullptr, nullptr, nullptr};

void AttachHandOverSource(GMainContext* context) {
    GSource* source = g_source_new(&handOverSourceFuncs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // A job may run a nested loop (a modal wait); hand-overs must still be served inside it.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, context);
    g_source_unref(source);
}

GMainContext* UIContext() {
    GMainContext* context = uiContext.load();
    return context != nullptr ? context : g_main_context_default();
}

void Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(Queue().mutex);
        Queue().jobs.push_back(std::move(job));
        workPending.store(true);
    }
    // A loop blocked in poll() returns and finds the work; before the UI thread is marked
    // nobody serves, and the work waits for it.
    if (GMainContext* context = uiContext.load()) g_main_context_wakeup(context);
}

// TRecursiveLock's wait hook: the UI thread keeps serving while it waits for a lock.
bool ServeWhileWaiting() {
    if (!IsUIThread()) return false;
    ServePendingCalls();
    return true;
}

gboolean KeepAwake(gpointer) { return G_SOURCE_CONTINUE; }

gboolean FireUiTimer(gpointer data) {
    RunReportingFailure(*static_cast<std::function<void()>*>(data));
    return G_SOURCE_CONTINUE;
}

void DeleteUiTimerCallback(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void MarkUIThread() {
    uiThreadId.store(std::this_thread::get_id());
    GMainContext* context = g_main_context_default();
    if (uiContext.exchange(context) == nullptr) AttachHandOverSource(context);
    TRecursiveLock::SetWaitHook(&ServeWhileWaiting);
}

bool IsUIThread() { return uiThreadId.load() == std::this_thread::get_id(); }

void Post(std::function<void()> job) {
    Enqueue([job = std::move(job)] { RunReportingFailure(job); });
}

void Call(std::function<void()> job) {
    if (IsUIThread()) {
        job();
        return;
    }
    struct Completion {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr failure;
    };
    // Shared, so that the UI side may finish signalling after the caller has already woken.
    auto completion = std::make_shared<Completion>();
    Enqueue([completion, job = std::move(job)] {
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(completion->mutex);
            completion->failure = std::move(failure);
            completion->finished = true;
        }
        completion->done.notify_one();
    });
    std::exception_ptr failure;
    {
        std::unique_lock lock(completion->mutex);
        completion->done.wait(lock, [&] { return completion->finished; });
        // Taken out, so the failure belongs to this thread alone from here on.
        failure = std::move(completion->failure);
    }
    if (failure) std::rethrow_exception(failure);
}

bool ServePendingCalls() {
    if (!IsUIThread()) return false;
    HandOverQueue& queue = Queue();
    // Only what is queued now: a job that posts again must not keep this call going forever.
    std::size_t budget;
    {
        std::lock_guard lock(queue.mutex);
        budget = queue.jobs.size();
    }
    bool ran = false;
    for (; budget > 0; --budget) {
        std::function<void()> job;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.jobs.empty()) break;  // a nested serve took them
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
            workPending.store(!queue.jobs.empty());
        }
        job();  // never throws: Post and Call catch inside the job
        ran = true;
    }
    return ran;
}

TUIThreadExceptionHandler SetUIThreadExceptionHandler(TUIThreadExceptionHandler handler) {
    std::lock_guard lock(Queue().mutex);
    return std::exchange(Queue().exceptionHandler, std::move(handler));
}

bool PumpUIThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    GMainContext* context = UIContext();
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // Wakes the blocking iteration every millisecond, so conditions set by other threads
    // without touching the loop are seen promptly.
    GSource* waker = g_timeout_source_new(1);
    g_source_set_callback(waker, KeepAwake, nullptr, nullptr);
    g_source_attach(waker, context);
    struct WakerGuard {
        GSource* source;
        ~WakerGuard() {
            g_source_destroy(source);
            g_source_unref(source);
        }
    } guard{waker};

    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        g_main_context_iteration(context, TRUE);
    }
    return true;
}

bool UiTimer::Start(unsigned intervalMs, std::function<void()> onTick) {
    Stop();
    if (timerCreationFails.load()) return false;
    // A zero interval would turn the UI loop into a busy loop.
    GSource* source = g_timeout_source_new(intervalMs == 0 ? 1 : intervalMs);
    g_source_set_callback(source, FireUiTimer, new std::function<void()>(std::move(onTick)),
                          DeleteUiTimerCallback);
    sourceId_ = g_source_attach(source, UIContext());
    g_source_unref(source);
    return sourceId_ != 0;
}

void UiTimer::Stop() {
    if (sourceId_ == 0) return;
    if (GSource* source = g_main_context_find_source_by_id(UIContext(), sourceId_))
        g_source_destroy(source);
    sourceId_ = 0;
}

void UiIdleTask::Schedule() {
    std::lock_guard lock(mutex_);
    if (sourceId_ != 0) return;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(source, &UiIdleTask::Run, this, nullptr);
    sourceId_ = g_source_attach(source, UIContext());
    g_source_unref(source);
}

void UiIdleTask::Cancel() {
    std::lock_guard lock(mutex_);
    if (sourceId_ == 0) return;
    if (GSource* source = g_main_context_find_source_by_id(UIContext(), sourceId_))
        g_source_destroy(source);
    sourceId_ = 0;
}

int UiIdleTask::Run(void* data) {
    auto* task = static_cast<UiIdleTask*>(data);
    {
        // From here on a Schedule makes a new run: what it asks for may come after this one.
        std::lock_guard lock(task->mutex_);
        task->sourceId_ = 0;
    }
    RunReportingFailure(task->work_);
    return G_SOURCE_REMOVE;
}

namespace ui_thread_testing {
void SetTimerCreationFails(bool fails) { timerCreationFails.store(fails); }
}  // namespace ui_thread_testing
