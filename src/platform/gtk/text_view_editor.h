#pragma once
// The editing widget behind a TRichEditor: a text view in a flat 1-pixel frame that wraps words,
// scrolls vertically only when the text is taller than the pane and never horizontally. It
// answers the pane's requests; the text buffer keeps the undo history.
//
// Its parts, each in files of its own: how it looks (text_view_style), the tags on its text
// (text_view_tags), its paste and large copy (text_view_clipboard), and two workarounds for the
// toolkit (undo_limit_trim, relayout_to_window). This file's .cpp builds the widget and handles
// the buffer's edits; text_view_requests.cpp answers the pane.

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/hosted_control.h"
#include "platform/gtk/text_view_clipboard.h"
#include "platform/gtk/text_view_style.h"
#include "platform/gtk/text_view_tags.h"
#include "platform/gtk/undo_limit_trim.h"
#include "platform/vcl/rich_editor_native.h"

class TTextViewEditor final : public INativeEditor, public IGtkHostedControl {
public:
    TTextViewEditor();
    ~TTextViewEditor() override;
    TTextViewEditor(const TTextViewEditor&) = delete;
    TTextViewEditor& operator=(const TTextViewEditor&) = delete;

    // The pane's requests (rich_editor_native.h).
    void SetText(std::string_view text) override;
    void SetFont() override;
    void SetCharFormat(const TCharFormat& format) override;
    void LimitText(int maxCharacters) override;
    void SetModify(bool modified) override;
    bool GetModify() override;
    uint32_t SetEventMask(uint32_t mask) override;
    uint32_t GetEventMask() override;
    TColor SetBkgndColor(TColor rgb) override;
    uint32_t GetOptions() override;
    uint32_t SetOptions(TOptionsOperation operation, uint32_t options) override;
    void AutoUrlDetect(bool detect) override;
    int SetUndoLimit(int limit) override;
    bool SetTextMode(uint32_t mode) override;
    void SetLangOptions(uint32_t options) override;
    bool StreamIn(TStreamFormat format, std::string_view text) override;
    std::optional<std::string> StreamOut(TStreamFormat format) override;
    void ExSetSel(TCharRange range) override;
    TCharRange ExGetSel() override;
    void ScrollCaret() override;
    void EmptyUndoBuffer() override;
    bool Undo() override;
    bool Redo() override;

    // The native control's part: placed in the window's fixed layer at the pane's bounds.
    void SetBounds(const TRect& bounds) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetFocus() override;
    bool Focused() const override;
    GtkWidget* HostedWidget() override { return frame_.get(); }
    TRect HostedBounds() const override { return bounds_; }

    // What the pane never asks, for tests and tools.
    int TextLength();
    bool CanUndo();
    bool CanRedo();
    uint32_t TextMode();

    // The framed, scrolling widget the window hosts.
    GtkWidget* Frame() const { return frame_.get(); }
    GtkTextView* View() const { return view_.get(); }
    GtkTextBuffer* Buffer() const { return buffer_.get(); }
    std::string Text() const;

private:
    void ConnectSignals();
    void ApplyUndoLevels();
    // Hides the selection while the view has no focus, unless ECO_NOHIDESEL is set.
    void UpdateSelectionShown();
    // The view takes input unless the pane is read-only or a paste is landing.
    void ApplyEditable();
    // Undo and redo wait for a paste that is landing: true, with the error bell, while one is.
    bool RefusedWhilePasteLands();

    // Handlers of the buffer's edits; `self` is the editor.
    static void OnInsertText(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                             gpointer self);
    static void OnTextInserted(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                               gpointer self);
    static void OnRangeDeleted(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, gpointer self);
    static void OnHistoryReplayStart(GtkTextBuffer*, gpointer self);
    static void OnHistoryReplayEnd(GtkTextBuffer*, gpointer self);
    static void OnFocusChanged(GObject*, GParamSpec*, gpointer self);
    static void OnSecondaryPress(GtkGestureClick*, int, double, double, gpointer);

    TGObjectPtr<GtkWidget> frame_;  // a GtkScrolledWindow
    TGObjectPtr<GtkTextView> view_;
    TGObjectPtr<GtkTextBuffer> buffer_;
    GtkEventController* focus_ = nullptr;  // owned by view_
    TTextViewStyle style_;
    TTextViewTags tags_;
    TUndoLimitTrim history_;
    TTextViewClipboard clipboard_;
    TSignalConnections signals_;
    TRect bounds_;

    int textLimit_ = 32767;  // the classic control's limit until told otherwise
    uint32_t eventMask_ = 0;
    uint32_t options_ = 0;
    uint32_t textMode_ = TM_RICHTEXT | TM_MULTILEVELUNDO;
    unsigned undoLimit_ = 100;
    bool replayingHistory_ = false;
};
