#pragma once
// Runs the program's test build (animpad.probe: the program plus a report of what it has done)
// on a private X server, without a window manager unless a test starts one, and drives it like
// a user: xdotool moves the pointer, clicks and types; ImageMagick takes screenshots. The tests
// wait on what the report says happened (frames presented, the editor's text, the animation's
// ticks, an open box), never on time: every wait has a deadline that fails the test with a
// message.
//
// The program runs with G_DEBUG=fatal-criticals, and a test fails when the program's stderr
// holds a toolkit warning or critical message.
//
// The program gets the display scale the test itself was started with (GDK_SCALE, a whole
// number, 1 when unset). Tests speak in the program's own (logical) pixels whatever the scale:
// at scale s a logical screen point (x, y) is the device pixel (s x, s y), the top-left one of
// its s x s block, and the driver converts pointer moves, sizes, window positions and
// screenshots. Device pixels are there only for tests of the scaling itself.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/xvfb_display.h"

namespace e2e {

using State = std::map<std::string, std::string>;

// A point on the screen in logical pixels, unless it says otherwise (the window sits at the
// origin of a screen without a window manager, but the driver does not rely on that).
struct Point {
    int x;
    int y;
};

// A window's place and size on the screen, in logical pixels.
struct Rect {
    int x;
    int y;
    int width;
    int height;
};

// A screenshot of the whole screen: 8-bit red, green, blue per device pixel, read in logical
// pixels (each the top-left device pixel of its block) unless the name says device.
class Screenshot {
public:
    Screenshot(int deviceWidth, int deviceHeight, int scale, std::vector<uint8_t> rgb)
        : deviceWidth_(deviceWidth),
          deviceHeight_(deviceHeight),
          scale_(scale),
          rgb_(std::move(rgb)) {}
    int Width() const { return deviceWidth_ / scale_; }
    int Height() const { return deviceHeight_ / scale_; }
    // 0xRRGGBB; 0 outside the screen.
    uint32_t Pixel(int x, int y) const { return DevicePixel(x * scale_, y * scale_); }
    uint32_t DevicePixel(int x, int y) const;
    // Pixels in [left, right) x [top, bottom) darker than the given brightness (0-255).
    int CountDark(int left, int top, int right, int bottom, int below = 128) const;
    // Pixels in the rectangle that differ from another screenshot.
    int CountDifferent(const Screenshot& other, int left, int top, int right, int bottom) const;

private:
    int deviceWidth_;
    int deviceHeight_;
    int scale_;
    std::vector<uint8_t> rgb_;
};

// A tick of the animation's timer as the program reported it: CLOCK_MONOTONIC microseconds,
// which std::chrono::steady_clock reads too, and the frame it showed.
struct Tick {
    int64_t startUs;
    int64_t endUs;
    int frame;
};
std::vector<Tick> TicksOf(const State& state);

// A program of the user's session that runs on the display before the program under test
// starts, as a desktop has one: a window manager, a settings daemon. It counts as running once
// it owns its X selection (WM_S0 for a window manager, _XSETTINGS_S0 for a settings daemon).
struct Companion {
    std::vector<std::string> command;
    std::string selection;
};

class ProgramDriver {
public:
    enum class Start {
        // Waits until the main window is shown, active with the editor focused, and presented.
        kMainWindow,
        // Waits until a window with the program's title as caption (the error box) is shown.
        kErrorBox,
    };

    // Starts the X server, the companions in order and the test build with the given extra
    // arguments and environment variables (which take the place of the driver's own:
    // G_DEBUG=fatal-warnings, say).
    explicit ProgramDriver(Start start = Start::kMainWindow,
                           std::vector<std::string> arguments = {},
                           std::map<std::string, std::string> environment = {},
                           std::vector<Companion> companions = {});
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // The display scale the program was started with.
    int Scale() const { return scale_; }
    // The program's process.
    pid_t ProcessId() const { return program_; }
    // The window's client area origin on the screen.
    Point Origin() const { return origin_; }
    // A client-area point on the screen.
    Point At(int x, int y) const { return {origin_.x + x, origin_.y + y}; }
    // The top-left device pixel of a client-area point.
    Point DeviceAt(int x, int y) const {
        return {(origin_.x + x) * scale_, (origin_.y + y) * scale_};
    }

    // The program's report, fresh for this call (see animpad_probe.cpp for its keys).
    State Report();
    std::string Text() { return Report()["text"]; }
    // Polls the report until done holds; fails the test with what, and the last report, when
    // the deadline passes first. Returns the last report either way.
    State WaitFor(const std::string& what, const std::function<bool(State&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until the editor holds text; returns whether it came to that.
    bool WaitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until a frame is presented after the given report was written: everything the
    // report tells is then on the screen. Returns the report that saw it.
    State WaitForPresentAfter(State& report);
    // Waits until what the program has done so far is on the screen.
    State WaitForRepaint();
    // Waits until the program has handled every input event sent before this call, by moving
    // the pointer to a free spot and waiting until the program reports it there.
    void Sync();

    // xdotool with the given arguments on the program's display; fails the test when it fails.
    void Xdotool(const std::vector<std::string>& arguments);
    // The server keeps the order of pointer moves and clicks, so no waiting is needed here.
    void MoveTo(Point p) { MoveToDevice({p.x * scale_, p.y * scale_}); }
    // To a single device pixel, which a logical point cannot name at scales above 1.
    void MoveToDevice(Point device);
    void Press() { Xdotool({"mousedown", "1"}); }
    void Release() { Xdotool({"mouseup", "1"}); }
    void ClickAt(Point p, int button = 1);
    void Type(const std::string& text);
    // Key names separated by spaces ("Left shift+Left").
    void Key(const std::string& keys);
    // Resizes the window's client area.
    void ResizeClient(int width, int height);
    // Asks a window to close the way a window manager's close button does (WM_DELETE_WINDOW).
    void CloseWindow(const std::string& windowId);
    // Asks the window manager to close the main window, as a task bar does.
    void AskWindowManagerToClose();
    const std::string& MainWindowId() const { return windowId_; }
    // The id of the first visible window with the caption, or "" when there is none.
    std::string FindWindow(const std::string& caption);
    // Where a window is on the screen.
    Rect Geometry(const std::string& windowId);

    // Sends the program a signal, as the session or a terminal would.
    void Signal(int number);
    // Sends the companions a signal (SIGHUP: a settings daemon reads its configuration again).
    void SignalCompanions(int number);
    // Waits until the program ends by itself; returns its exit status (-1 when a signal ended
    // it), or fails the test when it does not end within the timeout.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // What the program wrote to stderr so far.
    std::string ErrorOutput() const;

    Screenshot TakeScreenshot();
    // Takes screenshots until done holds for one and returns it; fails the test with what when
    // the deadline passes first, and returns the last one then.
    Screenshot WaitForScreen(const std::string& what,
                             const std::function<bool(const Screenshot&)>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    // Starts a server and the program on it and waits for the window; false when the program
    // ended before its window appeared.
    bool StartProgram(Start start, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment);
    // Ends the program with SIGTERM, if it still runs, and the server; returns the program's
    // exit status (-1 when a signal ended it), or nothing when it was not running.
    std::optional<int> StopProgram();
    void StartCompanions();
    std::string RunCapture(const std::vector<std::string>& command);

    const int scale_;
    std::unique_ptr<test_display::PrivateXvfb> server_;
    std::string display_;
    std::string stateDir_;
    std::string reportPath_;
    std::string stderrPath_;
    pid_t program_ = 0;
    std::vector<Companion> companions_;
    std::vector<pid_t> companionPids_;
    std::string windowId_;
    Point origin_{0, 0};
    int syncs_ = 0;
};

}  // namespace e2e
