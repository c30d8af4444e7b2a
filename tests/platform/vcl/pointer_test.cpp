// Pointer input for windowless controls: the topmost visible enabled control under the pointer
// gets it, a capture keeps it, enter and leave follow the pointer, and double clicks go by the
// control's style.

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "vcl_test_support.h"

namespace {

class TPointerProbe : public TColorBlock {
public:
    TPointerProbe(TComponent* owner, std::vector<std::string>& log)
        : TColorBlock(owner), log_(log) {
        SetOnClick([this](TObject*) { log_.push_back(Name() + " click"); });
        SetOnDblClick([this](TObject*) { log_.push_back(Name() + " double click"); });
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        log_.push_back(Name() + " down" + (button == TMouseButton::mbRight ? " right " : " ") +
                       Where(x, y) + (shift.Contains(TShiftStateFlag::ssDouble) ? " double" : ""));
    }
    void MouseMove(TShiftState, int x, int y) override {
        log_.push_back(Name() + " move " + Where(x, y));
    }
    void MouseUp(TMouseButton, TShiftState, int x, int y) override {
        log_.push_back(Name() + " up " + Where(x, y));
    }
    void MouseEnter() override { log_.push_back(Name() + " enter"); }
    void MouseLeave() override { log_.push_back(Name() + " leave"); }

private:
    static std::string Where(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    std::vector<std::string>& log_;
};

class PointerTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        form_ = MakeTestForm(100, 50);
        a_ = Add("A", Bounds(10, 10, 30, 20));
        b_ = Add("B", Bounds(30, 15, 30, 20));  // above A where they overlap
    }

    TPointerProbe* Add(const std::string& name, TRect bounds) {
        auto* probe = new TPointerProbe(form_.get(), log_);
        probe->SetName(name);
        probe->SetBoundsRect(bounds);
        probe->SetParent(form_.get());
        return probe;
    }

    std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

    std::unique_ptr<TForm> form_;
    std::vector<std::string> log_;
    TPointerProbe* a_ = nullptr;
    TPointerProbe* b_ = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(PointerTest, TheTopmostControlUnderThePointerGetsIt) {
    form_->PointerMove({}, 35, 20);
    EXPECT_EQ(TakeLog(), (Log{"B enter", "B move 5,5"}));
    b_->SetEnabled(false);
    form_->PointerMove({}, 35, 21);
    EXPECT_EQ(TakeLog(), (Log{"B leave", "A enter", "A move 25,11"}));
    a_->SetVisible(false);
    form_->PointerMove({}, 35, 22);
    EXPECT_EQ(TakeLog(), (Log{"A leave"}));
    EXPECT_EQ(form_->ControlAtPos(35, 22), nullptr);
}

TEST_F(PointerTest, EnterAndLeaveFollowThePointer) {
    form_->PointerMove({}, 12, 12);
    form_->PointerMove({}, 50, 30);
    form_->PointerMove({}, 90, 45);
    form_->PointerMove({}, 12, 12);
    form_->PointerLeave();
    EXPECT_EQ(TakeLog(), (Log{"A enter", "A move 2,2", "A leave", "B enter", "B move 20,15",
                              "B leave", "A enter", "A move 2,2", "A leave"}));
}

TEST_F(PointerTest, CaptureKeepsMovesAndReleaseOutside) {
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    EXPECT_TRUE(a_->MouseCapture());
    form_->PointerMove({}, 95, 45);  // over nothing
    form_->PointerMove({}, 50, 30);  // over B: B hears nothing while A holds the capture
    form_->PointerRelease(TMouseButton::mbLeft, {}, 50, 30);
    EXPECT_FALSE(a_->MouseCapture());
    EXPECT_EQ(TakeLog(), (Log{"A enter", "A down 2,2", "A leave", "A move 85,35", "A move 40,20",
                              "A up 40,20", "B enter"}));
}

TEST_F(PointerTest, ClickNeedsTheReleaseInsideItsControl) {
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 39, 29);  // A's last pixel
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 40, 29);  // one right of A
    Log clicks;
    for (const std::string& line : TakeLog()) {
        if (line.find("click") != std::string::npos) clicks.push_back(line);
    }
    EXPECT_EQ(clicks, (Log{"A click"}));
}

TEST_F(PointerTest, DoubleClicksGoByTheControlsStyle) {
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 12, 12);
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, true);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 12, 12);
    EXPECT_EQ(TakeLog(), (Log{"A enter", "A down 2,2", "A click", "A up 2,2", "A double click",
                              "A down 2,2 double", "A up 2,2"}));

    // Without double clicks the second click of a pair is a click of its own.
    a_->SetControlStyle(a_->ControlStyle() - TControlStyle{TControlStyleFlag::csDoubleClicks});
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 12, 12);
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, true);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 12, 12);
    EXPECT_EQ(TakeLog(),
              (Log{"A down 2,2", "A click", "A up 2,2", "A down 2,2", "A click", "A up 2,2"}));
}

TEST_F(PointerTest, AControlGoingAwayLosesTheCapture) {
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    delete a_;
    EXPECT_EQ(form_->CaptureControl(), nullptr);
    EXPECT_EQ(form_->MouseControl(), nullptr);
    form_->PointerMove({}, 35, 20);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 35, 20);
    EXPECT_EQ(TakeLog(), (Log{"A enter", "A down 2,2", "B enter", "B move 5,5", "B up 5,5"}));
}

TEST_F(PointerTest, FailuresInHandlersGoToTheApplication) {
    std::vector<std::string> shown;
    Application->SetOnException(
        [&](TObject*, const Exception& failure) { shown.push_back(failure.Message()); });
    a_->SetOnClick([](TObject*) { throw EInvalidOperation("Nothing to undo"); });
    form_->PointerPress(TMouseButton::mbLeft, {}, 12, 12, false);
    form_->PointerRelease(TMouseButton::mbLeft, {}, 12, 12);
    Application->SetOnException(nullptr);
    EXPECT_EQ(shown, (Log{"Nothing to undo"}));
    EXPECT_EQ(form_->CaptureControl(), nullptr);
}

// Only the left button captures the pointer, and only for a control that asks for captures;
// a press of another button leaves the pointer to whatever lies under it.
TEST_F(PointerTest, OnlyTheLeftButtonCaptures) {
    const struct {
        TMouseButton button;
        bool asksForCapture;
        bool captures;
    } cases[] = {
        {TMouseButton::mbLeft, true, true},
        {TMouseButton::mbRight, true, false},
        {TMouseButton::mbMiddle, true, false},
        {TMouseButton::mbLeft, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button) * 2 + c.asksForCapture);
        const TControlStyle capture{TControlStyleFlag::csCaptureMouse};
        a_->SetControlStyle(c.asksForCapture ? a_->ControlStyle() + capture
                                             : a_->ControlStyle() - capture);
        form_->PointerPress(c.button, {}, 12, 12, false);
        EXPECT_EQ(a_->MouseCapture(), c.captures);
        EXPECT_EQ(form_->CaptureControl(), c.captures ? a_ : nullptr);
        TakeLog();
        form_->PointerMove({}, 50, 30);  // over B
        const Log expected = c.captures ? Log{"A leave", "A move 40,20"}
                                        : Log{"A leave", "B enter", "B move 20,15"};
        EXPECT_EQ(TakeLog(), expected);
        form_->PointerRelease(c.button, {}, 50, 30);
        EXPECT_EQ(form_->CaptureControl(), nullptr);
        form_->PointerLeave();
        TakeLog();
    }
}

}  // namespace
