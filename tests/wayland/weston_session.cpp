#include "wayland/weston_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/bytes.h"
#include "support/child_spawn.h"

namespace wayland_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollPause = std::chrono::milliseconds(20);
constexpr const char* kSocket = "wayland-animpad-test";

std::string MakeFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    return pattern;  // mkdtemp makes it 0700, as a runtime folder must be
}

// The test's environment without what would send a program to another display or bus, with
// the given variables set.
std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
    return ChildEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "GDK_BACKEND",
                             "GDK_SCALE", "DBUS_SESSION_BUS_ADDRESS"},
                            set);
}

// Whether the process has handlers for SIGUSR1 and SIGUSR2 (the "SigCgt" mask in its status,
// where signal n is bit n - 1).
bool CatchesReportSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const unsigned long long wanted = (1ULL << (SIGUSR1 - 1)) | (1ULL << (SIGUSR2 - 1));
        return (caught & wanted) == wanted;
    }
    return false;
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            const std::string& errorPath, const std::string& workingDir) {
    SpawnFileActions actions;
    const std::string output = errorPath.empty() ? "/dev/null" : errorPath;
    posix_spawn_file_actions_addopen(actions.Get(), 1, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(actions.Get(), 1, 2);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(actions.Get(), workingDir.c_str());
    return SpawnChild(command, environment, actions);
}

int WaitForChild(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(kPollPause);
    }
}

Screenshot::Screenshot(int deviceWidth, int deviceHeight, int scale, std::vector<uint32_t> pixels)
    : deviceWidth_(deviceWidth),
      deviceHeight_(deviceHeight),
      scale_(scale),
      pixels_(std::move(pixels)) {}

uint32_t Screenshot::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0xFFFFFFFF;  // no colour
    return pixels_[static_cast<size_t>(y) * scale_ * deviceWidth_ +
                   static_cast<size_t>(x) * scale_];
}

bool Screenshot::Save(const std::string& path) const {
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels_.size() * 3);
    for (uint32_t pixel : pixels_) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(deviceWidth_);
    image.height = static_cast<png_uint_32>(deviceHeight_);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

Weston::Weston(int scale, int width, int height)
    : scale_(scale), runtimeDir_(MakeFolder("animpad-weston")) {
    // The shell without its start-up fade and its windows' zoom, so that a screenshot shows
    // what the program presented, and without the panel and its clock.
    {
        std::ofstream config(runtimeDir_ + "/weston.ini");
        config << "[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\n"
                  "focus-animation=none\npanel-position=none\n";
    }
    // 640 x 480 logical pixels at any scale (the headless output is sized in logical pixels):
    // the window, placed anywhere, fits whole, and screenshots stay small (one took 11 s at
    // scale 2 on a loaded machine when the output was four times as large).
    const std::vector<std::string> command = {
        "weston",
        "--backend=headless-backend.so",
        "--socket=" + std::string(kSocket),
        "--config=" + runtimeDir_ + "/weston.ini",
        "--use-pixman",
        "--debug",
        "--idle-time=0",
        "--width=" + std::to_string(width),
        "--height=" + std::to_string(height),
        "--scale=" + std::to_string(scale),
    };
    weston_ = Spawn(command, Environment({{"XDG_RUNTIME_DIR", runtimeDir_}}),
                    runtimeDir_ + "/weston.log");
    // Weston listens once its lock file and socket are there; a client that connects then is
    // served as soon as its loop runs.
    const std::string socket = runtimeDir_ + "/" + kSocket;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(socket + ".lock") || !std::filesystem::exists(socket)) {
        int status = 0;
        if (waitpid(weston_, &status, WNOHANG) == weston_) {
            weston_ = 0;
            throw std::runtime_error("weston ended at start:\n" +
                                     ReadFileText(runtimeDir_ + "/weston.log"));
        }
        if (Clock::now() > deadline) throw std::runtime_error("weston did not start");
        std::this_thread::sleep_for(kPollPause);
    }
}

Weston::~Weston() {
    if (weston_ > 0) {
        kill(weston_, SIGTERM);
        WaitForChild(weston_, std::chrono::seconds(10));
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

std::vector<std::string> Weston::ClientEnvironment() const {
    return Environment({{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", kSocket}});
}

Screenshot Weston::TakeScreenshot() const {
    // The screenshooter names its file after the time of day: a folder of its own per shot.
    const std::string folder = MakeFolder("animpad-weston-shot");
    struct Remove {
        std::string folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remove{folder};
    const pid_t shooter =
        Spawn({"weston-screenshooter"}, ClientEnvironment(), folder + "/screenshooter.log", folder);
    if (WaitForChild(shooter, std::chrono::seconds(60)) != 0)
        throw std::runtime_error("weston-screenshooter failed: " +
                                 ReadFileText(folder + "/screenshooter.log"));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, entry.path().c_str())) break;
        image.format = PNG_FORMAT_BGRA;  // one 0xAARRGGBB word per pixel on this machine
        std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) break;
        for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
        return Screenshot(static_cast<int>(image.width), static_cast<int>(image.height), scale_,
                          std::move(pixels));
    }
    throw std::runtime_error("weston-screenshooter left no readable picture");
}

namespace {

// Waits until the file is there, while the child that makes it runs.
void WaitForFile(const std::string& path, pid_t child, const std::string& what,
                 const std::string& log) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path)) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            throw std::runtime_error(what + " ended at start:\n" + ReadFileText(log));
        if (Clock::now() > deadline) throw std::runtime_error(what + " did not start");
        std::this_thread::sleep_for(kPollPause);
    }
}

void Stop(pid_t& child) {
    if (child <= 0) return;
    kill(child, SIGTERM);
    WaitForChild(child, std::chrono::seconds(10));
    child = 0;
}

}  // namespace

Mutter::Mutter() : runtimeDir_(MakeFolder("animpad-mutter")) {
    const std::string log = runtimeDir_ + "/mutter.log";
    const std::string busAddress = "unix:path=" + runtimeDir_ + "/bus";
    try {
        bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--address=" + busAddress},
                     Environment({}), log);
        WaitForFile(runtimeDir_ + "/bus", bus_, "the session bus", log);
        mutter_ =
            Spawn({"mutter", "--headless", "--wayland", "--no-x11",
                   "--wayland-display=" + std::string(kSocket), "--virtual-monitor", "1280x1024"},
                  Environment(
                      {{"XDG_RUNTIME_DIR", runtimeDir_}, {"DBUS_SESSION_BUS_ADDRESS", busAddress}}),
                  log);
        WaitForFile(runtimeDir_ + "/" + kSocket, mutter_, "mutter", log);
    } catch (...) {
        Stop(mutter_);
        Stop(bus_);
        throw;
    }
}

Mutter::~Mutter() {
    Stop(mutter_);
    Stop(bus_);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

std::vector<std::string> Mutter::ClientEnvironment() const {
    return Environment({{"XDG_RUNTIME_DIR", runtimeDir_}, {"WAYLAND_DISPLAY", kSocket}});
}

ProbeOnWeston::ProbeOnWeston(const Compositor& compositor, std::vector<std::string> arguments,
                             const std::vector<std::string>& added)
    : folder_(MakeFolder("animpad-wayland")),
      reportPath_(folder_ + "/report"),
      stderrPath_(folder_ + "/stderr"),
      reader_(reportPath_, stderrPath_) {
    std::vector<std::string> command = {ANIMPAD_BIN_DIR "/animpad.probe", "--report", reportPath_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = compositor.ClientEnvironment();
    // As the window tests on X11: criticals end the program, and no accessibility bus.
    for (const char* variable :
         {"GDK_BACKEND=wayland", "GTK_A11Y=none", "NO_AT_BRIDGE=1", "G_DEBUG=fatal-criticals"})
        environment.push_back(variable);
    environment.insert(environment.end(), added.begin(), added.end());
    program_ = Spawn(command, environment, stderrPath_);
    // Until the probe catches its signals, one would end it: wait until /proc shows them caught.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!CatchesReportSignals(program_)) {
        int status = 0;
        if (waitpid(program_, &status, WNOHANG) == program_) {
            program_ = 0;
            throw std::runtime_error("the program ended at start; it wrote:\n" + ErrorOutput());
        }
        if (Clock::now() > deadline) throw std::runtime_error("the probe never caught SIGUSR1");
        std::this_thread::sleep_for(kPollPause);
    }
}

ProbeOnWeston::~ProbeOnWeston() {
    if (program_ > 0) {
        // The program ends on SIGTERM as when its window is closed: status 0, and in the
        // sanitizer builds a leak check at its exit, which takes a while.
        kill(program_, SIGTERM);
        const int status = WaitForChild(program_, std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << "the program did not end cleanly on SIGTERM; it wrote:\n"
                             << ErrorOutput();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

State ProbeOnWeston::Report() {
    // The probe writes its report when its loop is free: a large paste holds it for seconds.
    return reader_.Fetch(program_, std::chrono::seconds(120));
}

State ProbeOnWeston::WaitFor(const std::string& what, const std::function<bool(State&)>& done,
                             std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        State state = Report();
        if (done(state)) return state;
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "waited in vain for " << what
                          << "; the report:" << probe::Describe(state);
            return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void ProbeOnWeston::Send(const std::vector<std::string>& lines) {
    const std::string path = reportPath_ + ".input";
    {
        std::ofstream file(path + ".part", std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) file << line << '\n';
    }
    std::filesystem::rename(path + ".part", path);
    inputsSent_ += lines.size();
    if (program_ <= 0 || kill(program_, SIGUSR2) != 0)
        throw std::runtime_error("the program is not running");
}

State ProbeOnWeston::Input(const std::vector<std::string>& lines) {
    Send(lines);
    const uint64_t expected = inputsSent_;
    return WaitFor("the input to be carried out", [expected](State& s) {
        return static_cast<uint64_t>(Number(s, "inputs")) >= expected;
    });
}

int ProbeOnWeston::WaitForExit(std::chrono::seconds timeout) {
    const int status = WaitForChild(program_, timeout);
    program_ = 0;
    return status;
}

std::string ProbeOnWeston::ErrorOutput() const { return reader_.ErrorOutput(); }

}  // namespace wayland_test
