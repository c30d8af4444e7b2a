#pragma once
// The program's test build (animpad.probe) on a headless Weston of the test's own: Weston runs
// in a private runtime folder with no seat, so nothing outside the program can type or click;
// input goes in through the probe's input file, which carries it out through the toolkit. The
// program's state comes from the probe's report, the screen from weston-screenshooter.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/probe_report.h"

namespace wayland_test {

using State = probe::Report;
using probe::Number;

// An output's pixels as 0xRRGGBB, read in the program's own (logical) pixels: at scale s the
// logical point (x, y) is the device pixel (s x, s y).
class Screenshot {
public:
    Screenshot(int deviceWidth, int deviceHeight, int scale, std::vector<uint32_t> pixels);
    int Width() const { return deviceWidth_ / scale_; }
    int Height() const { return deviceHeight_ / scale_; }
    uint32_t Pixel(int x, int y) const;
    bool Save(const std::string& path) const;  // as PNG, for a failure to be looked at

private:
    int deviceWidth_, deviceHeight_, scale_;
    std::vector<uint32_t> pixels_;
};

// A compositor a client can be started on.
class Compositor {
public:
    virtual ~Compositor() = default;
    // The environment a client of this compositor runs with.
    virtual std::vector<std::string> ClientEnvironment() const = 0;
};

// Weston's headless backend with the pixman renderer (which screenshots need) and the debug
// protocols (which expose the screenshooter), at the given output scale and size (in the
// output's own pixels).
class Weston final : public Compositor {
public:
    explicit Weston(int scale, int width = 640, int height = 480);
    ~Weston() override;
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    int Scale() const { return scale_; }
    std::vector<std::string> ClientEnvironment() const override;
    Screenshot TakeScreenshot() const;

private:
    int scale_;
    std::string runtimeDir_;
    pid_t weston_ = 0;
};

// GNOME's compositor, headless with one virtual monitor and no X server, on a session bus of
// its own (it serves its interfaces there). It offers no screenshot and no input of its own:
// a test reads the probe's report and hands it input.
class Mutter final : public Compositor {
public:
    Mutter();
    ~Mutter() override;
    Mutter(const Mutter&) = delete;
    Mutter& operator=(const Mutter&) = delete;

    std::vector<std::string> ClientEnvironment() const override;

private:
    std::string runtimeDir_;
    pid_t bus_ = 0;
    pid_t mutter_ = 0;
};

class ProbeOnWeston {
public:
    // Starts animpad.probe on the compositor with arguments after "--report FILE" and the
    // given variables ("NAME=value") added to its environment.
    ProbeOnWeston(const Compositor& compositor, std::vector<std::string> arguments = {},
                  const std::vector<std::string>& environment = {});
    ~ProbeOnWeston();
    ProbeOnWeston(const ProbeOnWeston&) = delete;
    ProbeOnWeston& operator=(const ProbeOnWeston&) = delete;

    State Report();
    // Polls the report until done holds; a failure names what was awaited.
    State WaitFor(const std::string& what, const std::function<bool(State&)>& done,
                  std::chrono::seconds timeout = std::chrono::seconds(60));
    // Hands the probe input lines.
    void Send(const std::vector<std::string>& lines);
    // Hands the probe input lines and waits until it has carried them out.
    State Input(const std::vector<std::string>& lines);
    // The program's exit status, or -1 when it did not end in time (it is then killed).
    int WaitForExit(std::chrono::seconds timeout = std::chrono::seconds(60));
    // What the program wrote to stderr so far.
    std::string ErrorOutput() const;

private:
    std::string folder_;
    std::string reportPath_;
    std::string stderrPath_;
    probe::ReportReader reader_;
    pid_t program_ = 0;
    uint64_t inputsSent_ = 0;
};

// Starts command in the given environment with stdout and stderr to errorPath (or nowhere).
pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            const std::string& errorPath, const std::string& workingDir = {});

// Waits for a child; its exit status, or -1 when it did not exit in time (it is then killed).
int WaitForChild(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace wayland_test
