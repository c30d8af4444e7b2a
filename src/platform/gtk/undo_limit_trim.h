#pragma once
// Workaround for the text buffer's own undo limit. Given a limit (max-undo-levels), GTK's
// buffer drops its oldest action before it merges a keystroke into the action being typed, so
// a history that is full loses its oldest action one keystroke early, though the keystroke
// makes no new action. The buffer's limit therefore stays off (0, unlimited there) and this
// keeps the limit instead: it trims the history once each edit has settled into it, and before
// anything reads or replays it.

#include <gtk/gtk.h>

#include "platform/gtk/gobject_holders.h"

class TUndoLimitTrim {
public:
    explicit TUndoLimitTrim(GtkTextBuffer* buffer) : buffer_(buffer) {}
    TUndoLimitTrim(const TUndoLimitTrim&) = delete;
    TUndoLimitTrim& operator=(const TUndoLimitTrim&) = delete;

    // The actions the history keeps; 0 turns undo off.
    void SetLevels(unsigned levels);
    // Drops the oldest actions beyond the limit now.
    void Trim();
    // Trims once the edit in progress has settled into the history: typing merges into its
    // action only after the buffer's signals are through.
    void QueueTrim();

private:
    GtkTextBuffer* buffer_;  // the editor's
    unsigned levels_ = 0;
    TMainLoopSource queued_;
};
