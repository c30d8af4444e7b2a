#pragma once
// The editor's own paste, copy and cut, where the toolkit's would fail on large texts. A paste
// reads the clipboard's text and lands it at the caret as one action; a text of megabytes lands
// in pieces, while the view takes no input. A selection of megabytes is put on the clipboard in
// a form other programs can receive whole; a smaller one is copied by the toolkit.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/pieced_insertion.h"

class TTextViewClipboard {
public:
    // `textLimit` tells the most characters the text may hold; `landingChanged` is called when a
    // long paste starts or ends landing (the view's editability follows Landing()).
    TTextViewClipboard(GtkTextView* view, std::function<int()> textLimit,
                       std::function<void()> landingChanged);
    // A paste still being read finds its request cancelled and leaves this alone; one landing
    // stops where it stands.
    ~TTextViewClipboard();
    TTextViewClipboard(const TTextViewClipboard&) = delete;
    TTextViewClipboard& operator=(const TTextViewClipboard&) = delete;

    // Takes over the view's paste, copy and cut, on behalf of the holder of `signals`.
    void Connect(TSignalConnections& signals);
    // Whether a long paste is landing.
    bool Landing() const { return landing_ != nullptr; }
    // Lands the rest of a paste in progress now, before a change that must come after it.
    void FinishPaste();

private:
    void Paste();
    void LandPaste(TPiecedInsertion::TText text);
    void PasteLanded();
    // Puts a selection of megabytes on the clipboard; false (nothing done) for a smaller one.
    bool CopyLargeSelection();

    static void OnPasteClipboard(GtkTextView* view, gpointer self);
    static void OnCopyClipboard(GtkTextView* view, gpointer self);
    static void OnCutClipboard(GtkTextView* view, gpointer self);
    static void OnPasteRead(GObject* clipboard, GAsyncResult* result, gpointer request);

    GtkTextView* view_;  // the editor's
    GtkTextBuffer* buffer_;
    std::function<int()> textLimit_;
    std::function<void()> landingChanged_;
    TGObjectPtr<GCancellable> pasteRead_;        // while the clipboard is being read
    std::unique_ptr<TPiecedInsertion> landing_;  // while a long paste lands
};
