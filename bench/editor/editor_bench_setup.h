#pragma once
// What the editor benchmarks share: the toolkit started as the program starts it, and the editor
// set up as the main window's pane sets it up (limit, links, history, plain text in a
// Traditional Chinese font), so that they measure what a user types into.

#include <gtk/gtk.h>

#include "platform/gtk/font_setup.h"
#include "platform/gtk/renderer_choice.h"
#include "platform/gtk/text_view_editor.h"
#include "platform/vcl/ui_thread.h"

inline void StartToolkitAsTheProgramDoes() {
    MarkUIThread();  // as the program does before its first toolkit call
    g_setenv("GDK_BACKEND", "x11", FALSE);
    ChooseCairoRenderer();
    InstallFontSubstitutes();
    gtk_init();
}

inline void SetUpAsThePane(TTextViewEditor& editor) {
    editor.LimitText(kMaxEditorTextLength);
    editor.AutoUrlDetect(true);
    editor.SetUndoLimit(100);
    editor.SetTextMode(TM_PLAINTEXT | TM_MULTILEVELUNDO);
    TCharFormat format;
    format.Mask = CFM_CHARSET | CFM_FACE | CFM_SIZE;
    format.CharSet = CHINESEBIG5_CHARSET;
    format.FaceName = "MS Sans Serif";
    format.Height = 200;
    editor.SetCharFormat(format);
}
