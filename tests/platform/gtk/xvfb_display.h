#pragma once
// A display for tests that need a real window system: a private Xvfb server (no window manager)
// that lives as long as the test program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test_display {

class PrivateXvfb {
public:
    PrivateXvfb() {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // The server writes the display number it chose to descriptor 3 once it is ready. It
        // keeps none of the test's output open and ends with the test, even one that crashed.
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (pipeEnds[1] == 3) {
                fcntl(3, F_SETFD, 0);
            } else {
                dup2(pipeEnds[1], 3);
            }
            const int nowhere = open("/dev/null", O_RDWR);
            dup2(nowhere, 0);
            dup2(nowhere, 1);
            dup2(nowhere, 2);
            // -noreset: a server that regenerates when its last client leaves refuses the next
            // one for a moment (a test's xdotool calls come and go before the program connects).
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        const bool spawned = pid_ > 0;
        close(pipeEnds[1]);
        if (!spawned) {
            close(pipeEnds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        pollfd ready{pipeEnds[0], POLLIN, 0};
        char c;
        while (poll(&ready, 1, 30'000) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipeEnds[0]);
        if (number.empty()) {
            Stop();
            throw std::runtime_error("Xvfb did not report its display");
        }
        display_ = ":" + number;
    }
    ~PrivateXvfb() { Stop(); }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    const std::string& Display() const { return display_; }

private:
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
    std::string display_;
};

// Points DISPLAY at a private server even when it names one: tests running at the same time on
// one server (ctest -j, or a desktop's clipboard manager) would take the clipboard and the
// selections from each other.
inline void UsePrivateDisplay() {
    static PrivateXvfb server;
    setenv("DISPLAY", server.Display().c_str(), 1);
}

}  // namespace test_display
