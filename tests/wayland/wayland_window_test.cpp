// The program on Wayland, as a GNOME session starts it: a headless Weston of the test's own,
// the program's test build reporting what it does, and Weston's screenshots. The compositor has
// no seat, so typing, clicks, the clipboard's keys and closing come in through the probe, which
// carries them out through the toolkit (see tests/e2e/animpad_probe.cpp).

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "anim/frame_composer.h"
#include "assets/embedded_assets.h"
#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "wayland/weston_session.h"

namespace {

using wayland_test::Mutter;
using wayland_test::Number;
using wayland_test::ProbeOnWeston;
using wayland_test::Screenshot;
using wayland_test::State;
using wayland_test::Weston;

struct Point {
    int x, y;
};

// The window's client area, as on X11: the buttons' rectangles x 117..192 and 207..282,
// y 204..267; the animation at 0,180, 106 x 100, its top 10 rows under the editor.
constexpr int kUndoLeft = 117, kUndoRight = 192, kRedoLeft = 207, kButtonTop = 204,
              kButtonBottom = 267;
// Where the buttons lie: x undoLeft..undoRight and from redoLeft, y top..bottom.
struct ButtonLayout {
    int undoLeft, undoRight, redoLeft, top, bottom;
};
constexpr ButtonLayout kStoredLayout{kUndoLeft, kUndoRight, kRedoLeft, kButtonTop, kButtonBottom};
// At 120 dpi (Large Text) every edge grows by 17/13.
constexpr ButtonLayout kLargeTextLayout{153, 251, 271, 267, 349};
constexpr int kAnimationTop = 180, kAnimationWidth = 106, kAnimationHeight = 100;
constexpr int kHiddenRows = 10;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kButtonFace = 0xF0F0F0;

// The display scale of the run: ctest runs the suite once more with GDK_SCALE=2, which here
// becomes the compositor's output scale (the program itself is started without GDK_SCALE and
// takes the scale from its output, as on a real desktop).
int RunScale() {
    const char* value = std::getenv("GDK_SCALE");
    return value != nullptr && std::atoi(value) > 1 ? std::atoi(value) : 1;
}

// Where the client area's top-left corner is on the screen: the one place where both buttons'
// top-left corners and UNDO's bottom-right corner lie, framed by the window's white.
std::optional<Point> FindClientArea(const Screenshot& screen,
                                    const ButtonLayout& layout = kStoredLayout) {
    for (int y = 0; y + layout.bottom + 1 < screen.Height(); ++y) {
        for (int x = 0; x + layout.undoRight + 1 < screen.Width(); ++x) {
            auto at = [&](int dx, int dy) { return screen.Pixel(x + dx, y + dy); };
            if (at(layout.undoLeft, layout.top) == kButtonFace &&
                at(layout.undoLeft - 1, layout.top) == kWhite &&
                at(layout.undoLeft, layout.top - 1) == kWhite &&
                at(layout.redoLeft, layout.top) == kButtonFace &&
                at(layout.redoLeft - 1, layout.top) == kWhite &&
                at(layout.undoRight, layout.bottom) == kButtonFace &&
                at(layout.undoRight + 1, layout.bottom) == kWhite &&
                at(layout.undoRight, layout.bottom + 1) == kWhite) {
                return Point{x, y};
            }
        }
    }
    return std::nullopt;
}

// Every frame of the embedded animation as the window shows it, composed as the animated
// control composes it (its see-through colour is the window's white anyway).
class AnimationFrames {
public:
    AnimationFrames() {
        TGIFImage image;
        TReadOnlyMemoryStream stream(AnimationGif());
        image.ReadGifStream(stream);
        TFrameComposer composer;
        for (int32_t index = 0; index < image.FrameCount(); ++index) {
            TBitmap* picture = composer.ComposeFrame(image, index, true).Bitmap;
            std::vector<uint32_t> pixels;
            for (int y = 0; y < kAnimationHeight; ++y) {
                for (int x = 0; x < kAnimationWidth; ++x) {
                    const TColor color = picture->Canvas()->Pixel(x, y);
                    pixels.push_back(static_cast<uint32_t>(RedOf(color)) << 16 |
                                     static_cast<uint32_t>(GreenOf(color)) << 8 | BlueOf(color));
                }
            }
            frames_.push_back(std::move(pixels));
        }
    }

    // The frame the animation's visible part shows, or -1 when none matches all but a few
    // pixels.
    int Identify(const Screenshot& screen, Point client) const {
        int best = -1;
        int fewest = std::numeric_limits<int>::max();
        for (int frame = 0; frame < static_cast<int>(frames_.size()); ++frame) {
            int mismatches = 0;
            for (int y = kHiddenRows; y < kAnimationHeight && mismatches < fewest; ++y) {
                for (int x = 0; x < kAnimationWidth; ++x) {
                    const uint32_t shown = screen.Pixel(client.x + x, client.y + kAnimationTop + y);
                    if (shown != frames_[frame][y * kAnimationWidth + x]) ++mismatches;
                }
            }
            if (mismatches < fewest) {
                fewest = mismatches;
                best = frame;
            }
        }
        return fewest <= kAnimationWidth * (kAnimationHeight - kHiddenRows) / 50 ? best : -1;
    }

private:
    std::vector<std::vector<uint32_t>> frames_;
};

// Dark pixels in a rectangle of the screen: a caption or text drawn there.
int CountDark(const Screenshot& screen, int left, int top, int right, int bottom) {
    int dark = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (((screen.Pixel(x, y) >> 8) & 0xFF) < 0x80) ++dark;
    return dark;
}

// What the toolkit may print without a session bus (there is none here); nothing else.
std::string Complaints(const std::string& errors) {
    std::string left;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        if (end == std::string::npos) end = errors.size();
        const std::string line = errors.substr(start, end - start);
        if (!line.empty() && line.find("Unable to acquire session bus") == std::string::npos &&
            line.find("Cannot autolaunch D-Bus") == std::string::npos)
            left += line + "\n";
        start = end + 1;
    }
    return left;
}

class WaylandWindowTest : public ::testing::Test {
protected:
    WaylandWindowTest() : weston_(RunScale()), program_(weston_) {}
    // On an output of the given size, the program with the given variables ("NAME=value")
    // added to its environment.
    WaylandWindowTest(int width, int height, const std::vector<std::string>& environment)
        : weston_(RunScale(), width, height), program_(weston_, {}, environment) {}

    ~WaylandWindowTest() override {
        EXPECT_EQ(Complaints(program_.ErrorOutput()), "") << "the program complained on stderr";
    }

    // Ready: the window has been painted and the editor is its focus, where keys would go.
    // No seat means no keyboard from the compositor, so the window is never active here and,
    // a newer toolkit (4.18, unlike 4.8) gives no widget in it the keyboard focus either.
    State WaitUntilReady() {
        return program_.WaitFor("the window to be painted with the editor its focus", [](State& s) {
            return Number(s, "presented") > 0 && s["focus_widget"] == "GtkTextView" &&
                   s["client"] == "374,284";
        });
    }

    // A screenshot once what the program has presented so far has reached the compositor,
    // with the client area found on it (a failure saves the picture for a look).
    std::pair<Screenshot, Point> Look(const char* name,
                                      const ButtonLayout& layout = kStoredLayout) {
        program_.Report();  // the probe syncs with the compositor before it answers
        Screenshot screen = weston_.TakeScreenshot();
        // ANIMPAD_WAYLAND_SCREENSHOTS=FOLDER keeps every screenshot, for a look by eye.
        if (const char* folder = std::getenv("ANIMPAD_WAYLAND_SCREENSHOTS")) {
            screen.Save(std::string(folder) + "/" + name + "-scale" + std::to_string(RunScale()) +
                        ".png");
        }
        const std::optional<Point> client = FindClientArea(screen, layout);
        if (!client) {
            const std::string path = std::string(::testing::TempDir()) + "wayland-" + name + ".png";
            screen.Save(path);
            ADD_FAILURE() << "the window is not on the screenshot (saved as " << path << ")";
            return {std::move(screen), Point{0, 0}};
        }
        return {std::move(screen), *client};
    }

    void TypeAndWait(const std::string& text, const std::string& expected) {
        program_.Input({"type " + text});
        EXPECT_EQ(program_.WaitFor("the text \"" + expected + "\"",
                                   [&](State& s) { return s["text"] == expected; })["text"],
                  expected);
    }

    std::string TextAfter(const std::vector<std::string>& input, const std::string& expected) {
        program_.Input(input);
        return program_.WaitFor("the text \"" + expected.substr(0, 40) + "\"",
                                [&](State& s) { return s["text"] == expected; })["text"];
    }

    Weston weston_;
    ProbeOnWeston program_;
};

TEST_F(WaylandWindowTest, StartsAtItsStoredSizeOnWaylandAndShowsItsWindow) {
    const State state = WaitUntilReady();
    EXPECT_EQ(state.at("backend"), "wayland");
    EXPECT_EQ(state.at("scale"), std::to_string(RunScale()));
    EXPECT_EQ(state.at("client"), "374,284") << "the client area is the stored one";
    EXPECT_EQ(state.at("editor"), "0,0,373,190");
    EXPECT_EQ(state.at("text"), "");

    const auto [screen, o] = Look("start");
    EXPECT_EQ(screen.Pixel(o.x + 300, o.y + 230), kWhite) << "the window is white";
    EXPECT_GT(
        CountDark(screen, o.x + kUndoLeft, o.y + kButtonTop, o.x + kUndoRight, o.y + kButtonBottom),
        10)
        << "the caption UNDO";
    EXPECT_GT(CountDark(screen, o.x + kRedoLeft, o.y + kButtonTop, o.x + kRedoLeft + 75,
                        o.y + kButtonBottom),
              10)
        << "the caption REDO";
    // No scroll bars: the bottom-right corner of the client area is the window's white.
    EXPECT_EQ(screen.Pixel(o.x + 370, o.y + 280), kWhite);
}

TEST_F(WaylandWindowTest, TheAnimationAdvancesOnTheScreen) {
    static const AnimationFrames frames;
    WaitUntilReady();
    const auto [first, o] = Look("animation-first");
    const int firstFrame = frames.Identify(first, o);
    EXPECT_NE(firstFrame, -1) << "a frame of the animation is on the screen";

    // Seven ticks later (about half a second) another frame is on the screen.
    const int64_t ticks = Number(program_.Report(), "ticks");
    program_.WaitFor("seven more ticks", [&](State& s) { return Number(s, "ticks") >= ticks + 7; });
    const auto [second, p] = Look("animation-second");
    EXPECT_EQ(p.x, o.x);
    EXPECT_EQ(p.y, o.y);
    const int secondFrame = frames.Identify(second, p);
    EXPECT_NE(secondFrame, -1);
    EXPECT_NE(secondFrame, firstFrame) << "the animation moved on";
}

TEST_F(WaylandWindowTest, TypingThenUndoAndRedoByKeysAndButtons) {
    WaitUntilReady();
    TypeAndWait("one", "one");
    TypeAndWait(" two", "one two");
    TypeAndWait(" 中文", "one two 中文");

    EXPECT_EQ(TextAfter({"action text.undo"}, "one two"), "one two");  // Ctrl+Z
    EXPECT_EQ(TextAfter({"click UNDO"}, "one"), "one");
    EXPECT_EQ(TextAfter({"click REDO"}, "one two"), "one two");
    EXPECT_EQ(TextAfter({"action text.redo"}, "one two 中文"), "one two 中文");  // Ctrl+Shift+Z

    // The text is drawn in the editor on the screen.
    const auto [screen, o] = Look("typed");
    EXPECT_GT(CountDark(screen, o.x + 2, o.y + 2, o.x + 120, o.y + 20), 20);
}

// A paste of megabytes lands whole while the animation keeps playing, one UNDO takes it back;
// copying a selection of megabytes (the editor's own large-copy path) and pasting it again
// doubles it.
TEST_F(WaylandWindowTest, PasteAndCopyOfMegabytes) {
    WaitUntilReady();
    constexpr size_t kBytes = 3'000'000;
    program_.Input({"clipboard " + std::to_string(kBytes), "signal paste-clipboard"});
    State state =
        program_.WaitFor("the paste to land", [&](State& s) { return s["text"].size() == kBytes; });
    ASSERT_EQ(state["text"].size(), kBytes);
    EXPECT_EQ(state["text"].substr(0, 3), "abc");
    EXPECT_EQ(state["text"][79], '\n');
    const int64_t ticks = Number(state, "ticks");
    program_.WaitFor("the animation to go on",
                     [&](State& s) { return Number(s, "ticks") > ticks + 3; });

    program_.Input({"action selection.select-all", "signal copy-clipboard", "action text.undo"});
    state = program_.WaitFor("the paste taken back", [](State& s) { return s["text"].empty(); });
    EXPECT_EQ(state["text"], "");

    // The copy outlives the text it came from; pasted twice it doubles.
    program_.Input({"signal paste-clipboard"});
    program_.WaitFor("the copy pasted", [&](State& s) { return s["text"].size() == kBytes; });
    program_.Input({"signal paste-clipboard"});
    state = program_.WaitFor("the copy pasted again",
                             [&](State& s) { return s["text"].size() == 2 * kBytes; });
    ASSERT_EQ(state["text"].size(), 2 * kBytes);
    EXPECT_EQ(state["text"].substr(kBytes, 3), "abc");
}

TEST_F(WaylandWindowTest, ClosingTheWindowWhileItPlaysEndsTheProgramCleanly) {
    WaitUntilReady();
    program_.WaitFor("the animation to play", [](State& s) { return Number(s, "ticks") >= 3; });
    program_.Send({"close"});
    EXPECT_EQ(program_.WaitForExit(), 0);
}

// The width of the dark pixels (ink) in a rectangle of the screen, 0 when there are none.
int InkWidth(const Screenshot& screen, int left, int top, int right, int bottom) {
    int first = right + 1, last = left - 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (((screen.Pixel(x, y) >> 8) & 0xFF) >= 0x80) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return last >= first ? last - first + 1 : 0;
}

// GNOME's Large Text on Wayland is GSettings' text-scaling-factor; here it lives in a settings
// file of the test's own, which GLib's keyfile backend reads and watches.
class TextScalingSetting {
public:
    TextScalingSetting() : folder_(MakeSettingsFolder()) { SetTextScaling("1.0"); }
    ~TextScalingSetting() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TextScalingSetting(const TextScalingSetting&) = delete;
    TextScalingSetting& operator=(const TextScalingSetting&) = delete;

    std::vector<std::string> Environment() const {
        return {"GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + folder_};
    }
    void SetTextScaling(const std::string& factor) {
        std::ofstream(folder_ + "/glib-2.0/settings/keyfile")
            << "[org/gnome/desktop/interface]\ntext-scaling-factor=" << factor << "\n";
    }

private:
    static std::string MakeSettingsFolder() {
        char pattern[] = "/tmp/animpad-gsettings-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
        std::filesystem::create_directories(std::string(pattern) + "/glib-2.0/settings");
        return pattern;
    }

    std::string folder_;
};

// The setting comes first: the program starts with it. The output is large enough for the
// window grown where the compositor first placed it.
class WaylandLargeTextTest : protected TextScalingSetting, public WaylandWindowTest {
protected:
    WaylandLargeTextTest() : WaylandWindowTest(1024, 768, TextScalingSetting::Environment()) {}

    // Look, once the window on the screen shows the layout: a report that tells of the new
    // layout comes before the frame that shows it.
    std::pair<Screenshot, Point> LookFor(const char* name, const ButtonLayout& layout) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            program_.Report();
            if (FindClientArea(weston_.TakeScreenshot(), layout)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return Look(name, layout);
    }

    int CaptionWidth(const Screenshot& screen, Point o, const ButtonLayout& layout) {
        return InkWidth(screen, o.x + layout.undoLeft + 3, o.y + layout.top + 3,
                        o.x + layout.undoRight - 3, o.y + layout.bottom - 3);
    }
};

TEST_F(WaylandLargeTextTest, TheWindowFollowsTextScalingWhileItRunsAndKeepsItsText) {
    WaitUntilReady();
    TypeAndWait("one", "one");
    TypeAndWait(" two", "one two");
    const auto [stored, o] = Look("text-scaling-1", kStoredLayout);
    const int storedCaption = CaptionWidth(stored, o, kStoredLayout);
    ASSERT_GT(storedCaption, 0) << "no caption on UNDO";

    // Large Text on: the layout of a start at 120 dpi, the captions grown with their font.
    SetTextScaling("1.25");
    State state = program_.WaitFor("the window laid out for 120 dpi",
                                   [](State& s) { return s["client"] == "489,371"; });
    EXPECT_EQ(state["editor"], "0,0,488,248");
    EXPECT_EQ(state["text"], "one two");
    const auto [large, p] = LookFor("text-scaling-1.25", kLargeTextLayout);
    EXPECT_NEAR(double(CaptionWidth(large, p, kLargeTextLayout)) / storedCaption, 14.0 / 11.0,
                0.07);

    // And off again: the stored layout to the pixel.
    SetTextScaling("1.0");
    state = program_.WaitFor("the window laid out for 96 dpi again",
                             [](State& s) { return s["client"] == "374,284"; });
    EXPECT_EQ(state["editor"], "0,0,373,190");
    const auto [back, q] = LookFor("text-scaling-1-again", kStoredLayout);
    EXPECT_EQ(CaptionWidth(back, q, kStoredLayout), storedCaption);

    // The undo history lived through both changes.
    EXPECT_EQ(TextAfter({"click UNDO"}, "one"), "one");
    EXPECT_EQ(TextAfter({"click REDO"}, "one two"), "one two");
}

// A failure while the main window is being made: the error box says it; closing it ends the
// program with status 1.
TEST(WaylandStartTest, ADamagedWindowDescriptionShowsTheErrorBoxAndEndsWithStatusOne) {
    Weston weston(RunScale());
    ProbeOnWeston program(weston, {"--damage", "description"});
    const State state = program.WaitFor("the box to be painted", [](State& s) {
        return s["boxes"] == "1" && Number(s, "presented") > 0;
    });
    EXPECT_EQ(state.at("box_caption"), "animpad");
    const std::string message = state.at("box_text");
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(state.count("text"), 0u) << "the main window was made all the same";

    // The box's error icon, the red disc, on the screen.
    const Screenshot screen = weston.TakeScreenshot();
    int red = 0;
    for (int y = 0; y < screen.Height(); ++y)
        for (int x = 0; x < screen.Width(); ++x)
            if (screen.Pixel(x, y) == 0xCC0000) ++red;
    EXPECT_GT(red, 100) << "no error icon";

    program.Send({"close-box"});
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_EQ(Complaints(program.ErrorOutput()), "animpad: " + message + "\n");
}

// The desktop finds the program's desktop entry, and with it the icon and name, by the window's
// application id: the shipped program's must be the entry's file name without ".desktop".
TEST(WaylandStartTest, TheApplicationIdIsTheDesktopEntrysName) {
    Weston weston(1);
    char folder[] = "/tmp/animpad-appid-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/protocol";
    std::vector<std::string> environment = weston.ClientEnvironment();
    environment.push_back("GDK_BACKEND=wayland");
    environment.push_back("WAYLAND_DEBUG=client");  // every request the program makes, on stderr
    const pid_t program = wayland_test::Spawn({ANIMPAD_BIN_DIR "/animpad"}, environment, log);

    // "xdg_toplevel@25.set_app_id(...)" up to libwayland 1.22, "xdg_toplevel#25..." from 1.23.
    std::string appId;
    for (int polls = 0; polls < 3000 && appId.empty(); ++polls) {
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);) {
            const size_t at = line.find(".set_app_id(\"");
            if (at == std::string::npos || line.rfind("xdg_toplevel", at) == std::string::npos)
                continue;
            const size_t start = at + 13;
            appId = line.substr(start, line.find('"', start) - start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(program, SIGTERM);
    EXPECT_EQ(wayland_test::WaitForChild(program, std::chrono::seconds(60)), 0)
        << "the program did not end cleanly on SIGTERM";
    std::filesystem::remove_all(folder);
    EXPECT_EQ(appId + ".desktop", ANIMPAD_DESKTOP_ENTRY);
}

// GNOME's compositor beside Weston: the window comes up at its stored size, plays, edits with
// its buttons, and closes with status 0 and nothing on stderr. It has no screenshooter of its
// own, so the report alone tells what happened.
TEST(MutterTest, TheWindowPlaysEditsAndClosesCleanly) {
    Mutter mutter;
    ProbeOnWeston program(mutter);
    // The compositor activates the new window; its headless seat has no keyboard to give it,
    // so the editor is the window's focus without the keyboard focus.
    State state =
        program.WaitFor("the window painted, activated, the editor its focus", [](State& s) {
            return Number(s, "presented") > 0 && s["activated"] == "1" &&
                   s["focus_widget"] == "GtkTextView";
        });
    EXPECT_EQ(state["backend"], "wayland");
    EXPECT_EQ(state["client"], "374,284");
    EXPECT_EQ(state["editor"], "0,0,373,190");
    program.WaitFor("the animation to play", [](State& s) { return Number(s, "ticks") >= 3; });

    program.Input({"type one", "type  two"});
    EXPECT_EQ(program.WaitFor("the typed text", [](State& s) { return s["text"] == "one two"; })
                  .at("text"),
              "one two");
    program.Input({"click UNDO"});
    EXPECT_EQ(program.WaitFor("the undo", [](State& s) { return s["text"] == "one"; }).at("text"),
              "one");
    program.Input({"click REDO"});
    EXPECT_EQ(
        program.WaitFor("the redo", [](State& s) { return s["text"] == "one two"; }).at("text"),
        "one two");

    program.Send({"close"});
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(Complaints(program.ErrorOutput()), "") << "the program complained on stderr";
}

}  // namespace
