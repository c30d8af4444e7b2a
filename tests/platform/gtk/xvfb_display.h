#pragma once
// A display for tests that need a real window system: the one in DISPLAY, or else a private
// Xvfb server (no window manager) that lives as long as the test program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

extern char** environ;

namespace test_display {

class PrivateXvfb {
public:
    PrivateXvfb() {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // The server writes the display number it chose to this descriptor once it is ready.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char program[] = "Xvfb";
        char displayFd[] = "-displayfd";
        char fd[] = "3";
        char screen[] = "-screen";
        char zero[] = "0";
        char geometry[] = "1280x1024x24";
        char noListen[] = "-nolisten";
        char tcp[] = "tcp";
        char* argv[] = {program, displayFd, fd, screen, zero, geometry, noListen, tcp, nullptr};
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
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

// Makes sure DISPLAY names a running X server, starting a private one when it is unset.
inline void EnsureDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return;
    static PrivateXvfb server;
    setenv("DISPLAY", server.Display().c_str(), 1);
}

}  // namespace test_display
