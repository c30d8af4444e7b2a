#pragma once
// A flat push button without a window of its own: no border at rest, a raised border while the
// pointer is over it (hot), a sunken one while the left button holds it down inside (pressed).
// Each look (face, border and caption) is drawn off-screen into a bitmap of the button's size,
// at the window's display scale, and copied to the window in one step.
// A click fires on a left release inside the button (last row and column included) after a
// press on it; the button captures the pointer while held, treats a double click as a second
// press, shows hot only while the application is active, and never takes the keyboard focus.

#include <string>

#include "platform/vcl/graphic_control.h"

enum class TButtonStyle : uint8_t { bsAutoDetect, bsWin31, bsNew };

class TFlatButton : public TGraphicControl {
public:
    ANIMPAD_CLASS_NAME(TFlatButton)

    enum class TLook : uint8_t { Rest, Hot, Pressed };

    explicit TFlatButton(TComponent* owner);

    const TPropertyTable& Properties() const override;

    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    TButtonStyle Style() const { return style_; }
    void SetStyle(TButtonStyle style);

    // The look the next paint shows.
    TLook Look() const;

    TAccessibleRole AccessibleRole() const override { return TAccessibleRole::arButton; }

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void CancelMode() override;

protected:
    void Paint() override;
    void EnabledChanged() override;

private:
    bool Inside(int x, int y) const;
    void SetHot(bool hot);

    bool flat_ = false;
    TButtonStyle style_ = TButtonStyle::bsAutoDetect;
    bool mouseInControl_ = false;  // shows hot
    bool held_ = false;            // the left button went down on it and is still down
    bool down_ = false;            // held with the pointer inside
};
