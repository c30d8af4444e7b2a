// Forms: outer and client size, the scaling step after reading, alignment with auto size,
// anchors, the tab order, the focus and the application's active state on activation, and
// what the window backend is told.

#include "platform/vcl/form.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/description.h"
#include "platform/vcl/properties.h"
#include "vcl_test_support.h"

namespace {

class FormTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        RegisterClass<TColorBlock>("TColorBlock");
        RegisterClass<TWinControl>("TWinControl");
    }
};

TEST_F(FormTest, StoredSizeIsTheOuterOne) {
    TForm form(nullptr);
    form.SetBounds(192, 114, 382, 318);
    EXPECT_EQ(form.ClientWidth(), 374);
    EXPECT_EQ(form.ClientHeight(), 284);
    form.SetClientWidth(100);
    EXPECT_EQ(form.Width(), 108);
}

struct ScalingCase {
    int screen;         // the screen's pixels per inch
    int pixelsPerInch;  // stored
    int textHeight;
    int fontHeight;     // stored
    int scaledFont;     // the form's font after the step
    TRect childBounds;  // of a child stored at (117, 204, 76 x 64)
    int childFont;      // a child's own font, stored as -13
    TSize client;       // stored as 374 x 284
};

class FormScalingTest : public FormTest, public testing::WithParamInterface<ScalingCase> {
protected:
    static std::string Description(const ScalingCase& c) {
        return "object F: TForm\n  Width = 382\n  Height = 318\n  Font.Height = " +
               std::to_string(c.fontHeight) + "\n  PixelsPerInch = " +
               std::to_string(c.pixelsPerInch) + "\n  TextHeight = " +
               std::to_string(c.textHeight) +
               "\n  object B: TColorBlock\n    Left = 117\n    Top = 204\n"
               "    Width = 76\n    Height = 64\n    Font.Height = -13\n  end\nend";
    }

    static void ExpectLayout(TForm& form, const ScalingCase& c) {
        auto* child = static_cast<TControl*>(form.FindComponent("B"));
        EXPECT_EQ(form.Font()->Height(), c.scaledFont);
        EXPECT_EQ(form.PixelsPerInch(), c.screen);
        EXPECT_EQ(child->BoundsRect(), c.childBounds);
        EXPECT_EQ(child->Font()->Height(), c.childFont);
        // Its points are the screen's: the editor turns them back into pixels at that.
        EXPECT_EQ(child->Font()->PixelsPerInch(), c.screen);
        EXPECT_EQ((TSize{form.ClientWidth(), form.ClientHeight()}), c.client);
    }
};

TEST_P(FormScalingTest, ScalingStepAfterReading) {
    const ScalingCase& c = GetParam();
    const ScreenResolution screen(c.screen);
    TForm form(nullptr);
    ReadComponent(form, ParseDescription(Description(c)));
    ExpectLayout(form, c);
}

// The desktop's resolution changes while the program runs, to the case's, away and back: each
// time the layout is the one a start at the case's resolution gives, never a scaling of the
// layout before it.
TEST_P(FormScalingTest, ScalingStepWhenTheScreenChanges) {
    const ScalingCase& c = GetParam();
    const int elsewhere = c.screen == 144 ? 120 : 144;
    TForm form(nullptr);
    {
        const ScreenResolution atStart(elsewhere);
        ReadComponent(form, ParseDescription(Description(c)));
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            const ScreenResolution away(elsewhere);
            form.DesktopSettingsChanged();
        }
        const ScreenResolution screen(c.screen);
        form.DesktopSettingsChanged();
        ExpectLayout(form, c);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormScalingTest,
    testing::Values(
        // The stored layout on this screen: nothing changes.
        ScalingCase{96, 96, 13, -11, -11, Bounds(117, 204, 76, 64), -13, {374, 284}},
        // Laid out with a taller font: everything shrinks by 13/16, the window with it.
        ScalingCase{96, 96, 16, -11, -11, Rect(95, 166, 157, 218), -11, {304, 231}},
        // Laid out at 120 pixels per inch: the font becomes -9, a line 11 high, so 11/13.
        ScalingCase{96, 120, 13, -11, -9, Rect(99, 173, 163, 227), -11, {316, 240}},
        // Large Text, a screen of 120: the font becomes -13.75, so -14, a line 17 high: 17/13.
        // Edges are scaled, so the child's right edge 193 goes to 252.38 and its width is 99.
        ScalingCase{120, 96, 13, -11, -14, Rect(153, 267, 252, 350), -17, {489, 371}},
        // A screen of 144: -16.5 rounds away from zero to -17, a line 20 high: 20/13.
        ScalingCase{144, 96, 13, -11, -17, Rect(180, 314, 297, 412), -20, {575, 437}},
        // Laid out for the screen it meets: nothing changes.
        ScalingCase{120, 120, 13, -11, -11, Bounds(117, 204, 76, 64), -13, {374, 284}}),
    [](const testing::TestParamInfo<ScalingCase>& info) {
        return "Screen" + std::to_string(info.param.screen) + "Stored" +
               std::to_string(info.param.pixelsPerInch) + "Line" +
               std::to_string(info.param.textHeight);
    });

// A control that always wants to be 40 pixels high, as an image control fits its picture.
class TFixedHeight : public TColorBlock {
public:
    using TColorBlock::TColorBlock;
    bool CanAutoSize(int& newWidth, int& newHeight) override {
        (void)newWidth;
        newHeight = 40;
        return true;
    }
};

TEST_F(FormTest, AlignedTopAutoSizedControlTakesItsHeightAndTheWidth) {
    auto form = MakeTestForm(200, 150);
    auto* top = new TFixedHeight(form.get());
    top->SetBounds(5, 5, 10, 10);
    top->SetParent(form.get());
    top->SetAutoSize(true);
    EXPECT_EQ(top->BoundsRect(), Bounds(5, 5, 10, 40));
    top->SetAlign(TAlign::alTop);
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 200, 40));
    auto* rest = new TColorBlock(form.get());
    rest->SetParent(form.get());
    rest->SetAlign(TAlign::alClient);
    EXPECT_EQ(rest->BoundsRect(), Rect(0, 40, 200, 150));
    form->SetClientWidth(300);
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 40));
    EXPECT_EQ(rest->BoundsRect(), Rect(0, 40, 300, 150));
}

TEST_F(FormTest, AnchorsDecideWhatFollowsTheClientSize) {
    auto form = MakeTestForm(200, 100);
    TColorBlock* fixed = AddBlock(*form, "Fixed", Bounds(10, 10, 20, 20), clRed);
    TColorBlock* right = AddBlock(*form, "Right", Bounds(170, 10, 20, 20), clRed);
    right->SetAnchors({TAnchorKind::akTop, TAnchorKind::akRight});
    TColorBlock* stretched = AddBlock(*form, "Stretched", Bounds(10, 50, 180, 40), clRed);
    stretched->SetAnchors(
        {TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight, TAnchorKind::akBottom});
    form->ClientResized(250, 120);
    EXPECT_EQ(fixed->BoundsRect(), Bounds(10, 10, 20, 20));
    EXPECT_EQ(right->BoundsRect(), Bounds(220, 10, 20, 20));
    EXPECT_EQ(stretched->BoundsRect(), Bounds(10, 50, 230, 60));
}

TEST_F(FormTest, ActivationFocusesTheFirstControlInTabOrder) {
    TForm form(nullptr);
    ReadComponent(form, ParseDescription(R"(object F: TForm
  object Second: TWinControl
    TabStop = True
    TabOrder = 1
  end
  object First: TWinControl
    TabStop = True
    TabOrder = 0
  end
  object NoStop: TWinControl
  end
end)"));
    auto* first = static_cast<TWinControl*>(form.FindComponent("First"));
    auto* second = static_cast<TWinControl*>(form.FindComponent("Second"));
    EXPECT_EQ(first->TabOrder(), 0);
    EXPECT_EQ(second->TabOrder(), 1);
    form.Show();
    form.SetActive(true);
    EXPECT_TRUE(Application->Active()) << "the window system tells the form alone";
    EXPECT_EQ(form.ActiveControl(), first);
    EXPECT_TRUE(first->Focused());
    form.SelectNext(first, true);
    EXPECT_EQ(form.ActiveControl(), second);
    form.SelectNext(second, true);  // wraps, skipping the one without a tab stop
    EXPECT_EQ(form.ActiveControl(), first);
    second->SetVisible(false);
    form.SelectNext(first, true);  // the only one left keeps the focus
    EXPECT_EQ(form.ActiveControl(), first);
    EXPECT_THROW(second->SetFocus(), EInvalidOperation);
    form.SetActive(false);
    EXPECT_FALSE(Application->Active());
}

TEST_F(FormTest, ThreeDimensionalLookIsTakenOverAfterTheControlsValues) {
    TForm form(nullptr);
    ReadComponent(form, ParseDescription(R"(object F: TForm
  Ctl3D = False
  object Follows: TWinControl
  end
  object Own: TWinControl
    ParentCtl3D = False
  end
  object Back: TWinControl
    Ctl3D = True
    ParentCtl3D = True
  end
end)"));
    const auto ctl3D = [&](const char* name) {
        return static_cast<TWinControl*>(form.FindComponent(name))->Ctl3D();
    };
    EXPECT_FALSE(ctl3D("Follows"));
    EXPECT_TRUE(ctl3D("Own"));
    EXPECT_FALSE(ctl3D("Back"));
}

TEST_F(FormTest, WindowIsMadeHiddenWithTheValuesAlreadyApplied) {
    RecordingBackend backend;
    ScopedBackend installed(&backend);
    TForm form(nullptr);
    form.SetName("Form1");
    form.SetBounds(192, 114, 382, 318);
    form.SetCaption("Form1");
    EXPECT_TRUE(backend.log.empty());
    form.HandleNeeded();
    EXPECT_EQ(backend.log, (std::vector<std::string>{"CreateWindow Form1", "Caption Form1",
                                                     "Bounds 192,114 382x318", "Surface 374x284"}));
    backend.log.clear();
    form.Show();
    form.SetCaption("Other");
    form.Close();  // not the main form: it only hides
    EXPECT_EQ(backend.log, (std::vector<std::string>{"Show", "Caption Other", "Hide"}));
}

}  // namespace
