#include "platform/vcl/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/exceptions.h"
#include "platform/vcl/ui_thread.h"

// Everything the object, its running body and its handles share. The flags are atomics so that
// they can be read without waiting; every change is still made under the mutex, so that a
// waiter on `changed` never misses it.
struct TThreadState {
    std::mutex mutex;
    std::condition_variable changed;  // paused, terminated or finished changed
    std::atomic<bool> paused{true};
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> freeOnTerminate{false};
    std::atomic<TThreadPriority> priority{tpNormal};
    std::atomic<std::thread::id> threadId{};
    bool started = false;       // under mutex
    pid_t tid = 0;              // under mutex: the kernel's id while the body runs
    TThread* object = nullptr;  // under mutex: the thread object while it exists
    std::exception_ptr fatal;   // under mutex

    static void Run(std::shared_ptr<TThreadState> state);
    static void Resume(const std::shared_ptr<TThreadState>& state);
    static void Terminate(TThreadState& state);
    static bool WaitForFinish(TThreadState& state, std::chrono::milliseconds timeout);
    void ApplyPriority();  // under mutex
};

namespace {

// Changes the shared state under the lock and wakes every waiter.
template <typename Change>
void ChangeState(TThreadState& state, Change change) {
    {
        std::lock_guard lock(state.mutex);
        change();
    }
    state.changed.notify_all();
}

}  // namespace

int ThreadPriorityValue(TThreadPriority priority) {
    static constexpr int kValues[] = {-15, -2, -1, 0, 1, 2, 15};
    return kValues[std::clamp(static_cast<int>(priority), 0, 6)];
}

void TThreadState::ApplyPriority() {
    if (tid == 0) return;
    // Without the privilege to raise it the niceness stays as it was, as the interface allows.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -ThreadPriorityValue(priority.load()));
}

void TThreadState::Run(std::shared_ptr<TThreadState> state) {
    TThread* object;
    {
        std::lock_guard lock(state->mutex);
        object = state->object;
        state->tid = gettid();
        state->threadId.store(std::this_thread::get_id());
        // A new thread inherits the creator's niceness, which is what tpNormal means.
        if (state->priority.load() != tpNormal) state->ApplyPriority();
    }
    std::exception_ptr fatal;
    if (object != nullptr) {
        try {
            object->Execute();
        } catch (...) {
            fatal = std::current_exception();
        }
    }
    {
        std::lock_guard lock(state->mutex);
        state->fatal = fatal;
    }
    // The destructor sees that it runs on this thread and does not wait for it.
    if (object != nullptr && state->freeOnTerminate.load()) delete object;
    ChangeState(*state, [&] {
        state->finished.store(true);
        state->tid = 0;
    });
}

void TThreadState::Resume(const std::shared_ptr<TThreadState>& state) {
    {
        std::lock_guard lock(state->mutex);
        state->paused.store(false);
        if (!state->started && state->object != nullptr) {
            try {
                std::thread(&TThreadState::Run, state).detach();
            } catch (const std::system_error& e) {
                state->paused.store(true);
                throw EOutOfResources(FormatMessage("Thread creation error: %s", e.what()));
            }
            state->started = true;
        }
    }
    state->changed.notify_all();
}

void TThreadState::Terminate(TThreadState& state) {
    ChangeState(state, [&] { state.terminated.store(true); });
}

bool TThreadState::WaitForFinish(TThreadState& state, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(state.mutex);
    if (!state.started) return true;
    const auto isFinished = [&] { return state.finished.load(); };
    if (!IsUIThread()) return state.changed.wait_until(lock, deadline, isFinished);
    // The body may be waiting for the UI thread in a hand-over: keep serving while waiting.
    while (!isFinished()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        state.changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(1)),
                                 isFinished);
        lock.unlock();
        ServePendingCalls();
        lock.lock();
    }
    return true;
}

// ---- TThreadHandle

void TThreadHandle::Resume() const {
    if (state_) TThreadState::Resume(state_);
}

void TThreadHandle::Pause() const {
    if (state_) ChangeState(*state_, [&] { state_->paused.store(true); });
}

void TThreadHandle::Terminate() const {
    if (state_) TThreadState::Terminate(*state_);
}

bool TThreadHandle::Paused() const { return state_ && state_->paused.load(); }
bool TThreadHandle::Terminated() const { return state_ && state_->terminated.load(); }
bool TThreadHandle::Finished() const { return state_ && state_->finished.load(); }

bool TThreadHandle::Started() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

void TThreadHandle::SetPriority(TThreadPriority priority) const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->priority.store(priority);
    state_->ApplyPriority();
}

TThreadPriority TThreadHandle::Priority() const {
    return state_ ? state_->priority.load() : tpNormal;
}

std::exception_ptr TThreadHandle::FatalException() const {
    if (!state_) return nullptr;
    std::lock_guard lock(state_->mutex);
    return state_->fatal;
}

bool TThreadHandle::IsCurrentThread() const {
    return state_ && state_->threadId.load() == std::this_thread::get_id();
}

bool TThreadHandle::WaitForFinish(std::chrono::milliseconds timeout) const {
    return state_ && TThreadState::WaitForFinish(*state_, timeout);
}

// ---- TThread

TThread::TThread() : state_(std::make_shared<TThreadState>()) { state_->object = this; }

TThread::~TThread() {
    const bool onOwnThread = Handle().IsCurrentThread();
    ChangeState(*state_, [&] {
        state_->object = nullptr;  // a body not yet started never will be
        state_->terminated.store(true);
        state_->paused.store(false);
    });
    if (!onOwnThread) WaitFor();
}

void TThread::Resume() { TThreadState::Resume(state_); }
void TThread::Pause() { Handle().Pause(); }
bool TThread::Paused() const { return state_->paused.load(); }
void TThread::Terminate() { TThreadState::Terminate(*state_); }
bool TThread::Terminated() const { return state_->terminated.load(); }
bool TThread::Finished() const { return state_->finished.load(); }
bool TThread::FreeOnTerminate() const { return state_->freeOnTerminate.load(); }
void TThread::SetFreeOnTerminate(bool value) { state_->freeOnTerminate.store(value); }
TThreadPriority TThread::Priority() const { return state_->priority.load(); }
void TThread::SetPriority(TThreadPriority priority) { Handle().SetPriority(priority); }
std::exception_ptr TThread::FatalException() const { return Handle().FatalException(); }

void TThread::WaitFor() {
    while (!TThreadState::WaitForFinish(*state_, std::chrono::hours(1))) {
    }
}

void TThread::Synchronize(std::function<void()> method) { Call(std::move(method)); }

bool TThread::HoldWhilePaused() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->paused.load() || state_->terminated.load(); });
    return !state_->terminated.load();
}

bool TThread::SleepUnlessTerminated(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_until(lock, deadline, [&] { return state_->terminated.load(); });
    return !state_->terminated.load();
}
