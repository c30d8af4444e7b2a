// The editor under the themes users pick (dark, high contrast, both): its text, caret and
// selection keep the colours of the program's own table on its stored white background, so the
// typed text reads at 7:1 or better, the caret shows, and the selection shows with its text
// readable on it. Contrast is measured on screenshots as the accessibility guidelines define it.
// The editor's scroll bar takes the program's colours too, not the theme's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>

#include "e2e/desktop_settings.h"
#include "e2e/program_driver.h"

namespace theme_test {

using e2e::ProgramDriver;
using e2e::Screenshot;

// Relative luminance of a 0xRRGGBB colour.
double Luminance(uint32_t rgb) {
    const auto linear = [](uint32_t channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) +
           0.0722 * linear(rgb & 0xFF);
}

double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A rectangle of the client area, in logical pixels: [left, right) x [top, bottom).
struct Area {
    int left, top, right, bottom;
};
// The first line of text, right of the frame's border, and the start of the second line,
// where the caret stands after Return (at 96 pixels per inch a line is 15 pixels high).
constexpr Area kFirstLine{1, 1, 370, 16};
constexpr Area kSecondLineStart{1, 16, 9, 31};

class Measure {
public:
    Measure(const Screenshot& shot, const ProgramDriver& program, Area area)
        : shot_(shot), program_(program), area_(area) {}

    // The colour most pixels of the area have.
    uint32_t Commonest() const {
        std::map<uint32_t, int> counts;
        Each([&](uint32_t p) { ++counts[p]; });
        return std::max_element(counts.begin(), counts.end(),
                                [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    }
    // One past the rightmost column with a pixel at the given contrast against a colour.
    int RightOf(uint32_t against, double ratio) const {
        int right = area_.left;
        for (int y = area_.top; y < area_.bottom; ++y) {
            for (int x = area_.left; x < area_.right; ++x) {
                const e2e::Point at = program_.At(x, y);
                if (Contrast(shot_.Pixel(at.x, at.y), against) >= ratio)
                    right = std::max(right, x + 1);
            }
        }
        return right;
    }
    // Pixels of the area in exactly this colour.
    int Count(uint32_t color) const {
        int count = 0;
        Each([&](uint32_t p) { count += p == color ? 1 : 0; });
        return count;
    }
    // Pixels of the area at the given contrast or more against a colour.
    int Contrasting(uint32_t against, double ratio) const {
        int count = 0;
        Each([&](uint32_t p) { count += Contrast(p, against) >= ratio ? 1 : 0; });
        return count;
    }

private:
    template <typename Fn>
    void Each(const Fn& visit) const {
        for (int y = area_.top; y < area_.bottom; ++y) {
            for (int x = area_.left; x < area_.right; ++x) {
                const e2e::Point at = program_.At(x, y);
                visit(shot_.Pixel(at.x, at.y));
            }
        }
    }

    const Screenshot& shot_;
    const ProgramDriver& program_;
    Area area_;
};

struct Theme {
    const char* name;
    const char* settingsIni;  // lines of gtk-4.0/settings.ini
    const char* gtkTheme;     // GTK_THEME, or "" for none
};

void PrintTo(const Theme& theme, std::ostream* out) { *out << theme.name; }

class ThemeTest : public testing::TestWithParam<Theme> {
protected:
    static std::map<std::string, std::string> Environment(const e2e::DesktopSettings& settings) {
        std::map<std::string, std::string> more;
        if (*GetParam().gtkTheme != '\0') more["GTK_THEME"] = GetParam().gtkTheme;
        return settings.Environment(more);
    }

    e2e::DesktopSettings settings_{GetParam().settingsIni};
    ProgramDriver program_{ProgramDriver::Start::kMainWindow, {}, Environment(settings_)};
};

TEST_P(ThemeTest, TextCaretAndSelectionStayReadable) {
    constexpr uint32_t kWhite = 0xFFFFFF;
    program_.Type("Hello, World 123");
    ASSERT_TRUE(program_.WaitForText("Hello, World 123"));
    program_.WaitForRepaint();

    // The typed text: enough ink at 7:1 against the pane's own white to make up the line.
    const auto readable = [&](const Screenshot& s) {
        return Measure(s, program_, kFirstLine).Contrasting(kWhite, 7.0) >= 60;
    };
    const Screenshot text = program_.WaitForScreen("the typed text at 7:1", readable);
    EXPECT_EQ(Measure(text, program_, kFirstLine).Commonest(), kWhite) << "the background";
    EXPECT_GE(Measure(text, program_, kFirstLine).Contrasting(kWhite, 7.0), 60)
        << "pixels of the typed text at 7:1 or more against the background";

    // The selection: a background of its own under the text, the text readable on it.
    const Area textArea{kFirstLine.left, kFirstLine.top,
                        Measure(text, program_, kFirstLine).RightOf(kWhite, 7.0),
                        kFirstLine.bottom};
    program_.Key("shift+Home");
    program_.WaitFor("the line selected", [](e2e::State& s) { return s["selection"] == "0,16"; });
    program_.WaitForRepaint();
    const auto selected = [&](const Screenshot& s) {
        const Measure line(s, program_, textArea);
        const uint32_t background = line.Commonest();
        return background != kWhite && Contrast(background, kWhite) >= 3.0 &&
               line.Contrasting(background, 4.5) >= 60;
    };
    EXPECT_TRUE(selected(program_.WaitForScreen("the selection, its text readable", selected)));

    // The caret, at the start of a new line: it blinks, so it shows in one of the screenshots.
    program_.Key("End Return");
    ASSERT_TRUE(program_.WaitForText("Hello, World 123\n"));
    const auto caret = [&](const Screenshot& s) {
        return Measure(s, program_, kSecondLineStart).Contrasting(kWhite, 7.0) >= 10;
    };
    EXPECT_TRUE(caret(program_.WaitForScreen("the caret", caret)));
}

// The scroll bar, shown once the text is taller than the pane, at the pane's right edge inside
// its frame: trough and slider in the table's button face and shadow, whatever the theme (a
// dark theme's trough would be the one dark stripe on the pane).
TEST_P(ThemeTest, TheEditorsScrollBarTakesTheProgramsColours) {
    constexpr uint32_t kButtonFace = 0xF0F0F0, kButtonShadow = 0xA0A0A0;
    constexpr Area kScrollBar{360, 2, 371, 188};
    program_.Type("line");
    program_.Key("Return Return Return Return Return Return Return Return Return Return Return "
                 "Return Return Return Return Return Return Return Return Return");
    const std::string text = "line" + std::string(20, '\n');
    ASSERT_TRUE(program_.WaitForText(text));
    program_.WaitForRepaint();
    const auto slider = [&](const Screenshot& s) {
        const Measure bar(s, program_, kScrollBar);
        return bar.Commonest() == kButtonFace && bar.Count(kButtonShadow) >= 200;
    };
    const Screenshot shot = program_.WaitForScreen("the scroll bar in the table's colours", slider);
    const Measure bar(shot, program_, kScrollBar);
    EXPECT_EQ(bar.Commonest(), kButtonFace) << "the trough";
    EXPECT_GE(bar.Count(kButtonShadow), 200) << "the slider";
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ThemeTest,
    testing::Values(
        // The desktop's dark style, as settings.ini holds it.
        Theme{"PreferDark", "gtk-application-prefer-dark-theme=1", ""},
        // The dark variant named for the program alone.
        Theme{"DarkVariant", "", "Adwaita:dark"},
        // High contrast, light and inverted (white text on black in the toolkit's own widgets).
        Theme{"HighContrast", "gtk-theme-name=HighContrast", ""},
        Theme{"HighContrastInverse",
              "gtk-theme-name=HighContrast\ngtk-application-prefer-dark-theme=1", ""}),
    [](const testing::TestParamInfo<Theme>& info) { return std::string(info.param.name); });

}  // namespace theme_test
