#include "platform/gtk/text_view_editor.h"

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/fixed.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>

#include "platform/gtk/chunked_text_provider.h"
#include "platform/gtk/link_detection.h"
#include "platform/gtk/rtf_text.h"

namespace {

constexpr LRESULT E_INVALIDARG = static_cast<LRESULT>(0x80070057);
constexpr int kPixelsPerInch = 96;
constexpr int kDefaultTextLimit = 65536;  // what a limit of 0 stands for
// A selection of more characters than this is copied through content of our own that other
// programs receive in small pieces; a smaller one as the toolkit copies it.
constexpr int kLargeCopyCharacters = 1'000'000;
// A run of this many characters or more without white space holds no link the editor marks.
constexpr int kLongestLink = 2048;

// The language whose glyph forms a character set implies, so that fontconfig picks a font made
// for it (Big5 text gets a Traditional Chinese font); empty when the set implies none.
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

std::string CssRgb(TColor color) {
    const TColor rgb = ColorToRGB(color);
    std::ostringstream out;
    out << "rgb(" << int(RedOf(rgb)) << ',' << int(GreenOf(rgb)) << ',' << int(BlueOf(rgb)) << ')';
    return out.str();
}

// A face name as a CSS string: quotes and backslashes escaped, control characters dropped.
std::string CssString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Text as UTF-8 the buffer can take: invalid bytes are replaced, never passed on.
std::string ValidUtf8(const char* text, size_t length) {
    if (g_utf8_validate(text, static_cast<gssize>(length), nullptr)) return {text, length};
    std::unique_ptr<char, decltype(&g_free)> valid(
        g_utf8_make_valid(text, static_cast<gssize>(length)), &g_free);
    return valid.get();
}

void AddCssProvider(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& provider) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget.gobj()),
                                   GTK_STYLE_PROVIDER(provider->gobj()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// A clipboard read on its way: the cancellable tells the answer whether the editor is gone.
struct PasteRequest {
    TTextViewEditor* editor;
    GCancellable* cancellable;
};

// Marks the view while its selection is not to be shown.
constexpr const char* kHiddenSelectionClass = "hidden-selection";

// Moves `at` forward by `count` characters, or to the end. One character at a time works on the
// iterator's own position, so it costs `count` steps whatever the length of the line.
void StepForward(Gtk::TextIter& at, size_t count) {
    for (size_t i = 0; i < count && at.forward_char(); ++i) {
    }
}

}  // namespace

TTextViewEditor::TTextViewEditor()
    : buffer_(view_.get_buffer()),
      languageTag_(buffer_->create_tag()),
      linkTag_(buffer_->create_tag()),
      viewStyle_(Gtk::CssProvider::create()),
      frameStyle_(Gtk::CssProvider::create()) {
    linkTag_->property_underline() = Pango::Underline::SINGLE;
    linkTag_->property_foreground_rgba() = Gdk::RGBA(0.0, 0.0, 1.0);

    view_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    view_.set_accepts_tab(false);
    view_.set_left_margin(1);
    view_.set_right_margin(1);
    AddCssProvider(view_, viewStyle_);

    // No context menu: neither the secondary button nor the menu key brings one up.
    GtkWidget* view = GTK_WIDGET(view_.gobj());
    gtk_widget_action_set_enabled(view, "menu.popup", FALSE);
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
    g_signal_connect(secondary, "pressed", G_CALLBACK(OnSecondaryPress), nullptr);
    gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(secondary));

    // The selection is hidden while the pane has no focus, unless told to keep it shown; the
    // focus also leaves when another window is activated. The controller's "leave" comes before
    // its state changes, the notification after.
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "notify::contains-focus",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         static_cast<TTextViewEditor*>(self)->UpdateSelectionShown();
                     }),
                     this);
    gtk_widget_add_controller(view, focus);
    focus_ = focus;

    frame_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    frame_.set_overlay_scrolling(false);
    frame_.set_child(view_);
    AddCssProvider(frame_, frameStyle_);
    // A screen reader would otherwise announce the pane by its widget's type name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Editor",
                                   -1);

    GtkTextBuffer* buffer = buffer_->gobj();
    g_signal_connect(buffer, "insert-text", G_CALLBACK(OnInsertText), this);
    g_signal_connect_after(buffer, "insert-text", G_CALLBACK(OnTextInserted), this);
    g_signal_connect_after(buffer, "delete-range", G_CALLBACK(OnRangeDeleted), this);
    // Every change the view shows (text, caret, tags) gets the view laid out in the coming
    // frame's layout phase. Left alone, a change made while a frame is under way (input is
    // handled in the frame's first phase) is measured only while the view draws itself, and the
    // scroll bar's range then changes after the scroll bar was laid out: the toolkit is asked to
    // draw a part of it that has no size.
    for (const char* signal : {"changed", "mark-set", "apply-tag", "remove-tag"}) {
        g_signal_connect_swapped(buffer, signal, G_CALLBACK(gtk_widget_queue_allocate),
                                 view_.gobj());
    }
    g_signal_connect(view, "paste-clipboard", G_CALLBACK(OnPasteClipboard), this);
    g_signal_connect(view, "copy-clipboard", G_CALLBACK(OnCopyClipboard), this);
    g_signal_connect(view, "cut-clipboard", G_CALLBACK(OnCutClipboard), this);
    g_signal_connect(buffer, "undo", G_CALLBACK(OnHistoryReplayStart), this);
    g_signal_connect_after(buffer, "undo", G_CALLBACK(OnHistoryReplayEnd), this);
    g_signal_connect(buffer, "redo", G_CALLBACK(OnHistoryReplayStart), this);
    g_signal_connect_after(buffer, "redo", G_CALLBACK(OnHistoryReplayEnd), this);

    ApplyUndoLevels();
    ApplyStyle();
    ApplyLanguage();
}

TTextViewEditor::~TTextViewEditor() {
    // A paste still being read finds its request cancelled and leaves the editor alone; one
    // landing stops where it stands.
    if (pasteRead_ != nullptr) {
        g_cancellable_cancel(pasteRead_);
        g_object_unref(pasteRead_);
    }
    landing_.reset();
    trimQueued_.disconnect();
    g_signal_handlers_disconnect_by_data(buffer_->gobj(), this);
    g_signal_handlers_disconnect_by_data(focus_, this);
    g_signal_handlers_disconnect_by_data(view_.gobj(), this);
    g_signal_handlers_disconnect_by_data(buffer_->gobj(), view_.gobj());
    if (frame_.get_parent() != nullptr) frame_.unparent();
}

void TTextViewEditor::SetBounds(const TRect& bounds) {
    bounds_ = bounds;
    frame_.set_size_request(std::max(0, bounds.Width()), std::max(0, bounds.Height()));
    if (auto* layer = dynamic_cast<Gtk::Fixed*>(frame_.get_parent())) {
        layer->move(frame_, bounds.Left, bounds.Top);
    }
}

std::string TTextViewEditor::Text() const { return buffer_->get_text(true).raw(); }

LRESULT TTextViewEditor::Perform(unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        SetText(reinterpret_cast<const char*>(lParam));
        return 1;
    case WM_GETTEXTLENGTH:
        return buffer_->get_char_count();
    case WM_SETFONT:
        return 0;  // the font arrives as the default character format
    case WM_UNDO:
        return Undo();
    case EM_REDO:
        return Redo();
    case EM_CANUNDO:
        TrimHistory();
        return buffer_->get_can_undo() ? 1 : 0;
    case EM_CANREDO:
        return buffer_->get_can_redo() ? 1 : 0;
    case EM_EMPTYUNDOBUFFER:
        EmptyUndoHistory();
        return 0;
    case EM_GETMODIFY:
        return buffer_->get_modified() ? 1 : 0;
    case EM_SETMODIFY:
        buffer_->set_modified(wParam != 0);
        return 0;
    case EM_EXLIMITTEXT:
        textLimit_ =
            lParam <= 0 ? kDefaultTextLimit : static_cast<int>(std::min<LPARAM>(lParam, INT_MAX));
        return 0;
    case EM_GETLIMITTEXT:
        return textLimit_;
    case EM_SETCHARFORMAT:
        return SetCharFormat(reinterpret_cast<const TCharFormat*>(lParam));
    case EM_SETBKGNDCOLOR:
        return SetBackground(wParam, lParam);
    case EM_GETEVENTMASK:
        return eventMask_;
    case EM_SETEVENTMASK: {
        const uint32_t previous = eventMask_;
        eventMask_ = static_cast<uint32_t>(lParam);
        return previous;
    }
    case EM_GETOPTIONS:
        return options_;
    case EM_SETOPTIONS:
        return SetOptions(wParam, lParam);
    case EM_AUTOURLDETECT:
        SetLinkDetection(wParam != 0);
        return 0;
    case EM_SETUNDOLIMIT:
        return SetUndoLimit(wParam);
    case EM_SETTEXTMODE:
        return SetTextMode(wParam);
    case EM_GETTEXTMODE:
        return static_cast<LRESULT>(textMode_);
    case EM_SETLANGOPTIONS:
        langOptions_ = lParam;
        return 1;
    case EM_GETLANGOPTIONS:
        return langOptions_;
    case EM_STREAMOUT:
        return StreamOut(wParam, reinterpret_cast<TEditStream*>(lParam));
    case EM_STREAMIN:
        return StreamIn(wParam, reinterpret_cast<TEditStream*>(lParam));
    case EM_EXSETSEL:
        return SelectRange(reinterpret_cast<const TCharRange*>(lParam));
    case EM_EXGETSEL:
        return GetSelection(reinterpret_cast<TCharRange*>(lParam));
    case EM_SCROLLCARET:
        view_.scroll_to(buffer_->get_insert());
        return 0;
    default:
        return 0;
    }
}

void TTextViewEditor::SetText(const char* text) {
    FinishPaste();
    const std::string valid = text == nullptr ? std::string() : ValidUtf8(text, strlen(text));
    buffer_->begin_irreversible_action();
    buffer_->set_text(valid);
    buffer_->end_irreversible_action();
}

LRESULT TTextViewEditor::StreamOut(WPARAM format, TEditStream* stream) const {
    if (stream == nullptr) return 0;
    const std::string text = Text();
    switch (format & (SF_TEXT | SF_RTF)) {
    case SF_TEXT:
        stream->Text = text;
        break;
    case SF_RTF:
        stream->Text = PlainTextToRtf(text, face_);
        break;
    default:
        stream->Error = 1;
        return 0;
    }
    stream->Error = 0;
    return static_cast<LRESULT>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

LRESULT TTextViewEditor::StreamIn(WPARAM format, TEditStream* stream) {
    if (stream == nullptr) return 0;
    std::string text;
    switch (format & (SF_TEXT | SF_RTF)) {
    case SF_TEXT:
        text = ValidUtf8(stream->Text.data(), stream->Text.size());
        break;
    case SF_RTF:
        if (!RtfToPlainText(stream->Text, text)) {
            stream->Error = 1;
            return 0;
        }
        break;
    default:
        stream->Error = 1;
        return 0;
    }
    stream->Error = 0;
    SetText(text.c_str());
    return buffer_->get_char_count();
}

LRESULT TTextViewEditor::SetCharFormat(const TCharFormat* format) {
    if (format == nullptr) return 0;
    const uint32_t mask = format->Mask;
    if (mask & CFM_BOLD) {
        bold_ = (format->Effects & CFE_BOLD) != 0;
        weight_ = bold_ ? 700 : 400;
    }
    if (mask & CFM_WEIGHT) {
        weight_ = format->Weight == 0 ? 400 : std::clamp<int>(format->Weight, 1, 1000);
        bold_ = weight_ >= 600;
    }
    if (mask & CFM_ITALIC) italic_ = (format->Effects & CFE_ITALIC) != 0;
    if (mask & CFM_UNDERLINE) underline_ = (format->Effects & CFE_UNDERLINE) != 0;
    if (mask & CFM_STRIKEOUT) strikeout_ = (format->Effects & CFE_STRIKEOUT) != 0;
    if (mask & CFM_SIZE) heightTwips_ = std::clamp<int32_t>(format->Height, 20, 1638 * 20);
    if (mask & CFM_COLOR) {
        autoColor_ = (format->Effects & CFE_AUTOCOLOR) != 0;
        textColor_ = format->TextColor;
    }
    if (mask & CFM_FACE) face_ = format->FaceName.substr(0, 31);
    if (mask & CFM_CHARSET) charSet_ = format->CharSet;
    ApplyStyle();
    ApplyLanguage();
    return 1;
}

LRESULT TTextViewEditor::SetBackground(WPARAM useSystemColor, LPARAM color) {
    const TColor previous = ColorToRGB(background_);
    background_ = useSystemColor != 0 ? clWindow : static_cast<TColor>(color & 0xFFFFFF);
    ApplyStyle();
    return previous;
}

LRESULT TTextViewEditor::SetOptions(WPARAM operation, LPARAM options) {
    const auto value = static_cast<uint32_t>(options);
    switch (operation) {
    case ECOOP_SET:
        options_ = value;
        break;
    case ECOOP_OR:
        options_ |= value;
        break;
    case ECOOP_AND:
        options_ &= value;
        break;
    case ECOOP_XOR:
        options_ ^= value;
        break;
    default:
        return options_;
    }
    ApplyEditable();
    UpdateSelectionShown();
    return options_;
}

LRESULT TTextViewEditor::SetTextMode(WPARAM mode) {
    FinishPaste();
    // The classic control takes a new mode only while it holds no text.
    if (buffer_->get_char_count() != 0) return E_INVALIDARG;
    const bool plain = mode & TM_PLAINTEXT, rich = mode & TM_RICHTEXT;
    const bool single = mode & TM_SINGLELEVELUNDO, multi = mode & TM_MULTILEVELUNDO;
    if ((plain && rich) || (single && multi)) return E_INVALIDARG;
    if (plain || rich) {
        textMode_ =
            (textMode_ & ~(TM_PLAINTEXT | TM_RICHTEXT)) | (plain ? TM_PLAINTEXT : TM_RICHTEXT);
    }
    if (single || multi) {
        textMode_ = (textMode_ & ~(TM_SINGLELEVELUNDO | TM_MULTILEVELUNDO)) |
                    (single ? TM_SINGLELEVELUNDO : TM_MULTILEVELUNDO);
    }
    ApplyUndoLevels();
    return 0;
}

LRESULT TTextViewEditor::SetUndoLimit(WPARAM limit) {
    undoLimit_ = static_cast<unsigned>(std::min<WPARAM>(limit, INT_MAX));
    ApplyUndoLevels();
    return undoLimit_;
}

LRESULT TTextViewEditor::SelectRange(const TCharRange* range) {
    if (range == nullptr) return 0;
    const int count = buffer_->get_char_count();
    if (range->Min < 0) {
        // A negative start only drops the selection, leaving the caret where it is.
        buffer_->place_cursor(buffer_->get_insert()->get_iter());
        return buffer_->get_insert()->get_iter().get_offset();
    }
    const int end = range->Max < 0 || range->Max > count ? count : range->Max;
    const int start = std::min(range->Min, count);
    buffer_->select_range(buffer_->get_iter_at_offset(end), buffer_->get_iter_at_offset(start));
    return end;
}

LRESULT TTextViewEditor::GetSelection(TCharRange* range) const {
    if (range == nullptr) return 0;
    Gtk::TextIter start, end;
    buffer_->get_selection_bounds(start, end);
    range->Min = start.get_offset();
    range->Max = end.get_offset();
    return 0;
}

LRESULT TTextViewEditor::Undo() {
    // The paste landing is the latest action, and it is not complete yet.
    if (landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_.gobj()));
        return 0;
    }
    TrimHistory();
    if (!buffer_->get_can_undo()) return 0;
    buffer_->undo();
    view_.scroll_to(buffer_->get_insert());
    return 1;
}

LRESULT TTextViewEditor::Redo() {
    if (landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_.gobj()));
        return 0;
    }
    if (!buffer_->get_can_redo()) return 0;
    buffer_->redo();
    view_.scroll_to(buffer_->get_insert());
    return 1;
}

void TTextViewEditor::EmptyUndoHistory() {
    FinishPaste();
    // An irreversible action is the buffer's way to forget everything before it.
    buffer_->begin_irreversible_action();
    buffer_->end_irreversible_action();
}

void TTextViewEditor::ApplyUndoLevels() {
    undoLevels_ = (textMode_ & TM_SINGLELEVELUNDO) != 0 ? std::min(undoLimit_, 1u) : undoLimit_;
    // The control reads 0 as "no undo". The buffer's own limit stays off (0 is unlimited there):
    // it trims before it merges a keystroke into the action being typed, which would cost a
    // full history its oldest action early. TrimHistory keeps the limit instead.
    buffer_->set_enable_undo(undoLevels_ > 0);
    buffer_->set_max_undo_levels(0);
    TrimHistory();
}

void TTextViewEditor::TrimHistory() {
    trimQueued_.disconnect();
    if (undoLevels_ == 0) return;
    buffer_->set_max_undo_levels(undoLevels_);  // drops the oldest actions beyond the limit
    buffer_->set_max_undo_levels(0);
}

void TTextViewEditor::QueueTrimHistory() {
    // Once the edit in progress has settled into the history (typing merges into its action
    // only after the buffer's signals are through).
    if (!trimQueued_.connected()) {
        trimQueued_ = Glib::signal_idle().connect([this] {
            TrimHistory();
            return false;
        });
    }
}

void TTextViewEditor::ApplyStyle() {
    const int pixels = std::max(1, (heightTwips_ * kPixelsPerInch + 720) / 1440);
    std::string decoration;
    if (underline_) decoration += " underline";
    if (strikeout_) decoration += " line-through";
    if (decoration.empty()) decoration = " none";

    std::ostringstream css;
    css << "textview { font-family: " << CssString(face_) << "; font-size: " << pixels
        << "px; font-weight: " << weight_ << "; font-style: " << (italic_ ? "italic" : "normal")
        << "; text-decoration-line:" << decoration << "; }\n"
        << "textview text { color: " << CssRgb(autoColor_ ? clWindowText : textColor_)
        << "; background-color: " << CssRgb(background_) << "; }\n"
        << "textview." << kHiddenSelectionClass
        << " text selection { color: transparent; background-color: transparent; }\n";
    viewStyle_->load_from_data(css.str());

    frameStyle_->load_from_data("scrolledwindow { border: 1px solid " + CssRgb(clWindowFrame) +
                                "; border-radius: 0; background-color: " + CssRgb(background_) +
                                "; }\n");
}

void TTextViewEditor::UpdateSelectionShown() {
    const bool focused = focus_ != nullptr && gtk_event_controller_focus_contains_focus(
                                                  GTK_EVENT_CONTROLLER_FOCUS(focus_));
    if (focused || (options_ & ECO_NOHIDESEL) != 0)
        view_.remove_css_class(kHiddenSelectionClass);
    else
        view_.add_css_class(kHiddenSelectionClass);
}

void TTextViewEditor::ApplyLanguage() {
    const char* language = LanguageOfCharSet(charSet_);
    if (*language == '\0') {
        languageTag_->property_language_set() = false;
    } else {
        languageTag_->property_language() = language;
    }
    buffer_->apply_tag(languageTag_, buffer_->begin(), buffer_->end());
}

void TTextViewEditor::SetLinkDetection(bool on) {
    detectLinks_ = on;
    buffer_->remove_tag(linkTag_, buffer_->begin(), buffer_->end());
    if (on) TagRange(buffer_->begin(), buffer_->end());
}

void TTextViewEditor::ApplyEditable() {
    view_.set_editable((options_ & ECO_READONLY) == 0 && landing_ == nullptr);
}

void TTextViewEditor::Paste() {
    // One paste at a time: a second one would land in the middle of the first.
    if (pasteRead_ != nullptr || landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_.gobj()));
        return;
    }
    if (!view_.get_editable()) return;
    pasteRead_ = g_cancellable_new();
    gdk_clipboard_read_text_async(gtk_widget_get_clipboard(GTK_WIDGET(view_.gobj())), pasteRead_,
                                  OnPasteRead,
                                  new PasteRequest{this, G_CANCELLABLE(g_object_ref(pasteRead_))});
}

void TTextViewEditor::OnPasteRead(GObject* clipboard, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    TPiecedInsertion::TText text(
        gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr), &g_free);
    const bool cancelled = g_cancellable_is_cancelled(request->cancellable);
    g_object_unref(request->cancellable);
    if (cancelled) return;  // the editor is gone
    TTextViewEditor* editor = request->editor;
    g_clear_object(&editor->pasteRead_);
    // A clipboard without text pastes nothing, as before.
    if (text != nullptr) editor->LandPaste(std::move(text));
}

void TTextViewEditor::LandPaste(TPiecedInsertion::TText text) {
    if (!view_.get_editable()) return;  // made read-only while the clipboard was read
    const size_t length = strlen(text.get());
    // What the toolkit's own paste does: the pasted text takes the selection's place, the
    // whole as one action, and the view shows the caret after it.
    buffer_->begin_user_action();
    buffer_->erase_selection(true, true);
    if (length <= TPiecedInsertion::kPieceBytes) {
        buffer_->insert_interactive_at_cursor(ValidUtf8(text.get(), length));
        buffer_->end_user_action();
        view_.scroll_to(buffer_->get_insert());
        return;
    }
    // Megabytes: checked, cut at the editor's limit and inserted piece by piece, so that no
    // step walks the whole text at once.
    const int room = std::max(0, textLimit_ - buffer_->get_char_count());
    landing_ = std::make_unique<TPiecedInsertion>(
        buffer_, buffer_->get_insert()->get_iter(), std::move(text), length,
        static_cast<size_t>(room), [this] { PasteLanded(); });
    buffer_->end_user_action();  // the landing keeps its own action open until the last piece
    ApplyEditable();
}

void TTextViewEditor::PasteLanded() {
    // Cut at the limit, as a paste in one piece is.
    if (landing_->Cut()) gtk_widget_error_bell(GTK_WIDGET(view_.gobj()));
    // The caret ends after the pasted text, wherever a click put it meanwhile.
    buffer_->place_cursor(landing_->End());
    landing_.reset();
    ApplyEditable();
    view_.scroll_to(buffer_->get_insert());
}

void TTextViewEditor::FinishPaste() {
    if (landing_ == nullptr) return;
    landing_->Finish();
    PasteLanded();
}

void TTextViewEditor::TagRange(const Gtk::TextIter& start, const Gtk::TextIter& end) {
    buffer_->apply_tag(languageTag_, start, end);
    if (!detectLinks_) return;

    // Links never span white space, so the words touching the change are all that can differ.
    // A word of kLongestLink characters or more holds no link, so the search for its ends stops
    // that far out: a keystroke in a line of any length looks at a bounded stretch of it.
    const auto isSpace = [](gunichar c) { return g_unichar_isspace(c) != 0; };
    Gtk::TextIter from = start, to = end;
    int steps = 0;
    while (steps < kLongestLink && from.backward_char() && !isSpace(from.get_char())) ++steps;
    const bool cutBefore = steps == kLongestLink;  // in the middle of an over-long word
    if (isSpace(from.get_char())) from.forward_char();
    steps = 0;
    while (steps < kLongestLink && !to.is_end() && !isSpace(to.get_char())) {
        to.forward_char();
        ++steps;
    }
    const bool cutAfter = steps == kLongestLink;

    // Marked links are shorter than kLongestLink and hold no white space, so every one this
    // change can have altered lies within the stretch: clearing it clears every stale one. A
    // stretch without any is left alone, since every change of tags in a line makes the
    // toolkit find its positions in the line anew, which costs a walk along all of it.
    Gtk::TextIter toggle = from;
    if (from.has_tag(linkTag_) ||
        (toggle.forward_to_tag_toggle(linkTag_) && toggle.compare(to) < 0)) {
        buffer_->remove_tag(linkTag_, from, to);
    }
    const std::string text = buffer_->get_text(from, to, true).raw();
    glong length = 0;
    std::unique_ptr<gunichar, decltype(&g_free)> characters(
        g_utf8_to_ucs4_fast(text.data(), static_cast<glong>(text.size()), &length), &g_free);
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
    Gtk::TextIter at = from;
    StepForward(at, skipped);
    size_t atIndex = 0;
    for (const TLinkRange& link : FindLinks(view)) {
        if (link.End - link.Start >= static_cast<size_t>(kLongestLink)) continue;
        StepForward(at, link.Start - atIndex);
        Gtk::TextIter linkEnd = at;
        StepForward(linkEnd, link.End - link.Start);
        buffer_->apply_tag(linkTag_, at, linkEnd);
        at = linkEnd;
        atIndex = link.End;
    }
}

void TTextViewEditor::OnInsertText(GtkTextBuffer* buffer, GtkTextIter* location, char* text,
                                   int length, gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    // Undo and redo replay the history exactly; cutting them would leave it out of step.
    if (editor->replayingHistory_) return;
    const glong room =
        static_cast<glong>(editor->textLimit_) - gtk_text_buffer_get_char_count(buffer);
    if (g_utf8_strlen(text, length) <= room) return;

    // Too long: take what fits in place of the whole, so nothing already in the pane is lost.
    g_signal_stop_emission_by_name(buffer, "insert-text");
    gtk_widget_error_bell(GTK_WIDGET(editor->view_.gobj()));
    if (room > 0) {
        const char* cut = g_utf8_offset_to_pointer(text, room);
        gtk_text_buffer_insert(buffer, location, text, static_cast<int>(cut - text));
    }
}

void TTextViewEditor::OnTextInserted(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                                     gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    const Gtk::TextIter end = Glib::wrap_iter(location);
    Gtk::TextIter start = end;
    start.backward_chars(static_cast<int>(g_utf8_strlen(text, length)));
    editor->TagRange(start, end);
    if (!editor->replayingHistory_) editor->QueueTrimHistory();
}

void TTextViewEditor::OnRangeDeleted(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*,
                                     gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    const Gtk::TextIter at = Glib::wrap_iter(start);
    editor->TagRange(at, at);
    if (!editor->replayingHistory_) editor->QueueTrimHistory();
}

void TTextViewEditor::OnHistoryReplayStart(GtkTextBuffer*, gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    editor->TrimHistory();  // whatever asks for the undo: the limit holds before it
    editor->replayingHistory_ = true;
}

void TTextViewEditor::OnHistoryReplayEnd(GtkTextBuffer*, gpointer self) {
    static_cast<TTextViewEditor*>(self)->replayingHistory_ = false;
}

void TTextViewEditor::OnPasteClipboard(GtkTextView* view, gpointer self) {
    g_signal_stop_emission_by_name(view, "paste-clipboard");
    static_cast<TTextViewEditor*>(self)->Paste();
}

bool TTextViewEditor::CopyLargeSelection() {
    Gtk::TextIter start, end;
    if (!buffer_->get_selection_bounds(start, end) ||
        end.get_offset() - start.get_offset() <= kLargeCopyCharacters) {
        return false;
    }
    GdkContentProvider* content = NewChunkedTextProvider(buffer_->get_text(start, end, true).raw());
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(view_.gobj())), content);
    g_object_unref(content);
    return true;
}

void TTextViewEditor::OnCopyClipboard(GtkTextView* view, gpointer self) {
    if (static_cast<TTextViewEditor*>(self)->CopyLargeSelection()) {
        g_signal_stop_emission_by_name(view, "copy-clipboard");
    }
}

void TTextViewEditor::OnCutClipboard(GtkTextView* view, gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    if (!editor->view_.get_editable() || !editor->CopyLargeSelection()) return;
    g_signal_stop_emission_by_name(view, "cut-clipboard");
    // As the toolkit's cut: the selection goes as one action, and the caret stays in view.
    editor->buffer_->begin_user_action();
    editor->buffer_->erase_selection(true, true);
    editor->buffer_->end_user_action();
    editor->view_.scroll_to(editor->buffer_->get_insert());
}

void TTextViewEditor::OnSecondaryPress(GtkGestureClick* gesture, int, double, double, gpointer) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}
