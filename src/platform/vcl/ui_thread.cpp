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
    bool drainScheduled = false;  // an idle source on the default context will serve the queue
    std::function<void(std::exception_ptr)> exceptionHandler;
};

// Never destroyed: a worker may still hand work over while the process runs its exit code.
HandOverQueue& Queue() {
    static auto* const queue = new HandOverQueue;
    return *queue;
}

std::atomic<std::thread::id> uiThreadId{};
std::atomic<bool> timerCreationFails{false};

void ReportPostedFailure(std::exception_ptr failure) {
    std::function<void(std::exception_ptr)> handler;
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

gboolean DrainFromLoop(gpointer) {
    {
        // Cleared before serving, so that work posted while we serve schedules a new turn.
        std::lock_guard lock(Queue().mutex);
        Queue().drainScheduled = false;
    }
    ServePendingCalls();
    return G_SOURCE_REMOVE;
}

void Enqueue(std::function<void()> job) {
    HandOverQueue& queue = Queue();
    bool attach = false;
    {
        std::lock_guard lock(queue.mutex);
        queue.jobs.push_back(std::move(job));
        attach = !std::exchange(queue.drainScheduled, true);
    }
    if (attach) {
        // Attaching wakes the context up, so a loop blocked in poll() serves the job promptly.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, DrainFromLoop, nullptr, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
}

// TRecursiveLock's wait hook: the UI thread keeps serving while it waits for a lock.
bool ServeWhileWaiting() {
    if (!IsUIThread()) return false;
    ServePendingCalls();
    return true;
}

gboolean KeepAwake(gpointer) { return G_SOURCE_CONTINUE; }

gboolean FireUiTimer(gpointer data) {
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
        ReportPostedFailure(std::current_exception());
    }
    return G_SOURCE_CONTINUE;
}

void DeleteUiTimerCallback(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void MarkUIThread() {
    uiThreadId.store(std::this_thread::get_id());
    TRecursiveLock::SetWaitHook(&ServeWhileWaiting);
}

bool IsUIThread() { return uiThreadId.load() == std::this_thread::get_id(); }

void Post(std::function<void()> job) {
    Enqueue([job = std::move(job)] {
        try {
            job();
        } catch (...) {
            ReportPostedFailure(std::current_exception());
        }
    });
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
            completion->failure = failure;
            completion->finished = true;
        }
        completion->done.notify_one();
    });
    std::unique_lock lock(completion->mutex);
    completion->done.wait(lock, [&] { return completion->finished; });
    if (completion->failure) std::rethrow_exception(completion->failure);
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
        }
        job();  // never throws: Post and Call catch inside the job
        ran = true;
    }
    return ran;
}

void SetUIThreadExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard lock(Queue().mutex);
    Queue().exceptionHandler = std::move(handler);
}

bool PumpUIThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    GMainContext* context = g_main_context_default();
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
        ServePendingCalls();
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
    sourceId_ = g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return sourceId_ != 0;
}

void UiTimer::Stop() {
    if (sourceId_ == 0) return;
    if (GSource* source = g_main_context_find_source_by_id(g_main_context_default(), sourceId_))
        g_source_destroy(source);
    sourceId_ = 0;
}

namespace ui_thread_testing {
void SetTimerCreationFails(bool fails) { timerCreationFails.store(fails); }
}  // namespace ui_thread_testing
