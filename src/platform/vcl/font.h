#pragma once
// The font of a control: face, pixel height, colour, character set and style, with a change
// notification after every change.

#include <cstdint>
#include <string>

#include "platform/base/object.h"
#include "platform/gfx/canvas.h"  // TFontStyle, TFontStyles
#include "platform/gfx/color.h"
#include "platform/gfx/events.h"

class TPropertyTable;

using TFontCharset = uint8_t;

// The screen's resolution in pixels per inch, as the window system renders text (per logical
// pixel); 96 until the window system says otherwise. Set at start, before any window is made,
// and again whenever the desktop changes it (Large Text): fonts take it when they are made, and
// a form's scaling step scales by it and hands it to the fonts it scales.
int ScreenPixelsPerInch();
// Values below 1 stand for the classic 96.
void SetScreenPixelsPerInch(int pixelsPerInch);
inline constexpr int kDefaultPixelsPerInch = 96;

class TFont : public TPersistent {
public:
    ANIMPAD_CLASS_NAME(TFont)

    // The platform's default font: "MS Sans Serif", 11 pixels, window text, DEFAULT_CHARSET.
    TFont();

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    // Negative: character height in pixels; positive: cell height (character plus leading).
    int Height() const { return height_; }
    void SetHeight(int height);
    // In points at the screen's pixels per inch; setting it sets Height to minus the pixels.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    // The resolution Size converts at; a form's scaling step changes it.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }
    // Height and resolution together, with one change notification when either changes: what
    // the font means in points changes with the resolution even where its pixels stay.
    void SetHeightAt(int height, int pixelsPerInch);

    // The text's pixel size, which the graphics layer draws with (the magnitude of Height).
    int PixelHeight() const { return height_ < 0 ? -height_ : height_; }

    // Copies every value from another TFont (one change notification); else the copy failure.
    void AssignFrom(TPersistent* source) override;
    bool SameAs(const TFont& other) const;
    // Sets the canvas's font to this one.
    void ApplyTo(TCanvas& canvas) const;

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

    const TPropertyTable& Properties() const;

private:
    void Changed();

    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontCharset charset_ = 1;
    TFontStyles style_ = 0;
    int pixelsPerInch_ = ScreenPixelsPerInch();
    TNotifyEvent onChange_;
};
