#pragma once
// Runs the real program on a private X server without a window manager and drives it like a
// user: xdotool moves the pointer, clicks and types; ImageMagick takes screenshots; the
// program's test-only state report (ANIMPAD_TEST_STATE_FILE, SIGUSR1) tells what the editor
// holds. Every wait polls its condition with a timeout, so a slow machine only takes longer.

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

class ProgramDriver {
public:
    // Starts the X server and the program, and waits until its window is shown and active with
    // the editor focused.
    ProgramDriver();
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // The window's client area origin on the screen.
    Point Origin() const { return origin_; }
    // A client-area point on the screen.
    Point At(int x, int y) const { return {origin_.x + x, origin_.y + y}; }

    // The program's state report, fresh for this call: text, focused, selection, active,
    // client, editor.
    std::map<std::string, std::string> State();
    std::string Text() { return State()["text"]; }
    // Polls the state until done holds; returns the last state either way.
    std::map<std::string, std::string> WaitForState(
        const std::function<bool(std::map<std::string, std::string>&)>& done,
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Polls until the editor holds text; returns whether it came to that.
    bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));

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

    Screenshot TakeScreenshot();

private:
    // Starts a server and the program on it and waits for the window; false when the program
    // ended before its window appeared.
    bool StartProgram();
    void StopProgram();
    std::string RunCapture(const std::vector<std::string>& command);

    std::unique_ptr<test_display::PrivateXvfb> server_;
    std::string display_;
    std::string stateDir_;
    std::string statePath_;
    pid_t program_ = 0;
    std::string windowId_;
    Point origin_{0, 0};
};

}  // namespace e2e
