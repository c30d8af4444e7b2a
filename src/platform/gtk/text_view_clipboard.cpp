#include "platform/gtk/text_view_clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/gtk/chunked_text_provider.h"
#include "platform/gtk/guarded_callback.h"
#include "platform/gtk/text_view_basics.h"

namespace {

// A selection of more characters than this is copied through content of our own that other
// programs receive in small pieces; a smaller one as the toolkit copies it.
constexpr int kLargeCopyCharacters = 1'000'000;

// A clipboard read on its way: the cancellable tells the answer whether the editor is gone.
struct PasteRequest {
    TTextViewClipboard* clipboard;
    TGObjectPtr<GCancellable> cancellable;
};

}  // namespace

TTextViewClipboard::TTextViewClipboard(GtkTextView* view, std::function<int()> textLimit,
                                       std::function<void()> landingChanged)
    : view_(view),
      buffer_(gtk_text_view_get_buffer(view)),
      textLimit_(std::move(textLimit)),
      landingChanged_(std::move(landingChanged)) {}

TTextViewClipboard::~TTextViewClipboard() {
    if (pasteRead_) g_cancellable_cancel(pasteRead_.get());
}

void TTextViewClipboard::Connect(TSignalConnections& signals) {
    signals.Connect(view_, "paste-clipboard", G_CALLBACK(Guarded<OnPasteClipboard>), this);
    signals.Connect(view_, "copy-clipboard", G_CALLBACK(Guarded<OnCopyClipboard>), this);
    signals.Connect(view_, "cut-clipboard", G_CALLBACK(Guarded<OnCutClipboard>), this);
}

void TTextViewClipboard::Paste() {
    // One paste at a time: a second one would land in the middle of the first.
    if (pasteRead_ || landing_ != nullptr) {
        gtk_widget_error_bell(GTK_WIDGET(view_));
        return;
    }
    if (!gtk_text_view_get_editable(view_)) return;
    pasteRead_ = TGObjectPtr<GCancellable>::Adopt(g_cancellable_new());
    gdk_clipboard_read_text_async(
        gtk_widget_get_clipboard(GTK_WIDGET(view_)), pasteRead_.get(), Guarded<OnPasteRead>,
        new PasteRequest{this, TGObjectPtr<GCancellable>::Hold(pasteRead_.get())});
}

void TTextViewClipboard::OnPasteRead(GObject* clipboard, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    TPiecedInsertion::TText text(
        gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr));
    if (g_cancellable_is_cancelled(request->cancellable.get())) return;  // the editor is gone
    TTextViewClipboard* self = request->clipboard;
    self->pasteRead_.reset();
    // A clipboard without text pastes nothing, as before.
    if (text != nullptr) self->LandPaste(std::move(text));
}

void TTextViewClipboard::LandPaste(TPiecedInsertion::TText text) {
    // Made read-only while the clipboard was read.
    if (!gtk_text_view_get_editable(view_)) return;
    const size_t length = strlen(text.get());
    // What the toolkit's own paste does: the pasted text takes the selection's place, the
    // whole as one action, and the view shows the caret after it.
    gtk_text_buffer_begin_user_action(buffer_);
    gtk_text_buffer_delete_selection(buffer_, TRUE, TRUE);
    if (length <= TPiecedInsertion::kPieceBytes) {
        const std::string valid = ValidUtf8({text.get(), length});
        gtk_text_buffer_insert_interactive_at_cursor(buffer_, valid.data(),
                                                     static_cast<int>(valid.size()), TRUE);
        gtk_text_buffer_end_user_action(buffer_);
        ScrollToCaret(view_);
        return;
    }
    // Megabytes: checked, cut at the editor's limit and inserted piece by piece, so that no
    // step walks the whole text at once.
    const int room = std::max(0, textLimit_() - gtk_text_buffer_get_char_count(buffer_));
    landing_ =
        std::make_unique<TPiecedInsertion>(buffer_, IterAtCaret(buffer_), std::move(text), length,
                                           static_cast<size_t>(room), [this] { PasteLanded(); });
    // The landing keeps its own action open until the last piece.
    gtk_text_buffer_end_user_action(buffer_);
    landingChanged_();
}

void TTextViewClipboard::PasteLanded() {
    // Cut at the limit, as a paste in one piece is.
    if (landing_->Cut()) gtk_widget_error_bell(GTK_WIDGET(view_));
    // The caret ends after the pasted text, wherever a click put it meanwhile.
    const GtkTextIter end = landing_->End();
    gtk_text_buffer_place_cursor(buffer_, &end);
    landing_.reset();
    landingChanged_();
    ScrollToCaret(view_);
}

void TTextViewClipboard::FinishPaste() {
    if (landing_ == nullptr) return;
    landing_->Finish();
    PasteLanded();
}

bool TTextViewClipboard::CopyLargeSelection() {
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(buffer_, &start, &end) ||
        gtk_text_iter_get_offset(&end) - gtk_text_iter_get_offset(&start) <= kLargeCopyCharacters) {
        return false;
    }
    const auto content =
        TGObjectPtr<GdkContentProvider>::Adopt(NewChunkedTextProvider(TextBetween(start, end)));
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(view_)), content.get());
    return true;
}

void TTextViewClipboard::OnPasteClipboard(GtkTextView* view, gpointer self) {
    g_signal_stop_emission_by_name(view, "paste-clipboard");
    static_cast<TTextViewClipboard*>(self)->Paste();
}

void TTextViewClipboard::OnCopyClipboard(GtkTextView* view, gpointer self) {
    if (static_cast<TTextViewClipboard*>(self)->CopyLargeSelection()) {
        g_signal_stop_emission_by_name(view, "copy-clipboard");
    }
}

void TTextViewClipboard::OnCutClipboard(GtkTextView* view, gpointer self) {
    auto* clipboard = static_cast<TTextViewClipboard*>(self);
    if (!gtk_text_view_get_editable(view) || !clipboard->CopyLargeSelection()) return;
    g_signal_stop_emission_by_name(view, "cut-clipboard");
    // As the toolkit's cut: the selection goes as one action, and the caret stays in view.
    GtkTextBuffer* buffer = clipboard->buffer_;
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
    gtk_text_buffer_end_user_action(buffer);
    ScrollToCaret(view);
}
