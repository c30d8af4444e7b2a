#pragma once
// How the editor looks: the pane's one font and its colours as style sheets for the text view
// and its frame, and whether the selection shows. Every colour comes from the program's
// system-colour table, so the pane reads the same under any theme.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "platform/gtk/widget_style.h"
#include "platform/vcl/rich_editor_native.h"

class TTextViewStyle {
public:
    // Styles `view` and `frame`, which the caller keeps alive for as long as this.
    TTextViewStyle(GtkWidget* view, GtkWidget* frame);
    TTextViewStyle(const TTextViewStyle&) = delete;
    TTextViewStyle& operator=(const TTextViewStyle&) = delete;

    // Takes the parts of the format its mask names.
    void SetCharFormat(const TCharFormat& format);
    // The colour behind the text (RGB); returns the one before.
    TColor SetBackground(TColor rgb);
    // A hidden selection is drawn as if the text were not selected.
    void ShowSelection(bool shown);

    const std::string& Face() const { return face_; }
    uint8_t CharSet() const { return charSet_; }

private:
    void Apply();

    GtkWidget* view_;
    TWidgetStyle viewStyle_;
    TWidgetStyle frameStyle_;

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
};
