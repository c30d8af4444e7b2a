/*
 * Exercises a timer that ticks either from a worker thread or from a window timer, and compares
 * when, where and how often its handler ran. The test's own thread acts as the UI thread, and work
 * handed to it runs while it pumps, so tests wait by pumping instead of plain sleeping. Handlers
 * leave their traces in a tick log or in atomics, which the test reads afterwards. Whatever a
 * handler captures is declared ahead of the timer, so it is destroyed after it. Waits are checked
 * mostly by lower bounds, because a busy machine can delay a tick but not bring it forward.
 */
#include "anim/interval_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/ui_thread.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace interval_timer_test {

// Every tick a handler saw: when it began and on which thread. Safe from any thread.
class TickLog {
public:
    struct Tick {
        Clock::time_point at;
        std::thread::id thread;
        TObject* sender;
    };

    // The returned handler keeps a pointer to this log, so the log has to outlive the timer it is
    // given to. It records before sleeping: the logged time is the start of a tick, and tickTime
    // lengthens the distance to the next one.
    TNotifyEvent Handler(std::chrono::milliseconds tickTime = 0ms) {
        return [this, tickTime](TObject* sender) {
            Record(sender);
            if (tickTime > 0ms) std::this_thread::sleep_for(tickTime);
        };
    }
    void Record(TObject* sender) {
        // The clock is read with the lock held, so entries stand in time order even if two threads
        // record at once.
        std::lock_guard lock(mutex_);
        ticks_.push_back({Clock::now(), std::this_thread::get_id(), sender});
    }
    // Hands out a copy, so a test can index and iterate while the worker is still adding ticks.
    std::vector<Tick> Ticks() const {
        std::lock_guard lock(mutex_);
        return ticks_;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return ticks_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Tick> ticks_;
};

class IntervalTimerTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        // Application is shared by the tests, so a handler that one of them installs is put back
        // in TearDown and cannot receive failures from a later one.
        savedOnException_ = Application->OnException();
    }
    void TearDown() override { Application->SetOnException(savedOnException_); }

    // Waiting has to pump: with SyncEvent on, or in window mode, the ticks run on this very
    // thread, and a plain sleep would hold back what the test is waiting for.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        return PumpUIThreadUntil(done, limit);
    }
    static void PumpFor(std::chrono::milliseconds duration) {
        // The condition never holds, so the full duration passes while UI work is served.
        PumpUIThreadUntil([] { return false; }, duration);
    }
    // count is a total since the log was created, not a number of new ticks; a test that wants
    // three more passes the present count plus 3.
    static bool WaitForTicks(const TickLog& log, std::size_t count,
                             std::chrono::milliseconds limit = 5s) {
        return PumpUntil([&] { return log.Count() >= count; }, limit);
    }

    // Taken when the fixture is constructed, which gtest does on the thread that also runs the
    // test body.
    const std::thread::id uiThread_ = std::this_thread::get_id();
    TExceptionEvent savedOnException_;
};

TEST_F(IntervalTimerTest, StartsIdleWithItsDefaults) {
    TIntervalTimer timer(nullptr);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.SyncEvent());
    EXPECT_TRUE(timer.Threaded());
    EXPECT_EQ(timer.ThreadPriority(), tpNormal);
    // Enabled and a nonzero interval are not enough to run: with no handler assigned, the worker
    // is left unstarted.
    EXPECT_FALSE(timer.OnTimer());
    EXPECT_TRUE(timer.WorkerThread().Paused());
    EXPECT_FALSE(timer.WorkerThread().Started());
    EXPECT_FALSE(timer.TimerWindowExists());
}

TEST_F(IntervalTimerTest, TicksComeAFullWaitApartPlusTheTickTime) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(30);
    // Read before the handler is assigned, since the assignment starts the first wait; read
    // afterwards, the measured wait could come out below 30 ms.
    const auto started = Clock::now();
    timer.SetOnTimer(log.Handler(20ms));
    ASSERT_TRUE(WaitForTicks(log, 4));
    const auto ticks = log.Ticks();
    EXPECT_GE(ticks[0].at - started, 30ms);
    // 30 ms of waiting plus 20 ms inside the handler: the next wait begins when the tick ends, so
    // two starts lie at least 50 ms apart.
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].at - ticks[i - 1].at, 50ms);
    for (const auto& tick : ticks) {
        EXPECT_NE(tick.thread, uiThread_);
        EXPECT_EQ(tick.sender, &timer);
    }
}

TEST_F(IntervalTimerTest, SyncEventChoosesTheThreadFromTheNextTickOn) {
    TickLog log;
    std::atomic<bool> switchNow{false};
    // Zero means that the switch has not happened yet; the main thread polls for a nonzero value.
    std::atomic<std::size_t> switchedAt{0};
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(5);
    timer.SetOnTimer([&](TObject* sender) {
        log.Record(sender);
        // Switching during a tick on the worker leaves that tick where it is.
        if (switchNow.exchange(false)) {
            // The current tick is already logged, so the count is the index of the tick after it.
            // If the third tick switches, this stores 3: ticks 0 to 2 belong to the worker and
            // tick 3 is the first one expected on the UI thread.
            switchedAt = log.Count();
            timer.SetSyncEvent(true);
        }
    });
    ASSERT_TRUE(WaitForTicks(log, 2));
    switchNow = true;
    ASSERT_TRUE(PumpUntil([&] { return switchedAt > 0; }));
    ASSERT_TRUE(WaitForTicks(log, switchedAt + 3));
    timer.SetSyncEvent(false);
    const std::size_t backAt = log.Count();
    ASSERT_TRUE(WaitForTicks(log, backAt + 3));
    timer.SetEnabled(false);

    const auto ticks = log.Ticks();
    for (std::size_t i = 0; i < switchedAt; ++i) EXPECT_NE(ticks[i].thread, uiThread_) << i;
    for (std::size_t i = switchedAt; i < backAt; ++i) EXPECT_EQ(ticks[i].thread, uiThread_) << i;
    // A tick already handed over when we switched back still runs on the UI thread.
    for (std::size_t i = backAt + 1; i < ticks.size(); ++i)
        EXPECT_NE(ticks[i].thread, uiThread_) << i;
}

TEST_F(IntervalTimerTest, IntervalZeroStopsAllTicks) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    // With the handler set and the timer enabled, the zero interval alone keeps the worker from
    // starting; a nonzero interval further down is enough to set it going.
    timer.SetInterval(0);
    timer.SetOnTimer(log.Handler());
    PumpFor(50ms);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(timer.WorkerThread().Started());

    timer.SetInterval(5);
    EXPECT_TRUE(WaitForTicks(log, 2));
}

TEST_F(IntervalTimerTest, SettingTheSameValuesAgainDoesNotRebuild) {
    // In window mode a rebuild restarts the window timer, so a timer rebuilt more often than
    // its interval would never tick.
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetThreaded(false);
    timer.SetInterval(60);
    timer.SetOnTimer(log.Handler());
    // Passes of about 10 ms are well short of the 60 ms interval. Undisturbed, 600 ms has room for
    // about ten ticks; asking for two leaves slack for a loaded machine.
    const auto until = Clock::now() + 600ms;
    while (Clock::now() < until) {
        timer.SetInterval(60);
        timer.SetEnabled(true);
        timer.SetThreaded(false);
        timer.SetThreadPriority(tpNormal);
        timer.SetOnTimer(log.Handler());  // a replacement, not a change of assignment
        PumpFor(10ms);
    }
    EXPECT_GE(log.Count(), 2u);
}

TEST_F(IntervalTimerTest, ReplacingTheHandlerTakesTheNextTickAndClearingStops) {
    TickLog first;
    TickLog second;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(5);
    timer.SetOnTimer(first.Handler());
    ASSERT_TRUE(WaitForTicks(first, 1));
    timer.SetOnTimer(second.Handler());
    ASSERT_TRUE(WaitForTicks(second, 3));
    // This total is final: the ticks run one after another on a single worker, and the second
    // handler has already run, so no call of the first can still be under way.
    const std::size_t firstTotal = first.Count();

    timer.SetOnTimer(nullptr);
    EXPECT_TRUE(timer.WorkerThread().Paused());
    // Only a tick that took the handler before it was cleared may still count, once; a timer
    // still running would tick about ten times in the next 50 ms.
    const std::size_t stoppedAt = second.Count();
    PumpFor(50ms);
    EXPECT_LE(second.Count(), stoppedAt + 1);
    EXPECT_EQ(first.Count(), firstTotal);
}

TEST_F(IntervalTimerTest, PriorityIsOnlyStoredInWindowModeAndAppliedInThreadMode) {
    TIntervalTimer timer(nullptr);
    // An empty body will do, but some handler must be assigned, or the worker would stay paused in
    // thread mode as well.
    timer.SetOnTimer([](TObject*) {});
    timer.SetThreaded(false);
    timer.SetThreadPriority(tpLowest);
    EXPECT_EQ(timer.ThreadPriority(), tpLowest);
    // The timer reports the new priority while its paused worker keeps the old one; switching back
    // to thread mode is what passes it on.
    EXPECT_EQ(timer.WorkerThread().Priority(), tpNormal);
    EXPECT_TRUE(timer.WorkerThread().Paused());

    timer.SetThreaded(true);
    EXPECT_EQ(timer.WorkerThread().Priority(), tpLowest);
    EXPECT_FALSE(timer.WorkerThread().Paused());
    EXPECT_FALSE(timer.TimerWindowExists());
}

TEST_F(IntervalTimerTest, AHandlerOnTheWorkerChangesTheIntervalOfTheNextWaits) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(10);
    timer.SetOnTimer([&](TObject* sender) {
        log.Record(sender);
        // Runs before the next wait begins, so the second tick is already 60 ms after the first.
        // The 10 ms wait comes before the first tick and is not among the distances compared
        // below.
        timer.SetInterval(60);
    });
    ASSERT_TRUE(WaitForTicks(log, 4));
    timer.SetEnabled(false);
    const auto ticks = log.Ticks();
    EXPECT_EQ(timer.Interval(), 60u);
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].at - ticks[i - 1].at, 60ms);
}

TEST_F(IntervalTimerTest, ARebuildNeitherCutsShortNorRestartsARunningWait) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(400);
    const auto started = Clock::now();
    timer.SetOnTimer(log.Handler());
    PumpFor(100ms);
    timer.SetInterval(3000);  // pauses and resumes the worker at once
    // The running wait has about 300 ms left. Restarted with the new interval it would take 3000
    // ms, longer than the 2500 ms allowed here, so a tick in time shows that the old wait went on.
    ASSERT_TRUE(WaitForTicks(log, 1, 2500ms)) << "the running wait was restarted";
    // The opposite error, a wait ended early by the pause and resume, would show as a first tick
    // before 400 ms.
    EXPECT_GE(log.Ticks()[0].at - started, 400ms);
}

// Whatever happens to the timer while its worker waits, short of a pause that outlasts the wait,
// the wait ends when it was due and its tick comes then: not sooner, and not a whole wait after
// the disturbance. Each case runs on a timer of its own, all at once. The bounds are wide: a
// wait restarted at the first disturbance ticks at least 1.5 s after it, 0.6 s past the due
// time, and one cut short ticks before the due time, which no load makes earlier.
TEST_F(IntervalTimerTest, NothingDuringAWaitMovesItsTick) {
    constexpr auto kInterval = 1500ms;
    constexpr auto kFirst = 600ms;  // into the wait
    constexpr auto kThen = 800ms;   // still well before its end
    // One disturbance for each of the two moments; a case that needs just one fills the other with
    // a function that does nothing, so the loops can call both unconditionally.
    struct Case {
        const char* name;
        std::function<void(TIntervalTimer&)> first;
        std::function<void(TIntervalTimer&)> then;
    };
    const auto nothing = [](TIntervalTimer&) {};
    const Case cases[] = {
        {"rebuilt to a longer interval", [](TIntervalTimer& t) { t.SetInterval(6000); }, nothing},
        {"rebuilt to a shorter interval", [](TIntervalTimer& t) { t.SetInterval(50); }, nothing},
        {"rebuilt with the same interval", [](TIntervalTimer& t) { t.SetThreadPriority(tpLower); },
         nothing},
        {"paused, and resumed before the wait ends", [](TIntervalTimer& t) { t.SetEnabled(false); },
         [](TIntervalTimer& t) { t.SetEnabled(true); }},
    };
    constexpr std::size_t kCases = std::size(cases);
    // Declared before the timers and so destroyed after them: a late tick still finds its log.
    TickLog logs[kCases];
    std::unique_ptr<TIntervalTimer> timers[kCases];
    // One start time serves all the timers. It lies before the first wait begins, so a measured
    // wait can come out too long but not too short.
    const auto started = Clock::now();
    for (std::size_t i = 0; i < kCases; ++i) {
        timers[i] = std::make_unique<TIntervalTimer>(nullptr);
        timers[i]->SetSyncEvent(false);
        timers[i]->SetInterval(static_cast<uint32_t>(kInterval.count()));
        timers[i]->SetOnTimer(logs[i].Handler());
    }
    PumpUntil([&] { return Clock::now() - started >= kFirst; });
    for (std::size_t i = 0; i < kCases; ++i) cases[i].first(*timers[i]);
    PumpUntil([&] { return Clock::now() - started >= kThen; });
    for (std::size_t i = 0; i < kCases; ++i) cases[i].then(*timers[i]);

    // 600 + 1500 = 2100 ms after the start, the earliest tick of a wait restarted in full at the
    // first disturbance. A wait left alone is due at 1500 ms. Restarted with 6000 ms it has no
    // tick by then, and restarted with 50 ms it ticks near 650 ms, which the lower bound catches.
    const auto latest = started + kFirst + kInterval;
    PumpUntil([&] {
        return Clock::now() >= latest ||
               std::all_of(std::begin(logs), std::end(logs),
                           [](const TickLog& log) { return log.Count() > 0; });
    });
    for (std::size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].name);
        timers[i]->SetEnabled(false);
        const auto ticks = logs[i].Ticks();
        if (ticks.empty()) {
            ADD_FAILURE() << "no tick by then: the wait was restarted";
            // Skips the checks that read the first tick, which does not exist here, and still lets
            // the other cases be judged.
            continue;
        }
        EXPECT_GE(ticks[0].at - started, kInterval) << "the wait was cut short";
        EXPECT_LT(ticks[0].at, latest) << "the wait was restarted";
    }
}

TEST_F(IntervalTimerTest, AWaitEndingWhilePausedDoesNotFireAndResumingWaitsInFull) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(80);
    timer.SetOnTimer(log.Handler());
    PumpFor(20ms);
    timer.SetEnabled(false);
    PumpFor(150ms);  // the wait ends while the thread is paused
    EXPECT_EQ(log.Count(), 0u);
    const auto resumed = Clock::now();
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitForTicks(log, 1));
    // The interrupted wait counts for nothing: begun at 0 ms, paused at about 20 and due at 80, it
    // is followed by a resume near 170, so the tick may not come before about 250.
    EXPECT_GE(log.Ticks()[0].at - resumed, 80ms);
}

TEST_F(IntervalTimerTest, CallSynchronizedRunsOnTheUIThreadAndRaisesItsFailureInTheTick) {
    std::atomic<int> ticks{0};
    std::thread::id ranOn;
    std::string caught;
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(5);
    timer.SetOnTimer([&](TObject*) {
        // Further ticks may come before the timer is disabled. They leave here, so ranOn and
        // caught are written during the first tick alone.
        if (ticks > 0) return;
        timer.CallSynchronized([&] { ranOn = std::this_thread::get_id(); });
        try {
            // Thrown on the UI thread, the exception comes out of CallSynchronized on the worker
            // with its type and message intact, which lets the handler catch it as if the call had
            // been local.
            timer.CallSynchronized([] { throw EReadError("Stream read error"); });
        } catch (const EReadError& e) {
            caught = e.Message();
        }
        // Counted last: the main thread waits for this atomic before it reads ranOn and caught, so
        // both are complete by then without a lock.
        ++ticks;
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
    timer.SetEnabled(false);
    EXPECT_EQ(ranOn, uiThread_);
    EXPECT_EQ(caught, "Stream read error");
}

TEST_F(IntervalTimerTest, CallSynchronizedRunsOnTheCallerWhenNoWorkerLoopRuns) {
    TIntervalTimer timer(nullptr);  // the worker was never started
    std::thread::id ranOn;
    std::thread caller([&] {
        timer.CallSynchronized([&] { ranOn = std::this_thread::get_id(); });
        // The failure path is direct too: the exception reaches the calling thread without passing
        // through the UI thread.
        EXPECT_THROW(timer.CallSynchronized([] { throw EAbort("x"); }), EAbort);
    });
    // Taken before the join, because a joined std::thread no longer reports the id it had.
    const auto callerId = caller.get_id();
    caller.join();  // nothing pumps: a hand-over would never return
    EXPECT_EQ(ranOn, callerId);
}

TEST_F(IntervalTimerTest, AFailureOnTheUIThreadEndsTheWorkerForGood) {
    std::atomic<int> ticks{0};
    TIntervalTimer timer(nullptr);  // SyncEvent: ticks run on the UI thread
    timer.SetInterval(5);
    timer.SetOnTimer([&](TObject*) {
        ++ticks;
        throw EInvalidGraphicOperation("broken frame");
    });
    // The handle is kept apart from the timer so that the worker's end and its exception can still
    // be queried once the thread is gone.
    const TThreadHandle worker = timer.WorkerThread();
    ASSERT_TRUE(PumpUntil([&] { return worker.Finished(); }));
    EXPECT_EQ(ticks, 1);
    try {
        // Rethrowing is how the stored exception gets back its type; one of another type would
        // pass the catch below and fail the test.
        std::rethrow_exception(worker.FatalException());
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), "broken frame");
    }
    // Rebuilds and destruction must leave the ended (and freed) thread alone.
    timer.SetInterval(6);
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    PumpFor(50ms);
    EXPECT_EQ(ticks, 1);
}

TEST_F(IntervalTimerTest, FailuresOnTheWorkerAreReportedAndTheWorkerGoesOn) {
    std::vector<std::string> reports;  // UI thread only
    std::vector<std::string> senders;
    // Reports arrive on the UI thread, the same one that reads the vectors, so they need no lock.
    Application->SetOnException([&](TObject* sender, const Exception& e) {
        EXPECT_EQ(std::this_thread::get_id(), uiThread_);
        reports.push_back(e.Message());
        senders.push_back(sender->ClassName());
    });
    std::atomic<int> ticks{0};
    TIntervalTimer timer(nullptr);
    timer.SetSyncEvent(false);
    timer.SetInterval(5);
    timer.SetOnTimer([&](TObject*) {
        // Tick 1 aborts, which is not reported; tick 2 fails with an error that is; ticks 3 and 4
        // show that the worker outlived both.
        const int tick = ++ticks;
        if (tick == 1) throw EAbort("silent");
        if (tick == 2) throw EReadError("Stream read error");
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 4; }));
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.WorkerThread().Finished());
    EXPECT_EQ(reports, std::vector<std::string>{"Stream read error"});
    // In thread mode the reported sender is the worker's thread object, not the timer as in window
    // mode.
    EXPECT_EQ(senders, std::vector<std::string>{"TTimerThread"});
}

// Creates no windows and collects the text of error boxes instead of showing them. The list has no
// lock because boxes are requested on the UI thread, which the method checks.
class RecordingBackend : public TBackend {
public:
    std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm&) override { return nullptr; }
    void ShowErrorBox(const std::string& caption, const std::string& text) override {
        EXPECT_TRUE(IsUIThread());
        boxes.push_back(caption + "|" + text);
    }
    std::vector<std::string> boxes;
};

TEST_F(IntervalTimerTest, WithoutAnExceptionHandlerAWorkerFailureShowsTheErrorBox) {
    RecordingBackend backend;
    TBackend* const previous = Backend();
    SetBackend(&backend);
    std::atomic<int> ticks{0};
    {
        // The inner block destroys the timer while this backend is still installed, so a late
        // failure cannot reach the previous one.
        TIntervalTimer timer(nullptr);
        timer.SetSyncEvent(false);
        timer.SetInterval(5);
        timer.SetOnTimer([&](TObject*) {
            if (++ticks == 1) throw EOutOfResources("Not enough timers available");
        });
        // Both conditions matter: the box shows that the failure was reported, the second tick
        // that the worker went on after it.
        EXPECT_TRUE(PumpUntil([&] { return ticks >= 2 && !backend.boxes.empty(); }));
    }
    SetBackend(previous);
    ASSERT_EQ(backend.boxes.size(), 1u);
    // The box is titled with the application's title, and its text ends in a full stop that the
    // exception's message does not have.
    EXPECT_EQ(backend.boxes[0], Application->Title() + "|Not enough timers available.");
}

// An error box that stays open, keeping the UI loop running, for a while before it is closed,
// as a user would leave it open for a moment.
class ModalBackend : public TBackend {
public:
    explicit ModalBackend(const std::atomic<int>& ticks) : ticks_(ticks) {}
    std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm&) override { return nullptr; }
    void ShowErrorBox(const std::string&, const std::string&) override {
        ++open;
        // Pumping below can deliver another request while this box is open; the nested call would
        // then raise open to 2, and mostOpen keeps that peak.
        mostOpen = std::max(mostOpen, open);
        const int ticksBefore = ticks_.load();
        PumpUIThreadUntil([] { return false; }, 60ms);
        // Stores the ticks that began while the box was open, not a running total; a worker that
        // waits for the box leaves 0.
        ticksWhileOpen.push_back(ticks_.load() - ticksBefore);
        --open;
    }
    int open = 0;
    int mostOpen = 0;
    std::vector<int> ticksWhileOpen;  // per box, in the order they were closed

private:
    const std::atomic<int>& ticks_;
};

TEST_F(IntervalTimerTest, AWorkerThatFailsEveryTickWaitsUntilEachErrorBoxIsClosed) {
    std::atomic<int> ticks{0};
    ModalBackend backend(ticks);
    TBackend* const previous = Backend();
    SetBackend(&backend);
    {
        TIntervalTimer timer(nullptr);
        timer.SetSyncEvent(false);
        timer.SetInterval(5);
        timer.SetOnTimer([&](TObject*) {
            ++ticks;
            throw EInvalidGraphicOperation("broken frame");
        });
        // Each box stays open for twelve intervals; a worker that went on would fail (and ask
        // for another box) several times meanwhile.
        EXPECT_TRUE(PumpUntil([&] { return backend.ticksWhileOpen.size() >= 3; }));
        timer.SetEnabled(false);
    }
    SetBackend(previous);
    EXPECT_EQ(backend.mostOpen, 1);
    // More than three boxes may have been shown by the time the pump returns, so the expected list
    // of zeros takes its length from the actual one.
    EXPECT_EQ(backend.ticksWhileOpen, std::vector<int>(backend.ticksWhileOpen.size(), 0));
    EXPECT_GE(ticks.load(), 3);
}

TEST_F(IntervalTimerTest, DestroyingANeverStartedTimerTicksNever) {
    TickLog log;
    TThreadHandle worker;
    {
        TIntervalTimer timer(nullptr);
        timer.SetSyncEvent(false);
        timer.SetInterval(0);
        timer.SetOnTimer(log.Handler());
        // The handle outlives the timer, so the thread can be asked about after destruction.
        worker = timer.WorkerThread();
    }
    PumpFor(30ms);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(worker.Started());
}

TEST_F(IntervalTimerTest, DestroyingAPausedTimerEndsItsThreadWithoutATick) {
    TickLog log;
    TThreadHandle worker;
    {
        TIntervalTimer timer(nullptr);
        timer.SetSyncEvent(false);
        timer.SetInterval(5);
        timer.SetOnTimer(log.Handler());
        // Makes sure the thread has really started, so that destruction meets a paused thread and
        // not one that never ran.
        ASSERT_TRUE(WaitForTicks(log, 1));
        timer.SetEnabled(false);
        // Four intervals long, which gives the worker time to finish its last wait and come to
        // rest in the pause.
        PumpFor(20ms);
        worker = timer.WorkerThread();
    }
    const std::size_t ticks = log.Count();
    // A paused thread has to be woken to end; were it left asleep, this would run into the 5 s
    // limit.
    EXPECT_TRUE(worker.WaitForFinish(5s));
    EXPECT_EQ(log.Count(), ticks);
}

TEST_F(IntervalTimerTest, DestroyingARunningTimerWaitsForItsTickButNotForItsThread) {
    std::atomic<bool> inTick{false};
    std::atomic<int> finishedTicks{0};
    TThreadHandle worker;
    auto timer = std::make_unique<TIntervalTimer>(nullptr);
    timer->SetSyncEvent(false);
    timer->SetInterval(5);
    timer->SetOnTimer([&](TObject* sender) {
        inTick = true;
        // Keeps the tick going long enough for the main thread to notice inTick and begin the
        // destruction in the middle of it.
        std::this_thread::sleep_for(50ms);
        // The sender is still alive: destruction waits for this tick.
        EXPECT_STREQ(sender->ClassName(), "TIntervalTimer");
        ++finishedTicks;
    });
    worker = timer->WorkerThread();
    ASSERT_TRUE(PumpUntil([&] { return inTick.load(); }));
    timer.reset();
    // Read right after the destructor returns: at least 1 shows that it waited for the tick. The
    // thread itself may end later, which is why it is waited for separately below.
    const int afterDestruction = finishedTicks;
    EXPECT_GE(afterDestruction, 1);
    EXPECT_TRUE(worker.WaitForFinish(5s));
    EXPECT_EQ(finishedTicks, afterDestruction);
}

TEST_F(IntervalTimerTest, DestructionServesAHandOverOfTheTickItWaitsFor) {
    std::atomic<bool> inTick{false};
    std::atomic<bool> handedOver{false};
    auto timer = std::make_unique<TIntervalTimer>(nullptr);
    timer->SetSyncEvent(false);
    timer->SetInterval(5);
    timer->SetOnTimer([&](TObject*) {
        inTick = true;
        std::this_thread::sleep_for(20ms);  // let the UI thread enter the destructor
        // Blocks this tick until the UI thread has run the function, while the UI thread is itself
        // in the destructor waiting for the tick to end.
        Call([&] { handedOver = true; });
    });
    ASSERT_TRUE(PumpUntil([&] { return inTick.load(); }));
    timer.reset();  // would deadlock if the UI thread did not serve while it waits
    EXPECT_TRUE(handedOver);
}

TEST_F(IntervalTimerTest, WindowModeTicksOnTheUIThread) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetInterval(10);
    timer.SetThreaded(false);
    // The window comes with the mode, before any handler is assigned.
    EXPECT_TRUE(timer.TimerWindowExists());
    timer.SetOnTimer(log.Handler());
    EXPECT_TRUE(timer.WorkerThread().Paused());
    ASSERT_TRUE(WaitForTicks(log, 3));
    for (const auto& tick : log.Ticks()) {
        EXPECT_EQ(tick.thread, uiThread_);
        EXPECT_EQ(tick.sender, &timer);
    }

    // Back to thread mode: the window goes and the worker ticks.
    timer.SetSyncEvent(false);
    // SyncEvent was turned off just before; otherwise the worker's ticks would run on the UI
    // thread as well, and the last expectation could not tell the two modes apart.
    timer.SetThreaded(true);
    EXPECT_FALSE(timer.TimerWindowExists());
    const std::size_t switchedAt = log.Count();
    ASSERT_TRUE(WaitForTicks(log, switchedAt + 2));
    timer.SetEnabled(false);
    EXPECT_NE(log.Ticks().back().thread, uiThread_);
}

TEST_F(IntervalTimerTest, WindowModeFailuresGoToTheApplicationAndTheTimerKeepsTicking) {
    std::vector<TObject*> senders;
    Application->SetOnException(
        [&](TObject* sender, const Exception&) { senders.push_back(sender); });
    // A plain int is enough: in window mode the handler runs on the thread that also reads the
    // count.
    int ticks = 0;
    TIntervalTimer timer(nullptr);
    timer.SetThreaded(false);
    timer.SetInterval(5);
    timer.SetOnTimer([&](TObject*) {
        ++ticks;
        throw EConvertError("bad");
    });
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    // Every tick throws, so there is one report per tick; both counts are read between pumps, when
    // no tick is half done.
    EXPECT_EQ(senders.size(), static_cast<std::size_t>(ticks));
    EXPECT_EQ(senders[0], &timer);
}

TEST_F(IntervalTimerTest, WindowModeWithoutATimerFailsAndKeepsTheValue) {
    TickLog log;
    TIntervalTimer timer(nullptr);
    timer.SetInterval(5);
    timer.SetOnTimer(log.Handler());
    // A process-wide switch, so it is turned off again before the expectations and does not spill
    // over into later tests.
    ui_thread_testing::SetTimerCreationFails(true);
    try {
        timer.SetThreaded(false);
        ADD_FAILURE() << "no failure";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "Not enough timers available");
    }
    ui_thread_testing::SetTimerCreationFails(false);
    // The new mode stays in force although the setter threw: the window exists but has no running
    // timer, and the worker is paused, so no ticks come from either side.
    EXPECT_FALSE(timer.Threaded());
    EXPECT_TRUE(timer.TimerWindowExists());
    EXPECT_TRUE(timer.WorkerThread().Paused());
    PumpFor(30ms);
    EXPECT_EQ(log.Count(), 0u);
}

// Meant for the thread sanitizer: many short ticks on the worker while the UI thread rebuilds,
// switches SyncEvent and replaces the handler, then destroys the running timer.
TEST_F(IntervalTimerTest, StressRebuildsAndSwitchesWhileTicking) {
    std::atomic<long> totalTicks{0};
    for (int round = 0; round < 6; ++round) {
        // Declared before the timer, so the counter is still there for a tick that runs during
        // destruction.
        std::atomic<int> ticks{0};
        auto timer = std::make_unique<TIntervalTimer>(nullptr);
        // The handler uses this pointer instead of the unique_ptr, because reset() empties the
        // unique_ptr before it deletes the timer, and a tick may still be running at that moment.
        TIntervalTimer* raw = timer.get();
        auto handler = [&, raw](TObject* sender) {
            EXPECT_EQ(sender, raw);
            const int tick = ++ticks;
            if (tick % 50 == 0) raw->SetInterval(1 + tick % 2);  // a rebuild from the worker
            if (tick % 97 == 0) raw->CallSynchronized([] {});
        };
        timer->SetInterval(1);
        timer->SetSyncEvent(round % 2 == 0);
        timer->SetOnTimer(handler);
        // The step limit turns a timer that has stopped ticking into a failed expectation instead
        // of an endless loop.
        for (int step = 0; ticks < 400 && step < 4000; ++step) {
            // Five of every seven steps disturb the timer; the other two merely pump, so it also
            // gets to run undisturbed.
            switch (step % 7) {
            case 0:
                timer->SetSyncEvent(!timer->SyncEvent());
                break;
            case 1:
                timer->SetOnTimer(handler);
                break;
            case 2:
                timer->SetInterval(timer->Interval() == 1 ? 2 : 1);
                break;
            case 3:
                // This case is reached at steps 3, 10, 17 and so on, alternately odd and even, so
                // the priority changes each time: lower at 3, normal at 10.
                timer->SetThreadPriority(step % 2 ? tpLower : tpNormal);
                break;
            case 4:
                timer->SetEnabled(false);
                timer->SetEnabled(true);
                break;
            default:
                break;
            }
            PumpFor(1ms);
        }
        EXPECT_GE(ticks, 400) << "round " << round;
        timer.reset();  // while running
        // The destructor has waited for a running tick, so the count no longer changes.
        totalTicks += ticks;
    }
    // Six rounds of at least 400 ticks each.
    EXPECT_GE(totalTicks, 2400);
}

}  // namespace interval_timer_test
