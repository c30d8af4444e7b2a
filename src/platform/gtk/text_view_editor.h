#pragma once
// The editing widget behind a TRichEditor: a text view in a flat 1-pixel frame that wraps words,
// scrolls vertically only when the text is taller than the pane and never horizontally. It
// answers the pane's requests; the text buffer keeps the undo history.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/hosted_control.h"
#include "platform/gtk/pieced_insertion.h"
#include "platform/gtk/widget_style.h"
#include "platform/vcl/rich_editor_native.h"

class TTextViewEditor final : public INativeEditor, public IGtkHostedControl {
public:
    TTextViewEditor();
    ~TTextViewEditor() override;
    TTextViewEditor(const TTextViewEditor&) = delete;
    TTextViewEditor& operator=(const TTextViewEditor&) = delete;

    LRESULT Perform(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0) override;

    // The native control's part: placed in the window's fixed layer at the pane's bounds.
    void SetBounds(const TRect& bounds) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetFocus() override;
    bool Focused() const override;
    GtkWidget* HostedWidget() override { return frame_.get(); }
    TRect HostedBounds() const override { return bounds_; }

    // The framed, scrolling widget the window hosts.
    GtkWidget* Frame() const { return frame_.get(); }
    GtkTextView* View() const { return view_.get(); }
    GtkTextBuffer* Buffer() const { return buffer_.get(); }
    std::string Text() const;

private:
    void SetText(const char* text);
    LRESULT StreamOut(WPARAM format, TEditStream* stream) const;
    LRESULT StreamIn(WPARAM format, TEditStream* stream);
    LRESULT SetCharFormat(const TCharFormat* format);
    LRESULT SetBackground(WPARAM useSystemColor, LPARAM color);
    LRESULT SetOptions(WPARAM operation, LPARAM options);
    LRESULT SetTextMode(WPARAM mode);
    LRESULT SetUndoLimit(WPARAM limit);
    LRESULT SelectRange(const TCharRange* range);
    LRESULT GetSelection(TCharRange* range) const;
    LRESULT Undo();
    LRESULT Redo();
    void EmptyUndoHistory();
    void ApplyUndoLevels();
    void TrimHistory();
    void QueueTrimHistory();
    void ApplyStyle();
    // Hides the selection while the view has no focus, unless ECO_NOHIDESEL is set.
    void UpdateSelectionShown();
    void ApplyLanguage();
    void SetLinkDetection(bool on);
    // The view takes input unless the pane is read-only or a paste is landing.
    void ApplyEditable();
    // Pasting reads the clipboard's text and lands it at the caret as one action; a text of
    // megabytes lands in pieces, while the view takes no input.
    void Paste();
    void LandPaste(TPiecedInsertion::TText text);
    void PasteLanded();
    // Lands the rest of a paste in progress now, before a change that must come after it.
    void FinishPaste();
    // Puts a selection of megabytes on the clipboard in a form other programs can receive
    // whole; false (nothing done) for a smaller one, which the toolkit copies.
    bool CopyLargeSelection();
    void ConnectSignals();
    void ScrollToCaret();
    void TagRange(const GtkTextIter& start, const GtkTextIter& end);

    // Signal handlers of the buffer and the view; `self` is the editor.
    static void OnInsertText(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                             gpointer self);
    static void OnTextInserted(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                               gpointer self);
    static void OnRangeDeleted(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, gpointer self);
    static void RelayoutView(GtkWidget* view);
    static void OnMarkSet(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer view);
    static void OnHistoryReplayStart(GtkTextBuffer*, gpointer self);
    static void OnHistoryReplayEnd(GtkTextBuffer*, gpointer self);
    static void OnSecondaryPress(GtkGestureClick*, int, double, double, gpointer);
    static void OnPasteClipboard(GtkTextView*, gpointer self);
    static void OnCopyClipboard(GtkTextView*, gpointer self);
    static void OnCutClipboard(GtkTextView*, gpointer self);
    static void OnPasteRead(GObject* clipboard, GAsyncResult* result, gpointer request);

    TGObjectPtr<GtkWidget> frame_;  // a GtkScrolledWindow
    TGObjectPtr<GtkTextView> view_;
    TGObjectPtr<GtkTextBuffer> buffer_;
    TGObjectPtr<GtkTextTag> languageTag_;
    TGObjectPtr<GtkTextTag> linkTag_;
    TWidgetStyle viewStyle_;
    TWidgetStyle frameStyle_;
    GtkEventController* focus_ = nullptr;  // owned by view_
    TSignalConnections signals_;
    TRect bounds_;

    // Character format (the pane's single font).
    std::string face_ = "MS Sans Serif";
    int heightTwips_ = 200;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    bool strikeout_ = false;
    int weight_ = 400;
    bool autoColor_ = true;
    TColor textColor_ = clBlack;
    uint8_t charSet_ = DEFAULT_CHARSET;
    TColor background_ = clWhite;

    int textLimit_ = 32767;  // the classic control's limit until told otherwise
    uint32_t eventMask_ = 0;
    uint32_t options_ = 0;
    LPARAM langOptions_ = 0;
    WPARAM textMode_ = TM_RICHTEXT | TM_MULTILEVELUNDO;
    unsigned undoLimit_ = 100;
    unsigned undoLevels_ = 100;  // what the history keeps in the current mode
    TMainLoopSource trimQueued_;
    bool detectLinks_ = false;
    bool replayingHistory_ = false;
    TGObjectPtr<GCancellable> pasteRead_;        // while the clipboard is being read
    std::unique_ptr<TPiecedInsertion> landing_;  // while a long paste lands
};
