// The requests a TRichEditor sends its editing widget, as the text view answers them.

#include <algorithm>
#include <string>
#include <utility>

#include "platform/gtk/rtf_text.h"
#include "platform/gtk/text_view_basics.h"
#include "platform/gtk/text_view_editor.h"
#include "platform/gtk/ui_thread_check.h"

namespace {

constexpr int kDefaultTextLimit = 65536;  // what a limit of 0 stands for

}  // namespace

void TTextViewEditor::SetText(std::string_view text) {
    ANIMPAD_REQUIRE_UI_THREAD();
    clipboard_.FinishPaste();
    const std::string valid = ValidUtf8(text);
    gtk_text_buffer_begin_irreversible_action(buffer_.get());
    gtk_text_buffer_set_text(buffer_.get(), valid.data(), static_cast<int>(valid.size()));
    gtk_text_buffer_end_irreversible_action(buffer_.get());
}

void TTextViewEditor::SetFont() {
    // Nothing to do: the font arrives as the default character format.
    ANIMPAD_REQUIRE_UI_THREAD();
}

void TTextViewEditor::SetCharFormat(const TCharFormat& format) {
    ANIMPAD_REQUIRE_UI_THREAD();
    style_.SetCharFormat(format);
    tags_.SetCharSet(style_.CharSet());
}

void TTextViewEditor::LimitText(int maxCharacters) {
    ANIMPAD_REQUIRE_UI_THREAD();
    textLimit_ = maxCharacters <= 0 ? kDefaultTextLimit : maxCharacters;
}

void TTextViewEditor::SetModify(bool modified) {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_text_buffer_set_modified(buffer_.get(), modified);
}

bool TTextViewEditor::GetModify() {
    ANIMPAD_REQUIRE_UI_THREAD();
    return gtk_text_buffer_get_modified(buffer_.get());
}

uint32_t TTextViewEditor::SetEventMask(uint32_t mask) {
    ANIMPAD_REQUIRE_UI_THREAD();
    return std::exchange(eventMask_, mask);
}

uint32_t TTextViewEditor::GetEventMask() {
    ANIMPAD_REQUIRE_UI_THREAD();
    return eventMask_;
}

TColor TTextViewEditor::SetBkgndColor(TColor rgb) {
    ANIMPAD_REQUIRE_UI_THREAD();
    return style_.SetBackground(rgb);
}

uint32_t TTextViewEditor::GetOptions() {
    ANIMPAD_REQUIRE_UI_THREAD();
    return options_;
}

uint32_t TTextViewEditor::SetOptions(TOptionsOperation operation, uint32_t options) {
    ANIMPAD_REQUIRE_UI_THREAD();
    switch (operation) {
    case TOptionsOperation::Set:
        options_ = options;
        break;
    case TOptionsOperation::Or:
        options_ |= options;
        break;
    case TOptionsOperation::And:
        options_ &= options;
        break;
    case TOptionsOperation::Xor:
        options_ ^= options;
        break;
    }
    ApplyEditable();
    UpdateSelectionShown();
    return options_;
}

void TTextViewEditor::AutoUrlDetect(bool detect) {
    ANIMPAD_REQUIRE_UI_THREAD();
    tags_.SetLinkDetection(detect);
}

int TTextViewEditor::SetUndoLimit(int limit) {
    ANIMPAD_REQUIRE_UI_THREAD();
    undoLimit_ = static_cast<unsigned>(std::max(limit, 0));
    ApplyUndoLevels();
    return static_cast<int>(undoLimit_);
}

bool TTextViewEditor::SetTextMode(uint32_t mode) {
    ANIMPAD_REQUIRE_UI_THREAD();
    clipboard_.FinishPaste();
    // The classic control takes a new mode only while it holds no text.
    if (gtk_text_buffer_get_char_count(buffer_.get()) != 0) return false;
    const bool plain = mode & TM_PLAINTEXT, rich = mode & TM_RICHTEXT;
    const bool single = mode & TM_SINGLELEVELUNDO, multi = mode & TM_MULTILEVELUNDO;
    if ((plain && rich) || (single && multi)) return false;
    if (plain || rich) {
        textMode_ =
            (textMode_ & ~(TM_PLAINTEXT | TM_RICHTEXT)) | (plain ? TM_PLAINTEXT : TM_RICHTEXT);
    }
    if (single || multi) {
        textMode_ = (textMode_ & ~(TM_SINGLELEVELUNDO | TM_MULTILEVELUNDO)) |
                    (single ? TM_SINGLELEVELUNDO : TM_MULTILEVELUNDO);
    }
    ApplyUndoLevels();
    return true;
}

void TTextViewEditor::SetLangOptions(uint32_t) {
    // Nothing to do: the toolkit already picks, for each script, a font that has its glyphs.
    ANIMPAD_REQUIRE_UI_THREAD();
}

bool TTextViewEditor::StreamIn(TStreamFormat format, std::string_view text) {
    ANIMPAD_REQUIRE_UI_THREAD();
    std::string plain;
    switch (format) {
    case TStreamFormat::Text:
        plain = std::string(text);
        break;
    case TStreamFormat::Rtf:
        if (!RtfToPlainText(std::string(text), plain)) return false;
        break;
    }
    SetText(plain);
    return true;
}

std::optional<std::string> TTextViewEditor::StreamOut(TStreamFormat format) {
    ANIMPAD_REQUIRE_UI_THREAD();
    switch (format) {
    case TStreamFormat::Text:
        return Text();
    case TStreamFormat::Rtf:
        return PlainTextToRtf(Text(), style_.Face());
    }
    return std::nullopt;
}

void TTextViewEditor::ExSetSel(TCharRange range) {
    ANIMPAD_REQUIRE_UI_THREAD();
    GtkTextBuffer* buffer = buffer_.get();
    if (range.Min < 0) {
        // A negative start only drops the selection, leaving the caret where it is.
        const GtkTextIter caret = IterAtCaret(buffer);
        gtk_text_buffer_place_cursor(buffer, &caret);
        return;
    }
    const int count = gtk_text_buffer_get_char_count(buffer);
    const int end = range.Max < 0 || range.Max > count ? count : range.Max;
    const int start = std::min(range.Min, count);
    const GtkTextIter insert = IterAtOffset(buffer, end);
    const GtkTextIter bound = IterAtOffset(buffer, start);
    gtk_text_buffer_select_range(buffer, &insert, &bound);
}

TCharRange TTextViewEditor::ExGetSel() {
    ANIMPAD_REQUIRE_UI_THREAD();
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(buffer_.get(), &start, &end);
    return {gtk_text_iter_get_offset(&start), gtk_text_iter_get_offset(&end)};
}

void TTextViewEditor::ScrollCaret() {
    ANIMPAD_REQUIRE_UI_THREAD();
    ScrollToCaret(view_.get());
}

void TTextViewEditor::EmptyUndoBuffer() {
    ANIMPAD_REQUIRE_UI_THREAD();
    clipboard_.FinishPaste();
    // An irreversible action is the buffer's way to forget everything before it.
    gtk_text_buffer_begin_irreversible_action(buffer_.get());
    gtk_text_buffer_end_irreversible_action(buffer_.get());
}

bool TTextViewEditor::RefusedWhilePasteLands() {
    // The paste landing is the latest action, and it is not complete yet.
    if (!clipboard_.Landing()) return false;
    gtk_widget_error_bell(GTK_WIDGET(view_.get()));
    return true;
}

bool TTextViewEditor::Undo() {
    ANIMPAD_REQUIRE_UI_THREAD();
    if (RefusedWhilePasteLands()) return false;
    history_.Trim();
    if (!gtk_text_buffer_get_can_undo(buffer_.get())) return false;
    gtk_text_buffer_undo(buffer_.get());
    ScrollToCaret(view_.get());
    return true;
}

bool TTextViewEditor::Redo() {
    ANIMPAD_REQUIRE_UI_THREAD();
    if (RefusedWhilePasteLands()) return false;
    if (!gtk_text_buffer_get_can_redo(buffer_.get())) return false;
    gtk_text_buffer_redo(buffer_.get());
    ScrollToCaret(view_.get());
    return true;
}

int TTextViewEditor::TextLength() {
    ANIMPAD_REQUIRE_UI_THREAD();
    return gtk_text_buffer_get_char_count(buffer_.get());
}

bool TTextViewEditor::CanUndo() {
    ANIMPAD_REQUIRE_UI_THREAD();
    history_.Trim();
    return gtk_text_buffer_get_can_undo(buffer_.get());
}

bool TTextViewEditor::CanRedo() {
    ANIMPAD_REQUIRE_UI_THREAD();
    return gtk_text_buffer_get_can_redo(buffer_.get());
}

uint32_t TTextViewEditor::TextMode() {
    ANIMPAD_REQUIRE_UI_THREAD();
    return textMode_;
}
