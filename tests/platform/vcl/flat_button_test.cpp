// The flat button: its looks, drawn and copied in one step, and its pointer rules, driven
// through the form's pointer dispatch as the window system would drive them.

#include "platform/vcl/flat_button.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "vcl_test_support.h"

namespace {

using TLook = TFlatButton::TLook;

// A button at (117, 204), 76 x 64, as in the main window.
class FlatButtonTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        Application->SetActive(true);
        form_ = MakeTestForm(374, 284);
        button_ = new TFlatButton(form_.get());
        button_->SetBounds(117, 204, 76, 64);
        button_->SetCaption("UNDO");
        button_->SetFlat(true);
        button_->SetStyle(TButtonStyle::bsNew);
        button_->SetOnClick([this](TObject*) { ++clicks_; });
        button_->SetParent(form_.get());
    }
    void TearDown() override { Application->SetActive(false); }

    // Pointer actions in button coordinates.
    void Move(int x, int y) { form_->PointerMove({}, 117 + x, 204 + y); }
    void Press(int x, int y, bool doubleClick = false, TMouseButton button = TMouseButton::mbLeft) {
        Move(x, y);
        form_->PointerPress(button, {}, 117 + x, 204 + y, doubleClick);
    }
    void Release(int x, int y, TMouseButton button = TMouseButton::mbLeft) {
        Move(x, y);
        form_->PointerRelease(button, {}, 117 + x, 204 + y);
    }

    TColor ButtonPixel(int x, int y) { return SurfacePixel(form_->Surface(), 117 + x, 204 + y); }

    std::unique_ptr<TForm> form_;
    TFlatButton* button_ = nullptr;
    int clicks_ = 0;
};

struct ReleaseCase {
    const char* name;
    int x;
    int y;
    int clicks;
};

class FlatButtonReleaseTest : public FlatButtonTest,
                              public testing::WithParamInterface<ReleaseCase> {};

TEST_P(FlatButtonReleaseTest, ClickFiresOnlyOnAReleaseInside) {
    Press(30, 30);
    Release(GetParam().x, GetParam().y);
    EXPECT_EQ(clicks_, GetParam().clicks);
    EXPECT_FALSE(button_->MouseCapture());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlatButtonReleaseTest,
    testing::Values(ReleaseCase{"Inside", 30, 30, 1}, ReleaseCase{"LastColumn", 75, 30, 1},
                    ReleaseCase{"LastRow", 30, 63, 1}, ReleaseCase{"LastCorner", 75, 63, 1},
                    ReleaseCase{"FirstCorner", 0, 0, 1}, ReleaseCase{"OneRightOfIt", 76, 30, 0},
                    ReleaseCase{"OneBelowIt", 30, 64, 0}, ReleaseCase{"OneLeftOfIt", -1, 30, 0},
                    ReleaseCase{"OneAboveIt", 30, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlatButtonTest, StatesFollowThePointer) {
    EXPECT_EQ(button_->Look(), TLook::Rest);
    Move(10, 10);
    EXPECT_EQ(button_->Look(), TLook::Hot);
    Press(10, 10);
    EXPECT_EQ(button_->Look(), TLook::Pressed);
    EXPECT_TRUE(button_->MouseCapture());
    Move(100, 100);  // dragged off: hot while held outside
    EXPECT_EQ(button_->Look(), TLook::Hot);
    Move(20, 20);  // back in
    EXPECT_EQ(button_->Look(), TLook::Pressed);
    Release(20, 20);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(button_->Look(), TLook::Hot);  // still over it, program active
    Move(-10, 10);
    EXPECT_EQ(button_->Look(), TLook::Rest);
}

TEST_F(FlatButtonTest, DraggedOffAndReleasedOutsideFiresNothing) {
    Press(10, 10);
    Move(100, 100);
    Release(100, 100);
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(button_->Look(), TLook::Rest);
}

TEST_F(FlatButtonTest, DoubleClickIsTwoClicks) {
    Press(10, 10);
    Release(10, 10);
    Press(10, 10, true);
    EXPECT_EQ(button_->Look(), TLook::Pressed);
    Release(10, 10);
    EXPECT_EQ(clicks_, 2);
}

TEST_F(FlatButtonTest, OtherButtonsOnlyBringUpTheHotLook) {
    Application->SetActive(false);
    Move(10, 10);
    EXPECT_EQ(button_->Look(), TLook::Rest);
    Press(10, 10, false, TMouseButton::mbRight);
    EXPECT_EQ(button_->Look(), TLook::Hot);
    Release(10, 10, TMouseButton::mbRight);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(FlatButtonTest, NoHotLookWhileTheProgramIsInactive) {
    Application->SetActive(false);
    Move(10, 10);
    EXPECT_EQ(button_->Look(), TLook::Rest);
    Press(10, 10);  // a press still shows it pressed
    EXPECT_EQ(button_->Look(), TLook::Pressed);
    Release(10, 10);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(button_->Look(), TLook::Rest);
}

TEST_F(FlatButtonTest, LosingTheActivationWhileHeldCancelsThePress) {
    form_->SetActive(true);
    Press(10, 10);
    form_->SetActive(false);
    EXPECT_EQ(button_->Look(), TLook::Rest);
    EXPECT_FALSE(button_->MouseCapture());
    Release(10, 10);  // a late release is no click
    EXPECT_EQ(clicks_, 0);
}

TEST_F(FlatButtonTest, NeverTakesTheFocus) {
    auto* edit = new TWinControl(form_.get());
    edit->SetBounds(0, 0, 100, 100);
    edit->SetTabStop(true);
    edit->SetParent(form_.get());
    form_->Show();
    form_->SetActive(true);
    ASSERT_EQ(form_->ActiveControl(), edit);
    Press(10, 10);
    Release(10, 10);
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(form_->ActiveControl(), edit);
}

// The border colours of each look, and the caption moved by a press.
TEST_F(FlatButtonTest, LooksAreDrawnWithTheSystemColours) {
    const TColor face = ColorToRGB(clBtnFace);
    const TColor highlight = ColorToRGB(clBtnHighlight);
    const TColor shadow = ColorToRGB(clBtnShadow);
    const TColor frame = ColorToRGB(clWindowFrame);
    const auto corners = [&] {
        return std::vector<TColor>{ButtonPixel(0, 0),  ButtonPixel(74, 0), ButtonPixel(75, 0),
                                   ButtonPixel(0, 62), ButtonPixel(0, 63), ButtonPixel(75, 63),
                                   ButtonPixel(1, 1),  ButtonPixel(74, 62)};
    };
    // Where the caption's dark pixels are, inside the border.
    const auto captionBox = [&] {
        TRect box{1000, 1000, -1, -1};
        for (int y = 1; y < 63; ++y) {
            for (int x = 1; x < 75; ++x) {
                const TColor c = ButtonPixel(x, y);
                if (RedOf(c) < 128 && GreenOf(c) < 128 && BlueOf(c) < 128) {
                    box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                           std::max(box.Bottom, y + 1)};
                }
            }
        }
        return box;
    };

    form_->Update();
    EXPECT_EQ(corners(), (std::vector<TColor>{face, face, face, face, face, face, face, face}));
    const TRect restCaption = captionBox();
    ASSERT_FALSE(restCaption.IsEmpty());
    EXPECT_GE(restCaption.Left, 2);
    EXPECT_LE(restCaption.Right, 74);
    // Centred in the rectangle shrunk by 2 (within a pixel of rounding).
    EXPECT_NEAR(restCaption.Left + restCaption.Right, 76, 2);
    EXPECT_NEAR(restCaption.Top + restCaption.Bottom, 64, 6);

    Move(10, 10);
    form_->Update();
    EXPECT_EQ(corners(), (std::vector<TColor>{highlight, highlight, shadow, highlight, shadow,
                                              shadow, face, face}));

    Press(10, 10);
    form_->Update();
    EXPECT_EQ(corners(), (std::vector<TColor>{frame, frame, highlight, frame, highlight, highlight,
                                              face, face}));
    EXPECT_EQ(captionBox(), OffsetRect(restCaption, 1, 1));

    Release(10, 10);
    form_->Update();
    EXPECT_EQ(captionBox(), restCaption);
    EXPECT_EQ(ButtonPixel(0, 0), highlight);
}

// The button as a display at scale shows it, after the form has painted it at that scale:
// 0x00RRGGBB per device pixel, rows of 76 * scale.
std::vector<uint32_t> ShownButton(TForm& form, int scale) {
    form.Surface().SetScale(scale);
    form.Invalidate();
    form.Update();
    std::vector<uint32_t> shown(static_cast<size_t>(76 * scale) * 64 * scale);
    form.Surface().CopyRect(Bounds(117, 204, 76, 64), reinterpret_cast<uint8_t*>(shown.data()),
                            76 * scale * 4, scale);
    for (uint32_t& pixel : shown) pixel &= 0xFFFFFF;
    return shown;
}

// At whole display scales the caption, enabled and embossed alike, is rasterised at the
// device's resolution while the face and the border are the scale-1 picture in blocks.
TEST_F(FlatButtonTest, CaptionsAreDrawnAtTheDisplayResolution) {
    const uint32_t face = PixelFromColor(ColorToRGB(clBtnFace));
    const uint32_t highlight = PixelFromColor(ColorToRGB(clBtnHighlight));
    const uint32_t shadow = PixelFromColor(ColorToRGB(clBtnShadow));
    Move(10, 10);  // hot: the border is drawn too
    for (const bool enabled : {true, false}) {
        button_->SetEnabled(enabled);
        const std::vector<uint32_t> unscaled = ShownButton(*form_, 1);
        // The caption's part of the button: what is not face inside the border, and a pixel
        // around it.
        TRect caption;
        for (int y = 1; y < 63; ++y) {
            for (int x = 1; x < 75; ++x) {
                if (unscaled[y * 76 + x] != face) {
                    caption = UnionRect(caption, Rect(x - 1, y - 1, x + 2, y + 2));
                }
            }
        }
        ASSERT_FALSE(caption.IsEmpty());
        for (const int scale : {2, 3}) {
            SCOPED_TRACE(testing::Message() << (enabled ? "enabled" : "disabled") << " at scale "
                                            << scale);
            const std::vector<uint32_t> shown = ShownButton(*form_, scale);
            int unlike = 0, fine = 0, highlightInk = 0, shadowInk = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 76; ++x) {
                    const bool inCaption = PtInRect(caption, TPoint{x, y});
                    const uint32_t first = shown[y * scale * 76 * scale + x * scale];
                    bool block = true, same = true;
                    for (int dy = 0; dy < scale; ++dy) {
                        for (int dx = 0; dx < scale; ++dx) {
                            const uint32_t p = shown[(y * scale + dy) * 76 * scale + x * scale + dx];
                            block = block && p == first;
                            same = same && p == unscaled[y * 76 + x];
                            if (inCaption) {
                                highlightInk += p == highlight;
                                shadowInk += p == shadow;
                            }
                        }
                    }
                    if (inCaption) {
                        fine += !block;
                    } else {
                        unlike += !same;
                    }
                }
            }
            EXPECT_EQ(unlike, 0) << "outside the caption every block is the scale-1 pixel";
            EXPECT_GT(fine, 20) << "the caption is finer than blocks";
            if (!enabled) {
                EXPECT_GT(highlightInk, 0) << "the embossed caption's highlight";
                EXPECT_GT(shadowInk, 0) << "the embossed caption's shadow";
            }
        }
    }
}

TEST_F(FlatButtonTest, ANonFlatButtonShowsItsBorderAtRest) {
    button_->SetFlat(false);
    form_->Update();
    EXPECT_EQ(ButtonPixel(0, 0), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(ButtonPixel(75, 63), ColorToRGB(clBtnShadow));
}

}  // namespace
