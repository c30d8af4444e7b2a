#include "platform/gtk/undo_limit_trim.h"

#include "platform/vcl/ui_callback.h"

void TUndoLimitTrim::SetLevels(unsigned levels) {
    levels_ = levels;
    gtk_text_buffer_set_enable_undo(buffer_, levels_ > 0);
    gtk_text_buffer_set_max_undo_levels(buffer_, 0);
    Trim();
}

void TUndoLimitTrim::Trim() {
    queued_.Remove();
    if (levels_ == 0) return;
    // The buffer trims to its limit when the limit is set: set and taken off again at once, it
    // never sees a keystroke.
    gtk_text_buffer_set_max_undo_levels(buffer_, levels_);
    gtk_text_buffer_set_max_undo_levels(buffer_, 0);
}

void TUndoLimitTrim::QueueTrim() {
    if (queued_.Pending()) return;
    queued_.Hold(g_idle_add(
        +[](gpointer self) -> gboolean {
            auto* trim = static_cast<TUndoLimitTrim*>(self);
            trim->queued_.Ended();
            GuardUICallback(nullptr, [trim] { trim->Trim(); });
            return G_SOURCE_REMOVE;
        },
        this));
}
