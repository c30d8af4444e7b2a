#include "platform/vcl/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/exceptions.h"
#include "platform/vcl/ui_thread.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class ThreadTest : public testing::Test {
protected:
    void SetUp() override { MarkUIThread(); }
};

// A body that counts loop turns, holding while paused, until terminated.
class TurnCounter : public TThread {
public:
    explicit TurnCounter(std::shared_ptr<std::atomic<int>> turns) : turns_(std::move(turns)) {}

protected:
    void Execute() override {
        while (HoldWhilePaused()) {
            ++*turns_;
            SleepUnlessTerminated(1ms);
        }
    }

private:
    std::shared_ptr<std::atomic<int>> turns_;
};

// Runs a given body; the body gets the thread so it can use the protected services.
class BodyThread : public TThread {
public:
    using Body = std::function<void(BodyThread&)>;
    explicit BodyThread(Body body) : body_(std::move(body)) {}
    ~BodyThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::HoldWhilePaused;
    using TThread::SleepUnlessTerminated;
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    Body body_;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return PumpUIThreadUntil(done, timeout);
}

TEST_F(ThreadTest, CreatedPausedAndRunsOnlyOnceStarted) {
    auto turns = std::make_shared<std::atomic<int>>(0);
    TurnCounter thread(turns);
    EXPECT_TRUE(thread.Paused());
    EXPECT_FALSE(thread.Handle().Started());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(*turns, 0);

    thread.Start();
    EXPECT_FALSE(thread.Paused());
    EXPECT_TRUE(WaitUntil([&] { return *turns > 0; }));
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.FatalException(), nullptr);
}

TEST_F(ThreadTest, PauseOnlyMarksAndTheBodyHoldsAtItsNextTurn) {
    auto turns = std::make_shared<std::atomic<int>>(0);
    TurnCounter thread(turns);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return *turns > 2; }));

    const auto before = Clock::now();
    thread.Pause();  // returns without waiting for the body
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_TRUE(thread.Paused());
    // A turn past its hold may still count once; after that the body holds, however long one
    // looks (each turn takes about a millisecond, so 50 ms would show dozens).
    const int atPause = *turns;
    std::this_thread::sleep_for(50ms);
    const int held = *turns;
    EXPECT_LE(held, atPause + 1);

    thread.Resume();
    EXPECT_TRUE(WaitUntil([&] { return *turns > held; }));
}

TEST_F(ThreadTest, TerminateCutsASleepShortButPauseAndResumeDoNot) {
    std::atomic<bool> sleeping{false};
    std::atomic<bool> slept{false};
    Clock::duration shortSleep{};
    BodyThread thread([&](BodyThread& self) {
        auto start = Clock::now();
        sleeping = true;
        self.SleepUnlessTerminated(150ms);
        shortSleep = Clock::now() - start;
        slept = true;
        self.SleepUnlessTerminated(1h);
    });
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return sleeping.load(); }));
    thread.Pause();
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return slept.load(); }));
    EXPECT_GE(shortSleep, 150ms);

    const auto terminatedAt = Clock::now();
    thread.Terminate();
    EXPECT_TRUE(thread.Handle().WaitForFinish(10s));
    EXPECT_LT(Clock::now() - terminatedAt, 10s);
}

TEST_F(ThreadTest, FreeOnTerminateDeletesTheObjectAndLeavesTheHandleUsable) {
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    class SelfFreeing : public TThread {
    public:
        explicit SelfFreeing(std::shared_ptr<std::atomic<bool>> deleted)
            : deleted_(std::move(deleted)) {
            SetFreeOnTerminate(true);
        }
        ~SelfFreeing() override { *deleted_ = true; }

    protected:
        void Execute() override { HoldWhilePaused(); }

    private:
        std::shared_ptr<std::atomic<bool>> deleted_;
    };

    TThreadHandle handle = (new SelfFreeing(deleted))->Handle();
    handle.Resume();
    ASSERT_TRUE(handle.WaitForFinish(5s));
    EXPECT_TRUE(handle.Finished());
    EXPECT_TRUE(*deleted);
    // The object is gone; the handle only reports and ignores requests (run under ASan).
    handle.Pause();
    handle.Resume();
    handle.Terminate();
    handle.SetPriority(tpLowest);
    EXPECT_TRUE(handle.Finished());
}

TEST_F(ThreadTest, AFailureEscapingTheBodyIsKeptAsTheFatalException) {
    BodyThread thread([](BodyThread&) { throw EReadError("Stream read error"); });
    thread.Start();
    thread.WaitFor();
    ASSERT_NE(thread.FatalException(), nullptr);
    try {
        std::rethrow_exception(thread.FatalException());
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST_F(ThreadTest, DestroyingEndsARunningThreadAndANeverStartedOneNeverRuns) {
    std::atomic<int> runs{0};
    TThreadHandle running;
    TThreadHandle neverStarted;
    {
        BodyThread a([&](BodyThread& self) {
            ++runs;
            while (self.HoldWhilePaused()) self.SleepUnlessTerminated(1h);
        });
        BodyThread b([&](BodyThread&) { ++runs; });
        running = a.Handle();
        neverStarted = b.Handle();
        a.Start();
        ASSERT_TRUE(WaitUntil([&] { return runs == 1; }));
    }
    EXPECT_TRUE(running.Finished());
    EXPECT_FALSE(neverStarted.Started());
    neverStarted.Resume();  // its object is gone: nothing may start
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(neverStarted.Started());
}

TEST_F(ThreadTest, SynchronizeRunsOnTheUIThreadAndRaisesItsFailure) {
    const auto uiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::string caught;
    BodyThread thread([&](BodyThread& self) {
        self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            self.Synchronize([] { throw EAbort("aborted"); });
        } catch (const EAbort& e) {
            caught = e.Message();
        }
    });
    thread.Start();
    thread.WaitFor();  // serves the hand-overs while it waits
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_EQ(caught, "aborted");
}

TEST_F(ThreadTest, LoweringThePriorityRaisesTheThreadsNiceness) {
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    std::atomic<int> niceAtStart{-100};
    std::atomic<int> niceLater{-100};
    std::atomic<bool> changed{false};
    BodyThread thread([&](BodyThread& self) {
        niceAtStart = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        while (!changed && self.SleepUnlessTerminated(1ms)) {
        }
        niceLater = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    thread.SetPriority(tpLower);  // applied when the body starts
    EXPECT_EQ(thread.Priority(), tpLower);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return niceAtStart != -100; }));
    thread.SetPriority(tpIdle);  // applied to the running thread
    changed = true;
    thread.WaitFor();
    // The levels are absolute nicenesses; one below the suite's own would be a raise, which
    // takes a privilege, and without it the thread keeps the niceness it inherited.
    const auto expected = [&](int niceness) {
        return geteuid() == 0 ? niceness : std::max(base, niceness);
    };
    EXPECT_EQ(niceAtStart, expected(1)) << "tpLower is niceness 1";
    EXPECT_EQ(niceLater, expected(15)) << "tpIdle is niceness 15";
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);  // the process itself is untouched
}

}  // namespace
