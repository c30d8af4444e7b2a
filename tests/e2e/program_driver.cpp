#include "e2e/program_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The test's environment with the given variables set (and the ones that would send the
// program elsewhere removed).
std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (overrides.count(name) != 0 || name == "WAYLAND_DISPLAY") continue;
        result.push_back(variable);
    }
    for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts command with the environment; its output goes to outputFd (or nowhere when -1).
pid_t Spawn(std::vector<std::string> command, std::vector<std::string> environment, int outputFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + command[0]);
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

uint32_t Screenshot::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const size_t at = (static_cast<size_t>(y) * width_ + x) * 3;
    return (uint32_t{rgb_[at]} << 16) | (uint32_t{rgb_[at + 1]} << 8) | rgb_[at + 2];
}

int Screenshot::CountDark(int left, int top, int right, int bottom, int below) const {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint32_t p = Pixel(x, y);
            const int brightness = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            if (brightness < below) ++count;
        }
    }
    return count;
}

int Screenshot::CountDifferent(const Screenshot& other, int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (Pixel(x, y) != other.Pixel(x, y)) ++count;
        }
    }
    return count;
}

ProgramDriver::ProgramDriver() {
    char pattern[] = "/tmp/animpad-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    stateDir_ = pattern;
    statePath_ = stateDir_ + "/state";

    try {
        // A server that goes away under the program (a display number another server also took,
        // someone else's clean-up) is no fault of the program: start both afresh, a few times.
        for (int attempt = 1; !StartProgram(); ++attempt) {
            StopProgram();
            if (attempt == 3) throw std::runtime_error("the program ended before its window appeared");
        }
        std::istringstream geometry(RunCapture({"xdotool", "getwindowgeometry", "--shell", windowId_}));
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("X=", 0) == 0) origin_.x = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0) origin_.y = std::stoi(line.substr(2));
        }

        auto ready = [](std::map<std::string, std::string>& s) {
            return s["active"] == "1" && s["focused"] == "1";
        };
        if (auto state = WaitForState(ready, std::chrono::seconds(10)); !ready(state)) {
            // No window manager hands out the focus; give it the way one would.
            Xdotool({"windowfocus", "--sync", windowId_});
            state = WaitForState(ready);
            if (!ready(state)) throw std::runtime_error("the window did not become active with the editor focused");
        }
    } catch (...) {
        // Nothing of a start that failed outlives the failure.
        StopProgram();
        std::error_code ignored;
        std::filesystem::remove_all(stateDir_, ignored);
        throw;
    }
}

ProgramDriver::~ProgramDriver() {
    StopProgram();
    std::error_code ignored;
    std::filesystem::remove_all(stateDir_, ignored);
}

bool ProgramDriver::StartProgram() {
    server_ = std::make_unique<test_display::PrivateXvfb>();
    display_ = server_->Display();
    program_ = Spawn({ANIMPAD_BIN_DIR "/animpad"},
                     Environment({{"DISPLAY", display_},
                                  {"GDK_BACKEND", "x11"},
                                  {"GTK_A11Y", "none"},
                                  {"NO_AT_BRIDGE", "1"},
                                  {"ANIMPAD_TEST_STATE_FILE", statePath_}}),
                     -1);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    windowId_.clear();
    while (windowId_.empty()) {
        if (Clock::now() > deadline) throw std::runtime_error("the window \"Form1\" did not appear");
        int status = 0;
        if (waitpid(program_, &status, WNOHANG) == program_) {
            program_ = 0;
            return false;
        }
        std::istringstream found(RunCapture({"xdotool", "search", "--onlyvisible", "--name", "^Form1$"}));
        found >> windowId_;
        if (windowId_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

void ProgramDriver::StopProgram() {
    if (program_ > 0) {
        kill(program_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(program_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(program_, SIGKILL);
                waitpid(program_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        program_ = 0;
    }
    server_.reset();
}

std::string ProgramDriver::RunCapture(const std::vector<std::string>& command) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(command, Environment({{"DISPLAY", display_}}), pipeEnds[1]);
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(pipeEnds[0]);
    WaitExit(pid);
    return output;
}

void ProgramDriver::Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const int status = WaitExit(Spawn(command, Environment({{"DISPLAY", display_}}), -1));
    ASSERT_EQ(status, 0) << "xdotool " << arguments.front() << " failed";
}

void ProgramDriver::ClickAt(Point p, int button) {
    MoveTo(p);
    Xdotool({"click", std::to_string(button)});
}

void ProgramDriver::Type(const std::string& text) { Xdotool({"type", "--delay", "25", "--", text}); }

void ProgramDriver::Key(const std::string& keys) {
    std::vector<std::string> arguments = {"key", "--"};
    std::istringstream each(keys);
    for (std::string key; each >> key;) arguments.push_back(key);
    Xdotool(arguments);
}

void ProgramDriver::ResizeClient(int width, int height) {
    Xdotool({"windowsize", windowId_, std::to_string(width), std::to_string(height)});
}

std::map<std::string, std::string> ProgramDriver::State() {
    std::filesystem::remove(statePath_);
    kill(program_, SIGUSR1);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(statePath_)) {
        if (Clock::now() > deadline) throw std::runtime_error("the program did not report its state");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::map<std::string, std::string> state;
    std::ifstream file(statePath_);
    for (std::string line; std::getline(file, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        state[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
    }
    return state;
}

std::map<std::string, std::string> ProgramDriver::WaitForState(
    const std::function<bool(std::map<std::string, std::string>&)>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto state = State();
        if (done(state) || Clock::now() > deadline) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramDriver::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
    auto state = WaitForState([&](auto& s) { return s["text"] == text; }, timeout);
    return state["text"] == text;
}

Screenshot ProgramDriver::TakeScreenshot() {
    std::istringstream size(RunCapture({"xdotool", "getdisplaygeometry"}));
    int width = 0, height = 0;
    size >> width >> height;
    const std::string path = stateDir_ + "/screen.rgb";
    const int status = WaitExit(Spawn({"import", "-window", "root", "-depth", "8", "rgb:" + path},
                                      Environment({{"DISPLAY", display_}}), -1));
    if (status != 0) throw std::runtime_error("import failed");
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (rgb.size() != static_cast<size_t>(width) * height * 3) throw std::runtime_error("screenshot has the wrong size");
    return Screenshot(width, height, std::move(rgb));
}

}  // namespace e2e
