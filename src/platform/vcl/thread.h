#pragma once
// Thread objects: a body run on a thread of its own, with a paused state, a terminate flag,
// free-on-terminate, a priority and the hand-over of calls to the UI thread.
//
// A thread is always created paused: its body starts at the first Start() or Resume(), so the
// body never runs before the derived object is complete. Pausing only marks the thread paused;
// the body decides where it holds (HoldWhilePaused), so a pause never blocks the caller and
// never interrupts the body in the middle of its work.
//
// The flags live in a state block shared by the object, its running body and any TThreadHandle.
// A handle stays safe to use after a free-on-terminate thread has deleted itself: it then only
// reports the thread finished, and asking it to pause, resume or terminate does nothing.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "platform/base/object.h"

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The platform's priority value of each level: -15, -2, -1, 0, 1, 2 and 15. A thread gets the
// niceness of the negated value; raising it needs privileges and then silently stays as it was.
int ThreadPriorityValue(TThreadPriority priority);

class TThread;
struct TThreadState;

// A shared reference to a thread's flags, valid whether or not the thread object still exists.
class TThreadHandle {
public:
    TThreadHandle() = default;  // refers to no thread
    explicit operator bool() const { return state_ != nullptr; }

    void Resume() const;
    void Pause() const;
    void Terminate() const;
    bool Paused() const;
    bool Terminated() const;
    bool Started() const;   // the body has been started
    bool Finished() const;  // the body has ended (its object may be gone)
    void SetPriority(TThreadPriority priority) const;
    TThreadPriority Priority() const;
    std::exception_ptr FatalException() const;  // what ended the body, if it threw
    bool IsCurrentThread() const;               // the caller is this thread's body
    // Waits until the body has ended or timeout has passed; the UI thread serves hand-overs
    // meanwhile. Returns true when no body is running: it has ended, or was never started.
    bool WaitForFinish(std::chrono::milliseconds timeout) const;

private:
    friend class TThread;
    explicit TThreadHandle(std::shared_ptr<TThreadState> state) : state_(std::move(state)) {}
    std::shared_ptr<TThreadState> state_;
};

class TThread : public TObject {
public:
    ANIMPAD_CLASS_NAME(TThread)

    TThread();
    // A running thread that is not free-on-terminate is terminated, resumed and waited for
    // here; a derived class whose body uses the derived members must Terminate() and WaitFor()
    // in its own destructor, since they are gone by now. Never delete a thread object from its
    // own body unless it is free-on-terminate.
    ~TThread() override;

    // Starts the body on first use, and lifts a pause. Fails with EOutOfResources when the
    // system cannot create a thread.
    void Start() { Resume(); }
    void Resume();
    void Pause();
    bool Paused() const;
    void Terminate();
    bool Terminated() const;
    bool Finished() const;

    // With it set, the object deletes itself when its body ends: its owner must not touch it
    // afterwards (keep a Handle() instead).
    bool FreeOnTerminate() const;
    void SetFreeOnTerminate(bool value);

    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority priority);

    std::exception_ptr FatalException() const;
    TThreadHandle Handle() const { return TThreadHandle(state_); }

    // Waits until the body has ended (serving hand-overs when called on the UI thread);
    // returns at once when it was never started.
    void WaitFor();

protected:
    // The thread body. A failure escaping it ends the thread and is kept as FatalException().
    virtual void Execute() = 0;

    // Runs method on the UI thread and waits for it; its failure is raised again here.
    static void Synchronize(std::function<void()> method);

    // Holds while the thread is paused and not terminated; returns !Terminated().
    bool HoldWhilePaused();
    // Sleeps for duration or until the thread is terminated; returns !Terminated(). Pausing
    // and resuming do not cut the sleep short.
    bool SleepUnlessTerminated(std::chrono::milliseconds duration);

private:
    friend struct TThreadState;  // its body runner calls Execute()

    std::shared_ptr<TThreadState> state_;
};
