#include "platform/vcl/font.h"

#include <atomic>
#include <cmath>

#include "platform/vcl/properties.h"

namespace {
// Set by the window system on the UI thread; atomic because fonts may be made on any thread.
std::atomic<int> screenPixelsPerInch{kDefaultPixelsPerInch};
}  // namespace

int ScreenPixelsPerInch() { return screenPixelsPerInch.load(std::memory_order_relaxed); }

void SetScreenPixelsPerInch(int pixelsPerInch) {
    screenPixelsPerInch.store(pixelsPerInch > 0 ? pixelsPerInch : kDefaultPixelsPerInch,
                              std::memory_order_relaxed);
}

TFont::TFont() = default;

void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

void TFont::SetHeightAt(int height, int pixelsPerInch) {
    if (height == height_ && pixelsPerInch == pixelsPerInch_) return;
    height_ = height;
    pixelsPerInch_ = pixelsPerInch;
    Changed();
}

int TFont::Size() const {
    // Points from pixels, rounded half away from zero; a negative height is a character height.
    const double points = -static_cast<double>(height_) * 72.0 / pixelsPerInch_;
    return static_cast<int>(std::lround(points));
}

void TFont::SetSize(int points) {
    SetHeight(-static_cast<int>(std::lround(static_cast<double>(points) * pixelsPerInch_ / 72.0)));
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::AssignFrom(TPersistent* source) {
    const auto* other = dynamic_cast<const TFont*>(source);
    if (other == nullptr) {
        TPersistent::AssignFrom(source);
        return;
    }
    if (SameAs(*other)) return;
    name_ = other->name_;
    height_ = other->height_;
    color_ = other->color_;
    charset_ = other->charset_;
    style_ = other->style_;
    pixelsPerInch_ = other->pixelsPerInch_;
    Changed();
}

bool TFont::SameAs(const TFont& other) const {
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ &&
           charset_ == other.charset_ && style_ == other.style_ &&
           pixelsPerInch_ == other.pixelsPerInch_;
}

void TFont::ApplyTo(TCanvas& canvas) const {
    canvas.SetFontName(name_);
    canvas.SetFontHeight(PixelHeight());
    canvas.SetFontColor(color_);
    canvas.SetFontStyle(style_);
}

void TFont::Changed() {
    if (onChange_) onChange_(this);
}

const TPropertyTable& TFont::Properties() const {
    static const TPropertyTable table({
        Publish("Charset", &TFont::SetCharset),
        Publish("Color", &TFont::SetColor),
        Publish("Height", &TFont::SetHeight),
        Publish("Name", &TFont::SetName),
        Publish("Size", &TFont::SetSize),
        PublishSet("Style", &TFont::SetStyle),
    });
    return table;
}
