// The pane's face as the program resolves it: Latin letters from a sans-serif face, Chinese
// characters of Big5 text from the Traditional Chinese Ming face.

#include "platform/gtk/font_setup.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <map>
#include <string>

#include "platform/gtk/gtk_test_support.h"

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

TEST(FontSetupTest, BigFiveTextGetsTheTraditionalChineseMingFaceAndLatinASansFace) {
    const auto families = FamiliesUsed("Undo \xE5\xBE\xA9\xE5\x8E\x9F", "zh-tw");  // "Undo 復原"
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families.at("\xE5\xBE\xA9\xE5\x8E\x9F").rfind("AR PL UMing", 0), 0u)
        << families.at("\xE5\xBE\xA9\xE5\x8E\x9F");
    EXPECT_EQ(families.at("Undo "), "DejaVu Sans");
}

}  // namespace
