// An animation that fails as it plays, painted from its timer's thread: each failure is shown
// in an error box, one at a time, and the timer goes on only once the box is closed.
// Closing the window while a box is open ends the program cleanly.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "e2e/x_windows.h"
#include "platform/gtk/xvfb_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kWindowTitle = "Failing animation";
constexpr const char* kBoxTitle = "Failing animation host";

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class TickFailureBoxTest : public testing::Test {
protected:
    void SetUp() override {
        program_ = fork();
        if (program_ == 0) {
            setenv("DISPLAY", server_.Display().c_str(), 1);
            setenv("GDK_BACKEND", "x11", 1);
            setenv("GTK_A11Y", "none", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            unsetenv("WAYLAND_DISPLAY");
            execl(ANIMPAD_BIN_DIR "/failing_animation", "failing_animation", nullptr);
            _exit(127);
        }
        ASSERT_GT(program_, 0);
        ASSERT_TRUE(WaitFor([&] { return !windows_.Named(kWindowTitle).empty() || Ended(); }))
            << "the window did not appear";
        ASSERT_FALSE(Ended()) << "the program ended before its window appeared";
    }

    // Ended as a session ends it, a box open or not: the program closes its window and ends
    // cleanly, and the sanitizer builds check it for leaks on the way out.
    void TearDown() override {
        if (program_ > 0 && !Ended()) {
            kill(program_, SIGTERM);
            if (!WaitFor([&] { return Ended(); }, 60s)) {
                kill(program_, SIGKILL);
                waitpid(program_, nullptr, 0);
                ADD_FAILURE() << "the program did not end on SIGTERM";
                return;
            }
            EXPECT_EQ(exitCode_, 0) << "the program did not end cleanly on SIGTERM";
        }
    }

    bool Ended() {
        if (exited_) return true;
        int status = 0;
        if (waitpid(program_, &status, WNOHANG) != program_) return false;
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    std::vector<unsigned long> Boxes() { return windows_.Named(kBoxTitle); }

    test_display::PrivateXvfb server_;
    e2e::XWindows windows_{server_.Display()};
    pid_t program_ = 0;
    bool exited_ = false;
    int exitCode_ = -1;
};

TEST_F(TickFailureBoxTest, OneBoxAtATimeAndTheNextFailureShowsTheNextBoxOnceItIsClosed) {
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); })) << "no failure was shown";
    const unsigned long first = Boxes().front();
    // Every second tick fails, 70 ms apart: a timer that went on would post several more boxes
    // in this while.
    const auto watchUntil = Clock::now() + 2s;
    while (Clock::now() < watchUntil) {
        ASSERT_EQ(Boxes().size(), 1u) << "a second box opened while the first was still open";
        std::this_thread::sleep_for(50ms);
    }

    windows_.RequestClose(first);
    ASSERT_TRUE(WaitFor([&] {
        const auto boxes = Boxes();
        return !boxes.empty() && boxes.front() != first;
    })) << "closing the box did not let the next failure show";
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_FALSE(Ended());
}

TEST_F(TickFailureBoxTest, ClosingTheWindowWhileABoxIsOpenEndsTheProgramCleanly) {
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); })) << "no failure was shown";
    const auto window = windows_.Named(kWindowTitle);
    ASSERT_EQ(window.size(), 1u);
    windows_.RequestClose(window.front());
    ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the program did not end";
    EXPECT_EQ(exitCode_, 0);
}

}  // namespace
