// The editor's Chinese glyphs on two kinds of machine, each a private fontconfig configuration
// with only its fonts: with AR PL UMing alone they are UMing TW's (Taiwan's forms, where
// fontconfig itself would take UMing CN's), and on a desktop with Noto CJK they are Noto Sans
// CJK TC's, as in every other program there. The editor's glyphs are compared with each
// candidate face rendered by itself, and must be nearest the expected one.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_driver.h"
#include "platform/gtk/private_fonts.h"

namespace {

using e2e::ProgramDriver;
using e2e::Screenshot;

// Characters whose Taiwan and mainland forms differ: 骨令這草, and their code points.
constexpr char kText[] = "\xE9\xAA\xA8\xE4\xBB\xA4\xE9\x80\x99\xE8\x8D\x89";
const std::pair<std::string, std::string> kCharacters[] = {{"\xE9\xAA\xA8", "9aa8"},
                                                           {"\xE4\xBB\xA4", "4ee4"},
                                                           {"\xE9\x80\x99", "9019"},
                                                           {"\xE8\x8D\x89", "8349"}};
constexpr int kPixelHeight = 13;  // the editor's font
// The editor pane's inside, in client pixels (its border left out).
constexpr int kPaneLeft = 2, kPaneTop = 2, kPaneRight = 370, kPaneBottom = 186;

// Ink: a monochrome picture cropped to its dark pixels.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<bool> dark;  // rows of width
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && dark[y * width + x];
    }
};

template <typename IsDark>
Ink CropInk(int width, int height, const IsDark& isDark) {
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!isDark(x, y)) continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        }
    }
    Ink ink;
    if (right < 0) return ink;
    ink.width = right - left;
    ink.height = bottom - top;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) ink.dark.push_back(isDark(x, y));
    }
    return ink;
}

// How unlike two inks are: the share of dark pixels that only one of them has, at the best of
// the placements a pixel apart (renderers may round a glyph's place differently).
double Unlikeness(const Ink& a, const Ink& b) {
    double best = 1.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int differing = 0, total = 0;
            const int width = std::max(a.width, b.width + dx) + 1;
            const int height = std::max(a.height, b.height + dy) + 1;
            for (int y = -1; y < height; ++y) {
                for (int x = -1; x < width; ++x) {
                    const bool inA = a.At(x, y), inB = b.At(x - dx, y - dy);
                    differing += inA != inB;
                    total += inA || inB;
                }
            }
            if (total > 0) best = std::min(best, static_cast<double>(differing) / total);
        }
    }
    return best;
}

// The text in one face of the configuration, as the display shows it at scale.
Ink Rendered(FcConfig* config, const std::string& family, int scale) {
    PangoFontMap* fonts = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts), config);
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* face = pango_font_description_new();
    pango_font_description_set_family(face, family.c_str());
    pango_font_description_set_absolute_size(face, kPixelHeight * PANGO_SCALE);
    pango_layout_set_font_description(layout, face);
    pango_layout_set_text(layout, kText, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, width * scale, height * scale);
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, scale, scale);
    pango_cairo_show_layout(cairo, layout);
    cairo_surface_flush(surface);
    const uint8_t* coverage = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Ink ink = CropInk(width * scale, height * scale,
                      [&](int x, int y) { return coverage[y * stride + x] >= 128; });
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    pango_font_description_free(face);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(fonts);
    return ink;
}

// The first line of the editor's text on the screen, in device pixels.
Ink FirstLine(const Screenshot& shot, const ProgramDriver& program) {
    const e2e::Point from = program.DeviceAt(kPaneLeft, kPaneTop);
    const e2e::Point to = program.DeviceAt(kPaneRight, kPaneBottom);
    const auto isDark = [&](int x, int y) {
        const uint32_t p = shot.DevicePixel(from.x + x, from.y + y);
        return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) < 3 * 128;
    };
    const int width = to.x - from.x;
    int top = 0;
    const auto rowHasInk = [&](int y) {
        for (int x = 0; x < width; ++x) {
            if (isDark(x, y)) return true;
        }
        return false;
    };
    while (top < to.y - from.y && !rowHasInk(top)) ++top;
    int bottom = top;
    while (bottom < to.y - from.y && rowHasInk(bottom)) ++bottom;
    return CropInk(width, bottom - top, [&](int x, int y) { return isDark(x, top + y); });
}

// Hands the configuration to the program the test starts, and puts back what was there.
class FontConfiguration {
public:
    explicit FontConfiguration(const std::string& file) {
        if (const char* value = std::getenv("FONTCONFIG_FILE")) before_ = value;
        setenv("FONTCONFIG_FILE", file.c_str(), 1);
    }
    ~FontConfiguration() {
        if (before_) {
            setenv("FONTCONFIG_FILE", before_->c_str(), 1);
        } else {
            unsetenv("FONTCONFIG_FILE");
        }
    }
    FontConfiguration(const FontConfiguration&) = delete;
    FontConfiguration& operator=(const FontConfiguration&) = delete;

private:
    std::optional<std::string> before_;
};

struct Machine {
    const char* name;
    std::vector<std::string> families;
    std::string rules;
    std::string expected;                 // the face the editor's Chinese must be in
    std::vector<std::string> otherFaces;  // faces of the machine it must not be in
};

class ChineseFontTest : public testing::TestWithParam<Machine> {};

TEST_P(ChineseFontTest, TheEditorsGlyphsAreTheExpectedFaces) {
    const Machine& machine = GetParam();
    const test_fonts::PrivateFonts fonts(machine.families, machine.rules);
    const FontConfiguration configured(fonts.ConfigFile());
    ProgramDriver program;
    // Each character by its code, as the toolkit's own input takes it (Ctrl+Shift+U, the hex
    // digits, space): xdotool would type a character the keyboard lacks by remapping a key for
    // it, which the program may not have heard of yet when the key comes.
    std::string typed;
    for (const auto& [character, code] : kCharacters) {
        typed += character;
        program.Key("ctrl+shift+u");
        program.Type(code);
        program.Key("space");
        ASSERT_TRUE(program.WaitForText(typed));
    }
    program.Key("Return Return");  // the caret goes two lines down, out of the first line
    ASSERT_TRUE(program.WaitForText(typed + "\n\n"));
    program.WaitForRepaint();
    const Ink shown = FirstLine(program.TakeScreenshot(), program);
    ASSERT_GT(shown.width, 0) << "no text on the screen";

    FcConfig* config = fonts.Load();
    const double expected = Unlikeness(shown, Rendered(config, machine.expected, program.Scale()));
    for (const std::string& other : machine.otherFaces) {
        const double unlike = Unlikeness(shown, Rendered(config, other, program.Scale()));
        EXPECT_LT(expected, unlike) << "the editor's glyphs are nearer " << other << " (" << unlike
                                    << ") than " << machine.expected << " (" << expected << ")";
    }
    FcConfigDestroy(config);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ChineseFontTest,
    testing::Values(Machine{"UMingOnly",
                            {"DejaVu Sans", "AR PL UMing TW"},
                            "",
                            "AR PL UMing TW",
                            {"AR PL UMing CN"}},
                    Machine{"NotoCjkDesktop",
                            {"DejaVu Sans", "AR PL UMing TW", "Noto Sans CJK TC"},
                            test_fonts::NotoCjkRules(),
                            "Noto Sans CJK TC",
                            {"Noto Sans CJK SC", "AR PL UMing TW"}}),
    [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

}  // namespace
