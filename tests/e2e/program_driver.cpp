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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/x_windows.h"
#include "support/child_spawn.h"
#include "support/probe_report.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks again: the report costs the program a little work each time.
constexpr auto kPollPause = std::chrono::milliseconds(20);
// ... and a screenshot costs a whole-screen capture.
constexpr auto kScreenPause = std::chrono::milliseconds(100);

// Fetches a value every pause until done(value) holds or the timeout passes; on a timeout the
// test fails with failure(value). Returns the last value either way.
template <typename Value, typename Fetch, typename Done, typename Failure>
Value PollUntil(Fetch fetch, const Done& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds pause, Failure failure) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Value value = fetch();
        if (done(value)) return value;
        if (Clock::now() > deadline) {
            ADD_FAILURE() << failure(value);
            return value;
        }
        std::this_thread::sleep_for(pause);
    }
}

// The test's environment with the given variables set (and WAYLAND_DISPLAY, which would send
// the program to another display, removed).
std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides) {
    return ChildEnvironment({"WAYLAND_DISPLAY"}, overrides);
}

// Starts command with the environment; its output goes to outputFd (or nowhere when -1), its
// errors to errorPath when given.
pid_t Spawn(std::vector<std::string> command, std::vector<std::string> environment, int outputFd,
            const std::string& errorPath = {}) {
    SpawnFileActions actions;
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(actions.Get(), outputFd, 1);
    } else {
        posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0);
    }
    if (!errorPath.empty()) {
        posix_spawn_file_actions_addopen(actions.Get(), 2, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    return SpawnChild(std::move(command), std::move(environment), actions);
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitStatus(status);
}

using probe::Describe;
using probe::Number;

// The display scale the test was started with, which the program is given too.
int DisplayScale() {
    const char* value = std::getenv("GDK_SCALE");
    if (value == nullptr || *value == '\0') return 1;
    char* end = nullptr;
    const long scale = std::strtol(value, &end, 10);
    if (*end != '\0' || scale < 1 || scale > 8)
        throw std::runtime_error(std::string("GDK_SCALE is not a whole display scale: ") + value);
    return static_cast<int>(scale);
}

// What no run of the program may write to stderr: the toolkit's complaints and any sanitizer's
// report.
bool HasComplaint(const std::string& errors) {
    for (const char* mark : {"Gtk-WARNING", "-CRITICAL", "Sanitizer", "runtime error:"}) {
        if (errors.find(mark) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::vector<Tick> TicksOf(const State& state) {
    std::vector<Tick> ticks;
    const auto found = state.find("tick_log");
    if (found == state.end()) return ticks;
    std::istringstream entries(found->second);
    for (std::string entry; std::getline(entries, entry, ';');) {
        Tick tick{};
        if (std::sscanf(entry.c_str(), "%ld,%ld,%d", &tick.startUs, &tick.endUs, &tick.frame) ==
            3) {
            ticks.push_back(tick);
        }
    }
    return ticks;
}

uint32_t Screenshot::DevicePixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= deviceWidth_ || y >= deviceHeight_) return 0;
    const size_t at = (static_cast<size_t>(y) * deviceWidth_ + x) * 3;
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

int Screenshot::CountDifferent(const Screenshot& other, int left, int top, int right,
                               int bottom) const {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (Pixel(x, y) != other.Pixel(x, y)) ++count;
        }
    }
    return count;
}

ProgramDriver::ProgramDriver(Start start, std::vector<std::string> arguments,
                             std::map<std::string, std::string> environment,
                             std::vector<Companion> companions)
    : scale_(DisplayScale()), companions_(std::move(companions)) {
    char pattern[] = "/tmp/animpad-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    stateDir_ = pattern;
    reportPath_ = stateDir_ + "/report";
    stderrPath_ = stateDir_ + "/stderr";

    try {
        // A server that goes away under the program (a display number another server also took,
        // someone else's clean-up) is no fault of the program: start both afresh, a few times.
        for (int attempt = 1; !StartProgram(start, arguments, environment); ++attempt) {
            StopProgram();
            if (attempt == 3) {
                throw std::runtime_error(
                    "the program ended before its window appeared; it wrote:\n" + ErrorOutput());
            }
        }
        if (start == Start::kErrorBox) return;

        const Rect window = Geometry(windowId_);
        origin_ = {window.x, window.y};

        // Ready means what a user would call ready: active, the editor focused, and painted.
        auto ready = [](State& s) {
            return s["active"] == "1" && s["focused"] == "1" && Number(s, "presented") > 0;
        };
        State state = Report();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!ready(state) && Clock::now() < deadline) {
            std::this_thread::sleep_for(kPollPause);
            state = Report();
        }
        if (!ready(state)) {
            // No window manager hands out the focus; give it the way one would.
            Xdotool({"windowfocus", "--sync", windowId_});
            state = WaitFor("the window to be active, with the editor focused, and painted", ready);
            if (!ready(state))
                throw std::runtime_error("the window did not become ready:" + Describe(state));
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
    const std::optional<int> status = StopProgram();
    const std::string errors = ErrorOutput();
    if (!errors.empty()) std::cerr << "--- the program's stderr ---\n" << errors << "---\n";
    EXPECT_FALSE(HasComplaint(errors)) << "the program complained on stderr:\n" << errors;
    // A program still running at the end of its test ends cleanly on SIGTERM; in the sanitizer
    // builds a leak found at its exit makes the status non-zero.
    if (status) {
        EXPECT_EQ(*status, 0) << "the program did not end cleanly on SIGTERM; it wrote:\n"
                              << errors;
    }
    std::error_code ignored;
    std::filesystem::remove_all(stateDir_, ignored);
}

bool ProgramDriver::StartProgram(Start start, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment) {
    server_ = std::make_unique<test_display::PrivateXvfb>();
    display_ = server_->Display();
    StartCompanions();
    std::filesystem::remove(stderrPath_);
    std::vector<std::string> command = {ANIMPAD_BIN_DIR "/animpad.probe", "--report", reportPath_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> variables = {
        {"DISPLAY", display_},          {"GDK_BACKEND", "x11"},
        {"GTK_A11Y", "none"},           {"NO_AT_BRIDGE", "1"},
        {"G_DEBUG", "fatal-criticals"}, {"GDK_SCALE", std::to_string(scale_)}};
    for (const auto& [name, value] : environment) variables[name] = value;
    program_ = Spawn(command, Environment(variables), -1, stderrPath_);
    const std::string caption = start == Start::kMainWindow ? "Form1" : "animpad";
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    windowId_.clear();
    while (windowId_.empty()) {
        if (Clock::now() > deadline)
            throw std::runtime_error("the window \"" + caption + "\" did not appear");
        int status = 0;
        if (waitpid(program_, &status, WNOHANG) == program_) {
            program_ = 0;
            return false;
        }
        windowId_ = FindWindow(caption);
        if (windowId_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

void ProgramDriver::StartCompanions() {
    for (const Companion& companion : companions_) {
        // Their complaints are theirs, not the program's.
        const pid_t pid = Spawn(companion.command, Environment({{"DISPLAY", display_}}), -1,
                                stateDir_ + "/companions");
        companionPids_.push_back(pid);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!XWindows(display_).SelectionOwned(companion.selection)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                companionPids_.pop_back();
                throw std::runtime_error(companion.command.front() + " ended at its start");
            }
            if (Clock::now() > deadline) {
                throw std::runtime_error(companion.command.front() + " did not take " +
                                         companion.selection);
            }
            std::this_thread::sleep_for(kPollPause);
        }
    }
}

std::optional<int> ProgramDriver::StopProgram() {
    std::optional<int> exitStatus;
    if (program_ > 0) {
        // The way a session ends a program. It closes its window and ends as when the user
        // closes it, so the sanitizer builds check for leaks at its exit, which takes a while.
        kill(program_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (waitpid(program_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(program_, SIGKILL);
                waitpid(program_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(kPollPause);
        }
        exitStatus = ExitStatus(status);
        program_ = 0;
    }
    for (const pid_t pid : companionPids_) {
        kill(pid, SIGTERM);
        WaitExit(pid);
    }
    companionPids_.clear();
    server_.reset();
    return exitStatus;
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

std::string ProgramDriver::FindWindow(const std::string& caption) {
    std::istringstream found(
        RunCapture({"xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"}));
    std::string id;
    found >> id;
    return id;
}

Rect ProgramDriver::Geometry(const std::string& windowId) {
    const XWindows::Placement placed = XWindows(display_).Geometry(std::stoul(windowId));
    const Rect device{placed.x, placed.y, placed.width, placed.height};
    // The toolkit places and sizes its windows in whole logical pixels; anything else would
    // put every point the tests name beside where they mean it.
    for (const int value : {device.x, device.y, device.width, device.height}) {
        if (value % scale_ != 0) {
            throw std::runtime_error("window " + windowId + " does not lie on whole blocks of " +
                                     std::to_string(scale_) + " device pixels");
        }
    }
    return {device.x / scale_, device.y / scale_, device.width / scale_, device.height / scale_};
}

void ProgramDriver::Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const int status = WaitExit(Spawn(command, Environment({{"DISPLAY", display_}}), -1));
    ASSERT_EQ(status, 0) << "xdotool " << arguments.front() << " failed";
}

void ProgramDriver::MoveToDevice(Point device) {
    Xdotool({"mousemove", std::to_string(device.x), std::to_string(device.y)});
}

void ProgramDriver::ClickAt(Point p, int button) {
    MoveTo(p);
    Xdotool({"click", std::to_string(button)});
}

void ProgramDriver::Type(const std::string& text) {
    // Characters beyond the keyboard's own go onto keys first; then every character is an
    // ordinary key press, which the program reads in order at any pace.
    std::u32string beyondTheKeyboard;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length > 1) {
            char32_t c = lead & (0x7F >> length);
            for (int k = 1; k < length && i + k < text.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            beyondTheKeyboard += c;
        }
        i += length;
    }
    if (!beyondTheKeyboard.empty()) XWindows(display_).PutOnKeys(beyondTheKeyboard);
    Xdotool({"type", "--delay", "5", "--", text});
}

void ProgramDriver::Key(const std::string& keys) {
    std::vector<std::string> arguments = {"key", "--"};
    std::istringstream each(keys);
    for (std::string key; each >> key;) arguments.push_back(key);
    Xdotool(arguments);
}

void ProgramDriver::ResizeClient(int width, int height) {
    Xdotool(
        {"windowsize", windowId_, std::to_string(width * scale_), std::to_string(height * scale_)});
}

void ProgramDriver::CloseWindow(const std::string& windowId) {
    ASSERT_FALSE(windowId.empty()) << "no window to close";
    XWindows(display_).RequestClose(std::stoul(windowId));
}

void ProgramDriver::Signal(int number) {
    ASSERT_GT(program_, 0) << "no program to signal";
    ASSERT_EQ(kill(program_, number), 0) << "kill failed: " << std::strerror(errno);
}

void ProgramDriver::SignalCompanions(int number) {
    ASSERT_FALSE(companionPids_.empty()) << "no companion to signal";
    for (const pid_t pid : companionPids_)
        ASSERT_EQ(kill(pid, number), 0) << "kill failed: " << std::strerror(errno);
}

void ProgramDriver::AskWindowManagerToClose() {
    XWindows(display_).AskWindowManagerToClose(std::stoul(windowId_));
}

int ProgramDriver::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(program_, &status, WNOHANG);
        if (ended == program_) break;
        if (ended < 0 && errno != EINTR) {
            ADD_FAILURE() << "the program is not there to wait for";
            return -1;
        }
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms";
            return -1;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    program_ = 0;
    return ExitStatus(status);
}

std::string ProgramDriver::ErrorOutput() const {
    return probe::ReportReader(reportPath_, stderrPath_).ErrorOutput();
}

State ProgramDriver::Report() {
    return probe::ReportReader(reportPath_, stderrPath_).Fetch(program_, std::chrono::seconds(30));
}

State ProgramDriver::WaitFor(const std::string& what, const std::function<bool(State&)>& done,
                             std::chrono::milliseconds timeout) {
    return PollUntil<State>([&] { return Report(); }, done, timeout, kPollPause,
                            [&](const State& state) {
                                return "waited " + std::to_string(timeout.count()) + " ms for " +
                                       what + " in vain; the last report:" + Describe(state);
                            });
}

bool ProgramDriver::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(
               "the text \"" + text + "\"", [&](State& s) { return s["text"] == text; },
               timeout)["text"] == text;
}

State ProgramDriver::WaitForPresentAfter(State& report) {
    const int64_t presented = Number(report, "presented");
    return WaitFor("a frame presented after frame " + std::to_string(presented),
                   [&](State& s) { return Number(s, "presented") > presented; });
}

State ProgramDriver::WaitForRepaint() {
    State now = Report();
    return WaitForPresentAfter(now);
}

void ProgramDriver::Sync() {
    // A spot in the editor's empty part that no test clicks, a different one each time.
    const Point spot{290 + syncs_++ % 20, 160};
    MoveTo(At(spot.x, spot.y));
    const std::string expected = std::to_string(spot.x) + "," + std::to_string(spot.y);
    WaitFor("the pointer to be seen at " + expected,
            [&](State& s) { return s["pointer"] == expected; });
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
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    if (rgb.size() != static_cast<size_t>(width) * height * 3)
        throw std::runtime_error("screenshot has the wrong size");
    return Screenshot(width, height, scale_, std::move(rgb));
}

Screenshot ProgramDriver::WaitForScreen(const std::string& what,
                                        const std::function<bool(const Screenshot&)>& done,
                                        std::chrono::milliseconds timeout) {
    return PollUntil<Screenshot>([&] { return TakeScreenshot(); }, done, timeout, kScreenPause,
                                 [&](const Screenshot&) {
                                     return "waited " + std::to_string(timeout.count()) +
                                            " ms in vain for the screen to show " + what;
                                 });
}

}  // namespace e2e
