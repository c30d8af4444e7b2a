#pragma once
// Lands a long text in a text buffer a piece at a time from the main loop, so that the window
// goes on drawing (the animation included) between pieces instead of standing still until the
// whole text is in. The buffer sees one user action from the first piece to the last, so its
// history holds the whole insertion as one action.

#include <gtk/gtk.h>

#include <functional>

#include "platform/base/c_handle.h"
#include "platform/gtk/gobject_holders.h"

class TPiecedInsertion {
public:
    using TText = TCHandle<char, g_free>;

    // Pieces end at line breaks and are at most this many bytes, unless a line is longer.
    static constexpr size_t kPieceBytes = 128 * 1024;
    // Right after the window's redraw: a frame that is due is drawn before the next piece goes
    // in, and input (default priority) is handled first.
    static constexpr int kPiecePriority = GDK_PRIORITY_REDRAW + 1;

    // Inserts `length` bytes of `text` at `at` from the main loop, piece by piece, each where the
    // one before ended, and no more than `maxCharacters` characters (the rest is left out).
    // Invalid UTF-8 is replaced piece by piece. `landed` runs from the main loop once the last
    // piece is in; it may destroy this object.
    TPiecedInsertion(GtkTextBuffer* buffer, const GtkTextIter& at, TText text, size_t length,
                     size_t maxCharacters, std::function<void()> landed);
    // Ends the insertion where it stands (what is in stays in) without calling `landed`.
    ~TPiecedInsertion();
    TPiecedInsertion(const TPiecedInsertion&) = delete;
    TPiecedInsertion& operator=(const TPiecedInsertion&) = delete;

    bool Landed() const { return next_ == length_; }
    // Whether the text was cut at `maxCharacters` (known once the insertion has got there).
    bool Cut() const { return cut_; }
    // Where the text inserted so far ends.
    GtkTextIter End() const;
    // Inserts the rest now and closes the action, without calling `landed`.
    void Finish();

private:
    void InsertPiece();
    void EndAction();
    static gboolean OnIdle(gpointer self);

    TGObjectPtr<GtkTextBuffer> buffer_;
    TGObjectPtr<GtkTextMark> end_;  // where the next piece goes
    TText text_;
    size_t length_;
    size_t next_ = 0;  // the first byte not yet inserted
    size_t room_;      // characters that may still go in
    bool cut_ = false;
    std::function<void()> landed_;
    TMainLoopSource source_;
    bool actionOpen_ = true;
};
