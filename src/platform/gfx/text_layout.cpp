#include "platform/gfx/text_layout.h"

#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/base/c_handle.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/canvas.h"

namespace {

// Pango's font maps are not meant to be shared between threads without care; one map and one
// context, used under one mutex, keep text from any thread safe and the font cache warm.
struct TextEngine {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;

    TextEngine() {
        fontMap = pango_cairo_font_map_new();
        context = pango_font_map_create_context(fontMap);
        const TCHandle<cairo_font_options_t, cairo_font_options_destroy> options(
            cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options.get());
    }
};

// Lives until the process ends: text may still be drawn while static objects are destroyed,
// and tearing Pango down at exit races with its own helper thread.
TextEngine& Engine() {
    static TextEngine* const engine = new TextEngine;
    return *engine;
}

using LayoutPtr = TCHandle<PangoLayout, g_object_unref>;
using DescriptionPtr = TCHandle<PangoFontDescription, pango_font_description_free>;
using AttributesPtr = TCHandle<PangoAttrList, pango_attr_list_unref>;
using SurfacePtr = TCHandle<cairo_surface_t, cairo_surface_destroy>;
using CairoPtr = TCHandle<cairo_t, cairo_destroy>;
using GStringPtr = TCHandle<gchar, g_free>;

// A layout of one line of text in the font; the caller holds the engine's mutex.
LayoutPtr MakeLayout(TextEngine& engine, const FontSpec& font, const std::string& text) {
    LayoutPtr layout(pango_layout_new(engine.context));
    DescriptionPtr description(pango_font_description_new());
    // Families the system lacks fall back through fontconfig's substitution rules.
    pango_font_description_set_family(description.get(), font.family.c_str());
    const int pixels = std::max(1, std::abs(font.pixelHeight));
    pango_font_description_set_absolute_size(description.get(), pixels * double{PANGO_SCALE});
    pango_font_description_set_weight(
        description.get(), (font.style & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(
        description.get(), (font.style & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout.get(), description.get());
    if (font.style & (fsUnderline | fsStrikeOut)) {
        AttributesPtr attributes(pango_attr_list_new());
        if (font.style & fsUnderline) {
            pango_attr_list_insert(attributes.get(),
                                   pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        }
        if (font.style & fsStrikeOut) {
            pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
        }
        pango_layout_set_attributes(layout.get(), attributes.get());
    }
    // Pango needs valid UTF-8; broken sequences are shown as replacement characters.
    GStringPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    pango_layout_set_text(layout.get(), valid.get(), -1);
    return layout;
}

}  // namespace

TSize MeasureText(const FontSpec& font, const std::string& text) {
    TextEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    LayoutPtr layout = MakeLayout(engine, font, text);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    return {width, height};
}

TextCoverage RenderText(const FontSpec& font, const std::string& text, int scale) {
    TextEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    LayoutPtr layout = MakeLayout(engine, font, text);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    if (width <= 0 || height <= 0 || text.empty() || scale < 1) return TextCoverage{};
    if (int64_t{width} * scale > INT32_MAX / 4 || int64_t{height} * scale > INT32_MAX / 4) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    TextCoverage coverage;
    coverage.width = width * scale;
    coverage.height = height * scale;

    coverage.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, coverage.width);
    if (coverage.stride <= 0 || int64_t{coverage.stride} * coverage.height > kMaxBitmapBytes) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    coverage.pixels.assign(static_cast<size_t>(coverage.stride * coverage.height), 0);
    SurfacePtr surface(cairo_image_surface_create_for_data(coverage.pixels.data(), CAIRO_FORMAT_A8,
                                                           coverage.width, coverage.height,
                                                           static_cast<int>(coverage.stride)));
    CairoPtr cairo(cairo_create(surface.get()));
    // The layout stays the one of scale 1, so nothing moves; only the glyphs get finer.
    cairo_scale(cairo.get(), scale, scale);
    pango_cairo_show_layout(cairo.get(), layout.get());
    cairo_surface_flush(surface.get());
    return coverage;
}

// Pango matches fonts through fontconfig on a helper thread of its own. Both libraries are built
// without the sanitizers' instrumentation, so their own synchronisation is invisible to the race
// checker, and the match results stay in caches that are never freed; either would be reported
// for every program that draws text. They are the libraries' own matters and are not reported.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ANIMPAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ANIMPAD_SANITIZED 1
#endif
#endif
#ifdef ANIMPAD_SANITIZED
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n";
}
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\ncalled_from_lib:libfontconfig.so\n";
}
#endif
