#pragma once
// The tags the editor keeps on its text: the language the pane's character set implies, on all
// of it, so that fontconfig picks a font made for that language (Big5 text gets a Traditional
// Chinese font); and, while link detection is on, a blue underline on every link.

#include <gtk/gtk.h>

#include <cstdint>

#include "platform/gtk/gobject_holders.h"

class TTextViewTags {
public:
    explicit TTextViewTags(GtkTextBuffer* buffer);
    TTextViewTags(const TTextViewTags&) = delete;
    TTextViewTags& operator=(const TTextViewTags&) = delete;

    // The language of a character set, tagged on the whole text.
    void SetCharSet(uint8_t charSet);
    // Marks every link in the text, or clears every mark.
    void SetLinkDetection(bool on);
    // Tags a stretch just changed: start to end is what was inserted, an empty stretch where
    // text was deleted.
    void TagRange(const GtkTextIter& start, const GtkTextIter& end);

private:
    GtkTextBuffer* buffer_;  // the editor's
    TGObjectPtr<GtkTextTag> languageTag_;
    TGObjectPtr<GtkTextTag> linkTag_;
    bool detectLinks_ = false;
};
