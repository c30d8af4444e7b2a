// The pane's face as the program resolves it: Latin letters from a sans-serif face, Chinese
// characters of Big5 text from the desktop's Traditional Chinese face when it has Taiwan's forms,
// else from the Traditional Chinese Ming face; and which face that is on machines with
// different fonts and configurations.

#include "platform/gtk/font_setup.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gtk/gtk_test_support.h"
#include "platform/gtk/private_fonts.h"

namespace {

// The family of the font each character of text is drawn with, face "MS Sans Serif" at 13 px in
// the given language.
std::map<std::string, std::string> FamiliesUsed(const char* text, const char* language) {
    InitGtkForTests();
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* face = pango_font_description_from_string("MS Sans Serif 13px");
    pango_layout_set_font_description(layout, face);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes,
                           pango_attr_language_new(pango_language_from_string(language)));
    pango_layout_set_attributes(layout, attributes);
    pango_layout_set_text(layout, text, -1);

    std::map<std::string, std::string> families;
    PangoLayoutIter* runs = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs);
        if (run == nullptr) continue;
        PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
        const std::string piece(text + run->item->offset, static_cast<size_t>(run->item->length));
        families[piece] = pango_font_description_get_family(used);
        pango_font_description_free(used);
    } while (pango_layout_iter_next_run(runs));
    pango_layout_iter_free(runs);
    pango_attr_list_unref(attributes);
    pango_font_description_free(face);
    g_object_unref(layout);
    g_object_unref(context);
    return families;
}

TEST(FontSetupTest, BigFiveTextGetsTheTaiwanFaceAndLatinASansFace) {
    const auto families = FamiliesUsed("Undo \xE5\xBE\xA9\xE5\x8E\x9F", "zh-tw");  // "Undo 復原"
    ASSERT_EQ(families.size(), 2u);
    std::string taiwanFace = TaiwanChineseFace(FcConfigGetCurrent());
    if (taiwanFace.empty()) taiwanFace = "AR PL UMing TW";
    EXPECT_EQ(families.at("\xE5\xBE\xA9\xE5\x8E\x9F"), taiwanFace);
    EXPECT_EQ(families.at("Undo "), "DejaVu Sans");
}

// A user's rule that puts a face first for sans-serif text in a language (any, when empty).
std::string Preference(const char* language, const char* family) {
    std::string rule = "  <match target=\"pattern\">\n";
    if (*language != '\0') {
        rule += std::string("    <test name=\"lang\"><string>") + language + "</string></test>\n";
    }
    return rule +
           "    <test name=\"family\"><string>sans-serif</string></test>\n"
           "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>" +
           family + "</string></edit>\n  </match>\n";
}

struct MachineCase {
    const char* name;
    std::vector<std::string> families;  // the machine's fonts
    std::string rules;                  // its configuration's
    const char* taiwanFace;             // "": none, AR PL UMing TW serves
};

class TaiwanFaceTest : public testing::TestWithParam<MachineCase> {};

TEST_P(TaiwanFaceTest, IsTheConfiguredFaceOnlyWhenItHasTaiwansForms) {
    const MachineCase& machine = GetParam();
    const test_fonts::PrivateFonts fonts(machine.families, machine.rules);
    FcConfig* config = fonts.Load();
    EXPECT_EQ(TaiwanChineseFace(config), machine.taiwanFace);
    FcConfigDestroy(config);
}

// AR PL UMing's collection holds its CN, HK, TW and TW MBE faces, which fontconfig's own choice
// for zh-tw does not tell apart (it takes the mainland's CN face).
INSTANTIATE_TEST_SUITE_P(
    Machines, TaiwanFaceTest,
    testing::Values(MachineCase{"UMingOnly", {"DejaVu Sans", "AR PL UMing TW"}, "", ""},
                    MachineCase{
                        "NotoCjkDesktop",
                        {"DejaVu Sans", "AR PL UMing TW", "Noto Sans CJK TC", "Noto Serif CJK TC"},
                        test_fonts::NotoCjkRules(),
                        "Noto Sans CJK TC"},
                    MachineCase{"UsersFaceForTaiwan",
                                {"DejaVu Sans", "AR PL UMing TW", "Noto Sans CJK TC"},
                                Preference("zh-tw", "AR PL UMing TW MBE"),
                                "AR PL UMing TW MBE"},
                    MachineCase{"UsersTaiwanFaceForEveryLanguage",
                                {"DejaVu Sans", "AR PL UMing TW", "Noto Serif CJK TC"},
                                Preference("", "Noto Serif CJK TC"),
                                "Noto Serif CJK TC"},
                    MachineCase{"UsersFaceForEveryChinese",
                                {"DejaVu Sans", "AR PL UMing TW"},
                                Preference("", "AR PL UMing HK"),
                                ""},
                    MachineCase{"NoChineseFace", {"DejaVu Sans"}, "", ""}),
    [](const testing::TestParamInfo<MachineCase>& info) { return std::string(info.param.name); });

}  // namespace
