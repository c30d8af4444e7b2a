#include "platform/gtk/text_view_editor.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>

#include "platform/base/c_handle.h"
#include "platform/gtk/chunked_text_provider.h"
#include "platform/gtk/guarded_callback.h"
#include "platform/gtk/link_detection.h"
#include "platform/gtk/pane_scroll_bars.h"
#include "platform/gtk/rtf_text.h"
#include "platform/gtk/top_line_anchor.h"
#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/font.h"
#include "platform/vcl/ui_callback.h"

namespace {

constexpr LRESULT E_INVALIDARG = static_cast<LRESULT>(0x80070057);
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
    const TCHandle<char, g_free> valid(g_utf8_make_valid(text, static_cast<gssize>(length)));
    return valid.get();
}

void AddCssProvider(GtkWidget* widget, GtkCssProvider* provider) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// A clipboard read on its way: the cancellable tells the answer whether the editor is gone.
struct PasteRequest {
    TTextViewEditor* editor;
    TGObjectPtr<GCancellable> cancellable;
};

// Marks the view while its selection is not to be shown.
constexpr const char* kHiddenSelectionClass = "hidden-selection";

// Moves `at` forward by `count` characters, or to the end. One character at a time works on the
// iterator's own position, so it costs `count` steps whatever the length of the line.
void StepForward(GtkTextIter& at, size_t count) {
    for (size_t i = 0; i < count && gtk_text_iter_forward_char(&at); ++i) {
    }
}

// The text from start to end, hidden characters included.
std::string TextBetween(const GtkTextIter& start, const GtkTextIter& end) {
    const TCHandle<char, g_free> text(gtk_text_iter_get_text(&start, &end));
    return text.get();
}

GtkTextIter IterAtOffset(GtkTextBuffer* buffer, int offset) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    return at;
}

GtkTextIter IterAtCaret(GtkTextBuffer* buffer) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    return at;
}

void LoadCss(GtkCssProvider* provider, const std::string& css) {
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
}

}  // namespace

TTextViewEditor::TTextViewEditor()
    : frame_(TGObjectPtr<GtkWidget>::Hold(gtk_scrolled_window_new())),
      view_(TGObjectPtr<GtkTextView>::Hold(GTK_TEXT_VIEW(gtk_text_view_new()))),
      buffer_(TGObjectPtr<GtkTextBuffer>::Hold(gtk_text_view_get_buffer(view_.get()))),
      languageTag_(TGObjectPtr<GtkTextTag>::Hold(
          gtk_text_buffer_create_tag(buffer_.get(), nullptr, nullptr))),
      linkTag_(TGObjectPtr<GtkTextTag>::Hold(
          gtk_text_buffer_create_tag(buffer_.get(), nullptr, nullptr))),
      viewStyle_(TGObjectPtr<GtkCssProvider>::Adopt(gtk_css_provider_new())),
      frameStyle_(TGObjectPtr<GtkCssProvider>::Adopt(gtk_css_provider_new())) {
    const GdkRGBA blue{0.0f, 0.0f, 1.0f, 1.0f};
    g_object_set(linkTag_.get(), "underline", PANGO_UNDERLINE_SINGLE, "foreground-rgba", &blue,
                 nullptr);

    GtkTextView* textView = view_.get();
    GtkWidget* view = GTK_WIDGET(textView);
    gtk_text_view_set_wrap_mode(textView, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_accepts_tab(textView, FALSE);
    gtk_text_view_set_left_margin(textView, 1);
    gtk_text_view_set_right_margin(textView, 1);
    AddCssProvider(view, viewStyle_.get());

    // No context menu: neither the secondary button nor the menu key brings one up.
    gtk_widget_action_set_enabled(view, "menu.popup", FALSE);
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
    g_signal_connect(secondary, "pressed", G_CALLBACK(OnSecondaryPress), nullptr);
    gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(secondary));

    focus_ = gtk_event_controller_focus_new();
    gtk_widget_add_controller(view, focus_);

    GtkScrolledWindow* frame = GTK_SCROLLED_WINDOW(frame_.get());
    gtk_scrolled_window_set_policy(frame, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(frame, FALSE);
    gtk_scrolled_window_set_child(frame, view);
    AddCssProvider(frame_.get(), frameStyle_.get());
    PaintScrollBarsFromColourTable(frame);
    // A screen reader would otherwise announce the pane by its widget's type name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Editor",
                                   -1);

    ConnectSignals();
    ApplyUndoLevels();
    ApplyStyle();
    ApplyLanguage();
}

void TTextViewEditor::ConnectSignals() {
    // The selection is hidden while the pane has no focus, unless told to keep it shown; the
    // focus also leaves when another window is activated. The controller's "leave" comes before
    // its state changes, the notification after.
    signals_.Connect(focus_, "notify::contains-focus",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         GuardUICallback(nullptr, [self] {
                             static_cast<TTextViewEditor*>(self)->UpdateSelectionShown();
                         });
                     }),
                     this);

    GtkTextBuffer* buffer = buffer_.get();
    GtkWidget* view = GTK_WIDGET(view_.get());
    signals_.Connect(buffer, "insert-text", G_CALLBACK(Guarded<OnInsertText>), this);
    signals_.ConnectAfter(buffer, "insert-text", G_CALLBACK(Guarded<OnTextInserted>), this);
    signals_.ConnectAfter(buffer, "delete-range", G_CALLBACK(Guarded<OnRangeDeleted>), this);
    // Every change the view shows (text, caret, tags, the scrolled position) gets the view laid
    // out in the coming frame's layout phase. Left alone, a change made while a frame is under
    // way (input is handled in the frame's first phase, a smooth scroll moves in its update
    // phase) is measured only while the view draws itself, and the scroll bar's range then
    // changes after the scroll bar was laid out: the toolkit is asked to draw a part of it that
    // has no size.
    for (const char* signal : {"changed", "apply-tag", "remove-tag"}) {
        signals_.Connect(buffer, signal, G_CALLBACK(RelayoutView), view, G_CONNECT_SWAPPED);
    }
    signals_.Connect(buffer, "mark-set", G_CALLBACK(OnMarkSet), view);
    signals_.Connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)), "value-changed",
                     G_CALLBACK(RelayoutView), view, G_CONNECT_SWAPPED);
    signals_.Connect(view, "paste-clipboard", G_CALLBACK(Guarded<OnPasteClipboard>), this);
    signals_.Connect(view, "copy-clipboard", G_CALLBACK(Guarded<OnCopyClipboard>), this);
    signals_.Connect(view, "cut-clipboard", G_CALLBACK(Guarded<OnCutClipboard>), this);
    signals_.Connect(buffer, "undo", G_CALLBACK(Guarded<OnHistoryReplayStart>), this);
    signals_.ConnectAfter(buffer, "undo", G_CALLBACK(OnHistoryReplayEnd), this);
    signals_.Connect(buffer, "redo", G_CALLBACK(Guarded<OnHistoryReplayStart>), this);
    signals_.ConnectAfter(buffer, "redo", G_CALLBACK(OnHistoryReplayEnd), this);
}

TTextViewEditor::~TTextViewEditor() {
    ANIMPAD_REQUIRE_UI_THREAD();
    // A paste still being read finds its request cancelled and leaves the editor alone; one
    // landing stops where it stands.
    if (pasteRead_) g_cancellable_cancel(pasteRead_.get());
    landing_.reset();
    trimQueued_.Remove();
    signals_.DisconnectAll();
    if (gtk_widget_get_parent(frame_.get()) != nullptr) gtk_widget_unparent(frame_.get());
}

void TTextViewEditor::SetBounds(const TRect& bounds) {
    ANIMPAD_REQUIRE_UI_THREAD();
    bounds_ = bounds;
    gtk_widget_set_size_request(frame_.get(), std::max(0, bounds.Width()),
                                std::max(0, bounds.Height()));
    if (GtkWidget* layer = gtk_widget_get_parent(frame_.get()); layer && GTK_IS_FIXED(layer))
        gtk_fixed_move(GTK_FIXED(layer), frame_.get(), bounds.Left, bounds.Top);
}

void TTextViewEditor::SetVisible(bool visible) {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_set_visible(frame_.get(), visible);
}

void TTextViewEditor::SetEnabled(bool enabled) {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_set_sensitive(frame_.get(), enabled);
}

void TTextViewEditor::SetFocus() {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

bool TTextViewEditor::Focused() const {
    ANIMPAD_REQUIRE_UI_THREAD();
    return gtk_widget_has_focus(GTK_WIDGET(view_.get()));
}

std::string TTextViewEditor::Text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
    return TextBetween(start, end);
}

void TTextViewEditor::ScrollToCaret() {
    gtk_text_view_scroll_to_mark(view_.get(), gtk_text_buffer_get_insert(buffer_.get()), 0.0, FALSE,
                                 0.0, 0.0);
}

LRESULT TTextViewEditor::Perform(unsigned message, WPARAM wParam, LPARAM lParam) {
    ANIMPAD_REQUIRE_UI_THREAD();
    switch (message) {
    case WM_SETTEXT:
        SetText(reinterpret_cast<const char*>(lParam));
        return 1;
    case WM_GETTEXTLENGTH:
        return gtk_text_buffer_get_char_count(buffer_.get());
    case WM_SETFONT:
        return 0;  // the font arrives as the default character format
    case WM_UNDO:
        return Undo();
    case EM_REDO:
        return Redo();
    case EM_CANUNDO:
        TrimHistory();
        return gtk_text_buffer_get_can_undo(buffer_.get()) ? 1 : 0;
    case EM_CANREDO:
        return gtk_text_buffer_get_can_redo(buffer_.get()) ? 1 : 0;
    case EM_EMPTYUNDOBUFFER:
        EmptyUndoHistory();
        return 0;
    case EM_GETMODIFY:
        return gtk_text_buffer_get_modified(buffer_.get()) ? 1 : 0;
    case EM_SETMODIFY:
        gtk_text_buffer_set_modified(buffer_.get(), wParam != 0);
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
        ScrollToCaret();
        return 0;
    default:
        return 0;
    }
}

void TTextViewEditor::SetText(const char* text) {
    FinishPaste();
    const std::string valid = text == nullptr ? std::string() : ValidUtf8(text, strlen(text));
    gtk_text_buffer_begin_irreversible_action(buffer_.get());
    gtk_text_buffer_set_text(buffer_.get(), valid.data(), static_cast<int>(valid.size()));
    gtk_text_buffer_end_irreversible_action(buffer_.get());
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
    return gtk_text_buffer_get_char_count(buffer_.get());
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
    if (gtk_text_buffer_get_char_count(buffer_.get()) != 0) return E_INVALIDARG;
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
    const int count = gtk_text_buffer_get_char_count(buffer_.get());
    if (range->Min < 0) {
        // A negative start only drops the selection, leaving the caret where it is.
        const GtkTextIter caret = IterAtCaret(buffer_.get());
        gtk_text_buffer_place_cursor(buffer_.get(), &caret);
        return gtk_text_iter_get_offset(&caret);
    }
    const int end = range->Max < 0 || range->Max > count ? count : range->Max;
    const int start = std::min(range->Min, count);
    const GtkTextIter insert = IterAtOffset(buffer_.get(), end);
    const GtkTextIter bound = IterAtOffset(buffer_.get(), start);
    gtk_text_buffer_select_range(buffer_.get(), &insert, &bound);
    return end;
}

LRESULT TTextViewEditor::GetSelection(TCharRange* range) const {
    if (range == nullptr) return 0;
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(buffer_.get(), &start, &end);
    range->Min = gtk_text_iter_get_offset(&start);
    range->Max = gtk_text_iter_get_offset(&end);
    return 0;
}

LRESULT TTextViewEditor::Undo() {
    // The paste landing is the latest action, and it is not complete yet.
    if (landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_.get()));
        return 0;
    }
    TrimHistory();
    if (!gtk_text_buffer_get_can_undo(buffer_.get())) return 0;
    gtk_text_buffer_undo(buffer_.get());
    ScrollToCaret();
    return 1;
}

LRESULT TTextViewEditor::Redo() {
    if (landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_.get()));
        return 0;
    }
    if (!gtk_text_buffer_get_can_redo(buffer_.get())) return 0;
    gtk_text_buffer_redo(buffer_.get());
    ScrollToCaret();
    return 1;
}

void TTextViewEditor::EmptyUndoHistory() {
    FinishPaste();
    // An irreversible action is the buffer's way to forget everything before it.
    gtk_text_buffer_begin_irreversible_action(buffer_.get());
    gtk_text_buffer_end_irreversible_action(buffer_.get());
}

void TTextViewEditor::ApplyUndoLevels() {
    undoLevels_ = (textMode_ & TM_SINGLELEVELUNDO) != 0 ? std::min(undoLimit_, 1u) : undoLimit_;
    // The control reads 0 as "no undo". The buffer's own limit stays off (0 is unlimited there):
    // it trims before it merges a keystroke into the action being typed, which would cost a
    // full history its oldest action early. TrimHistory keeps the limit instead.
    gtk_text_buffer_set_enable_undo(buffer_.get(), undoLevels_ > 0);
    gtk_text_buffer_set_max_undo_levels(buffer_.get(), 0);
    TrimHistory();
}

void TTextViewEditor::TrimHistory() {
    trimQueued_.Remove();
    if (undoLevels_ == 0) return;
    // Drops the oldest actions beyond the limit.
    gtk_text_buffer_set_max_undo_levels(buffer_.get(), undoLevels_);
    gtk_text_buffer_set_max_undo_levels(buffer_.get(), 0);
}

void TTextViewEditor::QueueTrimHistory() {
    // Once the edit in progress has settled into the history (typing merges into its action
    // only after the buffer's signals are through).
    if (trimQueued_.Pending()) return;
    trimQueued_.Hold(g_idle_add(
        +[](gpointer self) -> gboolean {
            auto* editor = static_cast<TTextViewEditor*>(self);
            editor->trimQueued_.Ended();
            GuardUICallback(nullptr, [editor] { editor->TrimHistory(); });
            return G_SOURCE_REMOVE;
        },
        this));
}

void TTextViewEditor::ApplyStyle() {
    // Points become pixels at the screen's resolution, as the pane's font became points.
    const int pixels = std::max(1, (heightTwips_ * ScreenPixelsPerInch() + 720) / 1440);
    std::string decoration;
    if (underline_) decoration += " underline";
    if (strikeout_) decoration += " line-through";
    if (decoration.empty()) decoration = " none";

    // Every colour the pane shows comes from the system-colour table, as its background does:
    // a theme's text colour (white in a dark theme) on the stored white would be unreadable.
    // The view draws its text and caret in the view's own colour, not its text node's.
    const std::string text = CssRgb(autoColor_ ? clWindowText : textColor_);
    std::ostringstream css;
    css << "textview { font-family: " << CssString(face_) << "; font-size: " << pixels
        << "px; font-weight: " << weight_ << "; font-style: " << (italic_ ? "italic" : "normal")
        << "; text-decoration-line:" << decoration << "; color: " << text
        << "; caret-color: " << text << "; -gtk-secondary-caret-color: " << text << "; }\n"
        << "textview text { color: " << text << "; background-color: " << CssRgb(background_)
        << "; }\n"
        << "textview text selection { color: " << CssRgb(clHighlightText)
        << "; background-color: " << CssRgb(clHighlight)
        << "; }\n"
        // A clear selection colour leaves the text as it is drawn unselected.
        << "textview." << kHiddenSelectionClass
        << " text selection { color: transparent; background-color: transparent; }\n";
    KeepTopLineInView(view_.get(), [&] { LoadCss(viewStyle_.get(), css.str()); });

    LoadCss(frameStyle_.get(), "scrolledwindow { border: 1px solid " + CssRgb(clWindowFrame) +
                                   "; border-radius: 0; background-color: " + CssRgb(background_) +
                                   "; }\n");
}

void TTextViewEditor::UpdateSelectionShown() {
    const bool focused = focus_ != nullptr && gtk_event_controller_focus_contains_focus(
                                                  GTK_EVENT_CONTROLLER_FOCUS(focus_));
    if (focused || (options_ & ECO_NOHIDESEL) != 0)
        gtk_widget_remove_css_class(GTK_WIDGET(view_.get()), kHiddenSelectionClass);
    else
        gtk_widget_add_css_class(GTK_WIDGET(view_.get()), kHiddenSelectionClass);
}

void TTextViewEditor::ApplyLanguage() {
    const char* language = LanguageOfCharSet(charSet_);
    if (*language == '\0') {
        g_object_set(languageTag_.get(), "language-set", FALSE, nullptr);
    } else {
        g_object_set(languageTag_.get(), "language", language, nullptr);
    }
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
    gtk_text_buffer_apply_tag(buffer_.get(), languageTag_.get(), &start, &end);
}

void TTextViewEditor::SetLinkDetection(bool on) {
    detectLinks_ = on;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
    gtk_text_buffer_remove_tag(buffer_.get(), linkTag_.get(), &start, &end);
    if (on) TagRange(start, end);
}

void TTextViewEditor::ApplyEditable() {
    gtk_text_view_set_editable(view_.get(), (options_ & ECO_READONLY) == 0 && landing_ == nullptr);
}

void TTextViewEditor::Paste() {
    // One paste at a time: a second one would land in the middle of the first.
    if (pasteRead_ || landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_.get()));
        return;
    }
    if (!gtk_text_view_get_editable(view_.get())) return;
    pasteRead_ = TGObjectPtr<GCancellable>::Adopt(g_cancellable_new());
    gdk_clipboard_read_text_async(
        gtk_widget_get_clipboard(GTK_WIDGET(view_.get())), pasteRead_.get(), Guarded<OnPasteRead>,
        new PasteRequest{this, TGObjectPtr<GCancellable>::Hold(pasteRead_.get())});
}

void TTextViewEditor::OnPasteRead(GObject* clipboard, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    TPiecedInsertion::TText text(
        gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr));
    if (g_cancellable_is_cancelled(request->cancellable.get())) return;  // the editor is gone
    TTextViewEditor* editor = request->editor;
    editor->pasteRead_.reset();
    // A clipboard without text pastes nothing, as before.
    if (text != nullptr) editor->LandPaste(std::move(text));
}

void TTextViewEditor::LandPaste(TPiecedInsertion::TText text) {
    // Made read-only while the clipboard was read.
    if (!gtk_text_view_get_editable(view_.get())) return;
    const size_t length = strlen(text.get());
    // What the toolkit's own paste does: the pasted text takes the selection's place, the
    // whole as one action, and the view shows the caret after it.
    GtkTextBuffer* buffer = buffer_.get();
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
    if (length <= TPiecedInsertion::kPieceBytes) {
        const std::string valid = ValidUtf8(text.get(), length);
        gtk_text_buffer_insert_interactive_at_cursor(buffer, valid.data(),
                                                     static_cast<int>(valid.size()), TRUE);
        gtk_text_buffer_end_user_action(buffer);
        ScrollToCaret();
        return;
    }
    // Megabytes: checked, cut at the editor's limit and inserted piece by piece, so that no
    // step walks the whole text at once.
    const int room = std::max(0, textLimit_ - gtk_text_buffer_get_char_count(buffer_.get()));
    landing_ =
        std::make_unique<TPiecedInsertion>(buffer, IterAtCaret(buffer), std::move(text), length,
                                           static_cast<size_t>(room), [this] { PasteLanded(); });
    // The landing keeps its own action open until the last piece.
    gtk_text_buffer_end_user_action(buffer);
    ApplyEditable();
}

void TTextViewEditor::PasteLanded() {
    // Cut at the limit, as a paste in one piece is.
    if (landing_->Cut()) gtk_widget_error_bell(GTK_WIDGET(view_.get()));
    // The caret ends after the pasted text, wherever a click put it meanwhile.
    const GtkTextIter end = landing_->End();
    gtk_text_buffer_place_cursor(buffer_.get(), &end);
    landing_.reset();
    ApplyEditable();
    ScrollToCaret();
}

void TTextViewEditor::FinishPaste() {
    if (landing_ == nullptr) return;
    landing_->Finish();
    PasteLanded();
}

void TTextViewEditor::TagRange(const GtkTextIter& start, const GtkTextIter& end) {
    GtkTextBuffer* buffer = buffer_.get();
    GtkTextTag* linkTag = linkTag_.get();
    gtk_text_buffer_apply_tag(buffer, languageTag_.get(), &start, &end);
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
        gtk_text_buffer_remove_tag(buffer, linkTag, &from, &to);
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
        gtk_text_buffer_apply_tag(buffer, linkTag, &at, &linkEnd);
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
    gtk_widget_error_bell(GTK_WIDGET(editor->view_.get()));
    if (room > 0) {
        const char* cut = g_utf8_offset_to_pointer(text, room);
        gtk_text_buffer_insert(buffer, location, text, static_cast<int>(cut - text));
    }
}

void TTextViewEditor::OnTextInserted(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                                     gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    const GtkTextIter end = *location;
    GtkTextIter start = end;
    gtk_text_iter_backward_chars(&start, static_cast<int>(g_utf8_strlen(text, length)));
    editor->TagRange(start, end);
    if (!editor->replayingHistory_) editor->QueueTrimHistory();
}

void TTextViewEditor::OnRangeDeleted(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*,
                                     gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    editor->TagRange(*start, *start);
    if (!editor->replayingHistory_) editor->QueueTrimHistory();
}

void TTextViewEditor::RelayoutView(GtkWidget* view) {
    // The view alone is not enough. A widget asked for a layout while its parent was being laid
    // out can be left marked as waiting for one with nothing above it scheduled (GTK 4.8): the
    // request then stops at that mark, no layout comes, and the next frame paints a view without
    // an allocation. Asking on every widget up to the window always reaches the window.
    for (GtkWidget* widget = view; widget != nullptr; widget = gtk_widget_get_parent(widget))
        gtk_widget_queue_allocate(widget);
}

void TTextViewEditor::OnMarkSet(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark,
                                gpointer view) {
    // Only the caret and the selection's other end are the user's. The view keeps marks of its
    // own that it moves while it is being laid out; a layout asked for then would be left over
    // when the frame paints, and the view would be drawn without a current allocation.
    if (mark == gtk_text_buffer_get_insert(buffer) ||
        mark == gtk_text_buffer_get_selection_bound(buffer)) {
        RelayoutView(GTK_WIDGET(view));
    }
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
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(buffer_.get(), &start, &end) ||
        gtk_text_iter_get_offset(&end) - gtk_text_iter_get_offset(&start) <= kLargeCopyCharacters) {
        return false;
    }
    const auto content =
        TGObjectPtr<GdkContentProvider>::Adopt(NewChunkedTextProvider(TextBetween(start, end)));
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(view_.get())), content.get());
    return true;
}

void TTextViewEditor::OnCopyClipboard(GtkTextView* view, gpointer self) {
    if (static_cast<TTextViewEditor*>(self)->CopyLargeSelection()) {
        g_signal_stop_emission_by_name(view, "copy-clipboard");
    }
}

void TTextViewEditor::OnCutClipboard(GtkTextView* view, gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    if (!gtk_text_view_get_editable(view) || !editor->CopyLargeSelection()) return;
    g_signal_stop_emission_by_name(view, "cut-clipboard");
    // As the toolkit's cut: the selection goes as one action, and the caret stays in view.
    GtkTextBuffer* buffer = editor->buffer_.get();
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
    gtk_text_buffer_end_user_action(buffer);
    editor->ScrollToCaret();
}

void TTextViewEditor::OnSecondaryPress(GtkGestureClick* gesture, int, double, double, gpointer) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}
