#pragma once
// Runs the program's test build (animpad.probe: the program plus a report of what it has done)
// on a private X server without a window manager and drives it like a user: xdotool moves the
// pointer, clicks and types; ImageMagick takes screenshots. The tests wait on what the report
// says happened (frames presented, the editor's text, the animation's ticks, an open box),
// never on time: every wait has a deadline that fails the test with a message.
//
// The program runs with G_DEBUG=fatal-criticals, and a test fails when the program's stderr
// holds a toolkit warning or critical message.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/xvfb_display.h"

namespace e2e {

using State = std::map<std::string, std::string>;

// Screen coordinates of the program's client area (the window sits at the origin of a screen
// without a window manager, but the driver does not rely on that).
struct Point {
    int x;
    int y;
};

// A screenshot of the whole screen: 8-bit red, green, blue per pixel.
class Screenshot {
public:
    Screenshot(int width, int height, std::vector<uint8_t> rgb)
        : width_(width), height_(height), rgb_(std::move(rgb)) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    // 0xRRGGBB.
    uint32_t Pixel(int x, int y) const;
    // Pixels in [left, right) x [top, bottom) darker than the given brightness (0-255).
    int CountDark(int left, int top, int right, int bottom, int below = 128) const;
    // Pixels in the rectangle that differ from another screenshot.
    int CountDifferent(const Screenshot& other, int left, int top, int right, int bottom) const;

private:
    int width_;
    int height_;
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

class ProgramDriver {
public:
    enum class Start {
        // Waits until the main window is shown, active with the editor focused, and presented.
        kMainWindow,
        // Waits until a window with the program's title as caption (the error box) is shown.
        kErrorBox,
    };

    // Starts the X server and the test build with the given extra arguments.
    explicit ProgramDriver(Start start = Start::kMainWindow,
                           std::vector<std::string> arguments = {});
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // The window's client area origin on the screen.
    Point Origin() const { return origin_; }
    // A client-area point on the screen.
    Point At(int x, int y) const { return {origin_.x + x, origin_.y + y}; }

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
    void MoveTo(Point p) { Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}); }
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
    const std::string& MainWindowId() const { return windowId_; }
    // The id of the first visible window with the caption, or "" when there is none.
    std::string FindWindow(const std::string& caption);

    // Waits until the program ends by itself; returns its exit status (-1 when a signal ended
    // it), or fails the test when it does not end within the timeout.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // What the program wrote to stderr so far.
    std::string ErrorOutput() const;

    Screenshot TakeScreenshot();
    // Runs a command on the program's display and returns what it printed.
    std::string Capture(const std::vector<std::string>& command) { return RunCapture(command); }

private:
    // Starts a server and the program on it and waits for the window; false when the program
    // ended before its window appeared.
    bool StartProgram(Start start, const std::vector<std::string>& arguments);
    void StopProgram();
    std::string RunCapture(const std::vector<std::string>& command);

    std::unique_ptr<test_display::PrivateXvfb> server_;
    std::string display_;
    std::string stateDir_;
    std::string reportPath_;
    std::string stderrPath_;
    pid_t program_ = 0;
    std::string windowId_;
    Point origin_{0, 0};
    int syncs_ = 0;
};

}  // namespace e2e
