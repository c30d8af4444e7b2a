#include "platform/vcl/ui_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/recursive_lock.h"

using namespace std::chrono_literals;

namespace {

class UIThreadTest : public testing::Test {
protected:
    void SetUp() override { MarkUIThread(); }
};

// Turns a deadlock into a failed run instead of a hung one.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "watchdog: deadlock, no progress within the limit\n");
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

TEST_F(UIThreadTest, PostFromWorkersRunsOnTheUIThreadInOrder) {
    const auto uiThread = std::this_thread::get_id();
    std::vector<int> order;  // touched on the UI thread only
    std::atomic<bool> workerServed{true};
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            Post([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), uiThread);
                order.push_back(i);
            });
        workerServed = ServePendingCalls();  // only the UI thread serves
    });
    worker.join();
    EXPECT_FALSE(workerServed);
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(PumpUIThreadUntil([&] { return order.size() == 5; }, 5s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(UIThreadTest, PlainGLibIterationServesHandOvers) {
    // A running GTK loop only iterates the default context; it must serve hand-overs too.
    Watchdog watchdog(20s);
    bool ran = false;
    std::thread worker([&] { Call([&] { ran = true; }); });
    while (!ran) g_main_context_iteration(nullptr, TRUE);
    worker.join();
}

TEST_F(UIThreadTest, CallFromWorkerWaitsForTheUIThread) {
    const auto uiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    int seenAfterCall = 0;
    int value = 0;
    std::thread worker([&] {
        Call([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        seenAfterCall = value;
        returned = true;
    });
    ASSERT_TRUE(PumpUIThreadUntil([&] { return returned.load(); }, 5s));
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_EQ(seenAfterCall, 42);
}

TEST_F(UIThreadTest, CallRaisesTheUISideFailureInTheCaller) {
    std::atomic<bool> returned{false};
    std::string caught;
    std::thread worker([&] {
        try {
            Call([] { throw EReadError("Stream read error"); });
        } catch (const EReadError& e) {
            caught = e.Message();
        }
        returned = true;
    });
    ASSERT_TRUE(PumpUIThreadUntil([&] { return returned.load(); }, 5s));
    worker.join();
    EXPECT_EQ(caught, "Stream read error");
}

TEST_F(UIThreadTest, CallOnTheUIThreadRunsAtOnce) {
    bool ran = false;
    Call([&] { ran = true; });  // nothing is pumped
    EXPECT_TRUE(ran);
    EXPECT_THROW(Call([] { throw EAbort("stop"); }), EAbort);
}

TEST_F(UIThreadTest, UIThreadWaitingForALockServesTheWorkerThatHoldsIt) {
    Watchdog watchdog(20s);
    TRecursiveLock lock;
    std::atomic<bool> holding{false};
    bool servedWhileWaiting = false;
    std::thread worker([&] {
        TLockGuard guard(lock);
        holding = true;
        // Blocks until the UI thread runs the job, and keeps the lock meanwhile.
        Call([&] { servedWhileWaiting = true; });
    });
    while (!holding) std::this_thread::sleep_for(1ms);
    {
        TLockGuard guard(lock);  // would deadlock if the wait did not serve the worker's call
        EXPECT_TRUE(servedWhileWaiting);
    }
    worker.join();
}

// For the scope of a test, the installed handler keeps the message of every failure it gets.
class ReportedFailures {
public:
    ReportedFailures()
        : previous_(SetUIThreadExceptionHandler([this](std::exception_ptr failure) {
              try {
                  std::rethrow_exception(failure);
              } catch (const Exception& e) {
                  messages.push_back(e.Message());
              }
          })) {}
    ~ReportedFailures() { SetUIThreadExceptionHandler(std::move(previous_)); }

    std::vector<std::string> messages;

private:
    TUIThreadExceptionHandler previous_;
};

TEST_F(UIThreadTest, FailureOfAPostedJobGoesToTheInstalledHandler) {
    ReportedFailures reported;
    Post([] { throw EOutOfResources("Not enough timers available"); });
    bool after = false;
    Post([&] { after = true; });
    EXPECT_TRUE(PumpUIThreadUntil([&] { return after; }, 5s));
    EXPECT_EQ(reported.messages, std::vector<std::string>{"Not enough timers available"});
}

TEST_F(UIThreadTest, AJobThatPostsAgainDoesNotKeepOneServeGoing) {
    int runs = 0;
    std::function<void()> repost = [&] {
        if (++runs < 3) Post(repost);
    };
    Post(repost);
    EXPECT_TRUE(ServePendingCalls());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(PumpUIThreadUntil([&] { return runs == 3; }, 5s));
}

TEST_F(UIThreadTest, UiTimerTicksOnTheUIThreadUntilStopped) {
    const auto uiThread = std::this_thread::get_id();
    int ticks = 0;
    UiTimer timer;
    ASSERT_TRUE(timer.Start(5, [&] {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        ++ticks;
    }));
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(PumpUIThreadUntil([&] { return ticks >= 3; }, 5s));
    timer.Stop();
    EXPECT_FALSE(timer.Running());
    const int stoppedAt = ticks;
    PumpUIThreadUntil([] { return false; }, 50ms);
    EXPECT_EQ(ticks, stoppedAt);
}

TEST_F(UIThreadTest, UiTimerCanStopAndRestartItselfFromItsTick) {
    UiTimer timer;
    int firstTicks = 0;
    int secondTicks = 0;
    ASSERT_TRUE(timer.Start(2, [&] {
        ++firstTicks;
        // What a rebuild from inside a tick does: the old callback is dropped while it runs.
        ASSERT_TRUE(timer.Start(2, [&] {
            ++secondTicks;
            timer.Stop();
        }));
    }));
    ASSERT_TRUE(PumpUIThreadUntil([&] { return secondTicks == 1; }, 5s));
    PumpUIThreadUntil([] { return false; }, 30ms);
    EXPECT_EQ(firstTicks, 1);
    EXPECT_EQ(secondTicks, 1);
    EXPECT_FALSE(timer.Running());
}

TEST_F(UIThreadTest, DestroyedUiTimerNeverTicks) {
    int ticks = 0;
    {
        UiTimer timer;
        ASSERT_TRUE(timer.Start(1, [&] { ++ticks; }));
    }
    PumpUIThreadUntil([] { return false; }, 30ms);
    EXPECT_EQ(ticks, 0);
}

TEST_F(UIThreadTest, UiIdleTaskRunsOnceForEveryRequestBeforeItRan) {
    const auto uiThread = std::this_thread::get_id();
    std::atomic<int> runs{0};
    UiIdleTask task([&] {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        ++runs;
    });
    task.Schedule();
    std::thread([&] { task.Schedule(); }).join();  // from a worker: the same pending run
    ASSERT_TRUE(PumpUIThreadUntil([&] { return runs == 1; }, 5s));
    PumpUIThreadUntil([] { return false; }, 30ms);
    EXPECT_EQ(runs, 1);

    task.Schedule();  // once it ran, a new request makes a new run
    ASSERT_TRUE(PumpUIThreadUntil([&] { return runs == 2; }, 5s));

    task.Schedule();
    task.Cancel();
    PumpUIThreadUntil([] { return false; }, 30ms);
    EXPECT_EQ(runs, 2);
}

TEST_F(UIThreadTest, DestroyedUiIdleTaskNeverRunsAndAFailureGoesToTheHandler) {
    int runs = 0;
    {
        UiIdleTask task([&] { ++runs; });
        task.Schedule();
    }
    PumpUIThreadUntil([] { return false; }, 30ms);
    EXPECT_EQ(runs, 0);

    ReportedFailures reported;
    UiIdleTask failing([] { throw EReadError("Stream read error"); });
    failing.Schedule();
    PumpUIThreadUntil([&] { return !reported.messages.empty(); }, 5s);
    EXPECT_EQ(reported.messages, std::vector<std::string>{"Stream read error"});
}

}  // namespace
