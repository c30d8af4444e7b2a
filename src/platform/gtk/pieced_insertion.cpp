#include "platform/gtk/pieced_insertion.h"

#include <algorithm>
#include <string>

#include "platform/vcl/ui_callback.h"

namespace {

// Whether a line break ends just before `end` (a CR LF counts once, after its LF).
bool BreakEndsAt(const char* text, size_t length, size_t end) {
    const char last = text[end - 1];
    return last == '\n' || (last == '\r' && (end == length || text[end] != '\n'));
}

// The end of the piece that starts at `from`: after the last line break within kPieceBytes, so
// that every piece lays out only lines of its own (a piece that continued a line would have the
// view lay out the whole line again, piece after piece). A line longer than a piece goes in
// whole, as it would in one step.
size_t PieceEnd(const char* text, size_t length, size_t from) {
    const size_t limit = std::min(length, from + TPiecedInsertion::kPieceBytes);
    if (limit == length) return length;
    for (size_t end = limit; end > from; --end) {
        if (BreakEndsAt(text, length, end)) return end;
    }
    for (size_t end = limit + 1; end < length; ++end) {
        if (BreakEndsAt(text, length, end)) return end;
    }
    return length;
}

}  // namespace

TPiecedInsertion::TPiecedInsertion(GtkTextBuffer* buffer, const GtkTextIter& at, TText text,
                                   size_t length, size_t maxCharacters,
                                   std::function<void()> landed)
    : buffer_(TGObjectPtr<GtkTextBuffer>::Hold(buffer)),
      end_(
          TGObjectPtr<GtkTextMark>::Hold(gtk_text_buffer_create_mark(buffer, nullptr, &at, FALSE))),
      text_(std::move(text)),
      length_(length),
      room_(maxCharacters),
      landed_(std::move(landed)) {
    gtk_text_buffer_begin_user_action(buffer);
    source_.Hold(g_idle_add_full(TPiecedInsertion::kPiecePriority, &TPiecedInsertion::OnIdle, this,
                                 nullptr));
}

TPiecedInsertion::~TPiecedInsertion() {
    source_.Remove();
    EndAction();
    gtk_text_buffer_delete_mark(buffer_.get(), end_.get());
}

GtkTextIter TPiecedInsertion::End() const {
    GtkTextIter end;
    gtk_text_buffer_get_iter_at_mark(buffer_.get(), &end, end_.get());
    return end;
}

void TPiecedInsertion::Finish() {
    source_.Remove();
    while (!Landed()) InsertPiece();
    EndAction();
}

void TPiecedInsertion::InsertPiece() {
    const size_t end = PieceEnd(text_.get(), length_, next_);
    std::string piece(text_.get() + next_, end - next_);
    next_ = end;
    if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) {
        const TCHandle<char, g_free> valid(
            g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size())));
        piece = valid.get();
    }
    const auto characters =
        static_cast<size_t>(g_utf8_strlen(piece.data(), static_cast<gssize>(piece.size())));
    if (characters > room_) {
        piece.resize(static_cast<size_t>(
            g_utf8_offset_to_pointer(piece.data(), static_cast<glong>(room_)) - piece.data()));
        cut_ = true;
        next_ = length_;  // nothing more fits
    }
    room_ -= std::min(room_, characters);
    GtkTextIter at = End();
    gtk_text_buffer_insert(buffer_.get(), &at, piece.data(), static_cast<int>(piece.size()));
}

void TPiecedInsertion::EndAction() {
    if (!actionOpen_) return;
    actionOpen_ = false;
    gtk_text_buffer_end_user_action(buffer_.get());
}

gboolean TPiecedInsertion::OnIdle(gpointer data) {
    auto* self = static_cast<TPiecedInsertion*>(data);
    bool failed = true;
    GuardUICallback(nullptr, [&] {
        if (!self->Landed()) self->InsertPiece();
        failed = false;
    });
    // A piece that failed (reported as any failure) ends the paste where it stands: the pieces
    // in the pane stay, one action, and the editor hears that the paste is over.
    if (!failed && !self->Landed()) return G_SOURCE_CONTINUE;
    self->source_.Ended();
    self->EndAction();
    // Last: it may destroy this object (and with it the function itself).
    const std::function<void()> landed = std::move(self->landed_);
    if (landed) GuardUICallback(nullptr, landed);
    return G_SOURCE_REMOVE;
}
