#include "platform/gtk/text_view_tags.h"

#include <string>
#include <string_view>

#include "platform/base/c_handle.h"
#include "platform/gtk/link_detection.h"
#include "platform/gtk/text_view_basics.h"
#include "platform/vcl/rich_editor_native.h"

namespace {

// A run of this many characters or more without white space holds no link the editor marks.
constexpr int kLongestLink = 2048;

// The language whose glyph forms a character set implies; empty when the set implies none.
const char* LanguageOfCharSet(uint8_t charSet) {
    switch (charSet) {
    case CHINESEBIG5_CHARSET:
        return "zh-tw";
    case GB2312_CHARSET:
        return "zh-cn";
    case SHIFTJIS_CHARSET:
        return "ja";
    case HANGEUL_CHARSET:
        return "ko";
    default:
        return "";
    }
}

// Moves `at` forward by `count` characters, or to the end. One character at a time works on the
// iterator's own position, so it costs `count` steps whatever the length of the line.
void StepForward(GtkTextIter& at, size_t count) {
    for (size_t i = 0; i < count && gtk_text_iter_forward_char(&at); ++i) {
    }
}

GtkTextTag* NewTag(GtkTextBuffer* buffer) {
    return gtk_text_buffer_create_tag(buffer, nullptr, nullptr);
}

}  // namespace

TTextViewTags::TTextViewTags(GtkTextBuffer* buffer)
    : buffer_(buffer),
      languageTag_(TGObjectPtr<GtkTextTag>::Hold(NewTag(buffer))),
      linkTag_(TGObjectPtr<GtkTextTag>::Hold(NewTag(buffer))) {
    const GdkRGBA blue{0.0f, 0.0f, 1.0f, 1.0f};
    g_object_set(linkTag_.get(), "underline", PANGO_UNDERLINE_SINGLE, "foreground-rgba", &blue,
                 nullptr);
    SetCharSet(DEFAULT_CHARSET);
}

void TTextViewTags::SetCharSet(uint8_t charSet) {
    const char* language = LanguageOfCharSet(charSet);
    if (*language == '\0') {
        g_object_set(languageTag_.get(), "language-set", FALSE, nullptr);
    } else {
        g_object_set(languageTag_.get(), "language", language, nullptr);
    }
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_, &start, &end);
    gtk_text_buffer_apply_tag(buffer_, languageTag_.get(), &start, &end);
}

void TTextViewTags::SetLinkDetection(bool on) {
    detectLinks_ = on;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_, &start, &end);
    gtk_text_buffer_remove_tag(buffer_, linkTag_.get(), &start, &end);
    if (on) TagRange(start, end);
}

void TTextViewTags::TagRange(const GtkTextIter& start, const GtkTextIter& end) {
    GtkTextTag* linkTag = linkTag_.get();
    gtk_text_buffer_apply_tag(buffer_, languageTag_.get(), &start, &end);
    if (!detectLinks_) return;

    // Links never span white space, so the words touching the change are all that can differ.
    // A word of kLongestLink characters or more holds no link, so the search for its ends stops
    // that far out: a keystroke in a line of any length looks at a bounded stretch of it.
    const auto isSpace = [](gunichar c) { return g_unichar_isspace(c) != 0; };
    GtkTextIter from = start, to = end;
    int steps = 0;
    while (steps < kLongestLink && gtk_text_iter_backward_char(&from) &&
           !isSpace(gtk_text_iter_get_char(&from))) {
        ++steps;
    }
    const bool cutBefore = steps == kLongestLink;  // in the middle of an over-long word
    if (isSpace(gtk_text_iter_get_char(&from))) gtk_text_iter_forward_char(&from);
    steps = 0;
    while (steps < kLongestLink && !gtk_text_iter_is_end(&to) &&
           !isSpace(gtk_text_iter_get_char(&to))) {
        gtk_text_iter_forward_char(&to);
        ++steps;
    }
    const bool cutAfter = steps == kLongestLink;

    // Marked links are shorter than kLongestLink and hold no white space, so every one this
    // change can have altered lies within the stretch: clearing it clears every stale one. A
    // stretch without any is left alone, since every change of tags in a line makes the
    // toolkit find its positions in the line anew, which costs a walk along all of it.
    GtkTextIter toggle = from;
    if (gtk_text_iter_has_tag(&from, linkTag) ||
        (gtk_text_iter_forward_to_tag_toggle(&toggle, linkTag) &&
         gtk_text_iter_compare(&toggle, &to) < 0)) {
        gtk_text_buffer_remove_tag(buffer_, linkTag, &from, &to);
    }
    const std::string text = TextBetween(from, to);
    glong length = 0;
    const TCHandle<gunichar, g_free> characters(
        g_utf8_to_ucs4_fast(text.data(), static_cast<glong>(text.size()), &length));
    std::u32string_view view(reinterpret_cast<const char32_t*>(characters.get()),
                             static_cast<size_t>(length));
    // The pieces of an over-long word at either end hold no link.
    size_t skipped = 0;
    if (cutBefore) {
        while (skipped < view.size() && !isSpace(view[skipped])) ++skipped;
        view.remove_prefix(skipped);
    }
    if (cutAfter) {
        size_t keep = view.size();
        while (keep > 0 && !isSpace(view[keep - 1])) --keep;
        view.remove_suffix(view.size() - keep);
    }
    // Iterators step from the stretch's start one character at a time: an offset from the
    // buffer's start, and even the toolkit's forward_chars (which first counts the characters
    // from the start of the line), would cost a walk along the whole line.
    GtkTextIter at = from;
    StepForward(at, skipped);
    size_t atIndex = 0;
    for (const TLinkRange& link : FindLinks(view)) {
        if (link.End - link.Start >= static_cast<size_t>(kLongestLink)) continue;
        StepForward(at, link.Start - atIndex);
        GtkTextIter linkEnd = at;
        StepForward(linkEnd, link.End - link.Start);
        gtk_text_buffer_apply_tag(buffer_, linkTag, &at, &linkEnd);
        at = linkEnd;
        atIndex = link.End;
    }
}
