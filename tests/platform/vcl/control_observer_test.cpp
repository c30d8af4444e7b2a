// What a form tells its control observer: every control that comes, changes what a mirror of it
// shows, or goes, with the controls lying on it.

#include "platform/vcl/control_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vcl_test_support.h"

namespace {

class TRecordingObserver : public TControlObserver {
public:
    void ControlChanged(TControl& control) override { log.push_back("changed " + control.Name()); }
    void ControlRemoved(TControl& control) override { log.push_back("removed " + control.Name()); }
    std::vector<std::string> log;
};

class ControlObserverTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        form_.SetControlObserver(&observer_);
        panel_ = new TWinControl(&form_);
        panel_->SetName("Panel");
        panel_->SetBoundsRect(Rect(10, 10, 110, 110));
        panel_->SetParent(&form_);
        block_ = AddBlock(*panel_, "Block", Rect(5, 5, 25, 25), clRed);
        observer_.log.clear();
    }

    TRecordingObserver observer_;  // outlives the form, which tells it of its controls' end
    TForm form_{nullptr};
    TWinControl* panel_ = nullptr;
    TColorBlock* block_ = nullptr;
};

TEST_F(ControlObserverTest, EveryChangeAMirrorShowsIsTold) {
    struct Case {
        const char* what;
        std::function<void(TControl&)> change;
    };
    const std::vector<Case> cases = {
        {"bounds", [](TControl& c) { c.SetBounds(6, 7, 30, 31); }},
        {"hidden", [](TControl& c) { c.SetVisible(false); }},
        {"disabled", [](TControl& c) { c.SetEnabled(false); }},
        {"caption", [](TControl& c) { c.SetCaption("New"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        observer_.log.clear();
        c.change(*block_);
        EXPECT_EQ(observer_.log, std::vector<std::string>{"changed Block"});
        observer_.log.clear();
        c.change(*block_);  // the same value again changes nothing
        EXPECT_TRUE(observer_.log.empty());
    }
}

TEST_F(ControlObserverTest, ChangesOfAParentAreToldForWhatLiesOnIt) {
    panel_->SetLeft(40);
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"changed Panel", "changed Block"}));
    observer_.log.clear();
    panel_->SetVisible(false);
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"changed Panel", "changed Block"}));
}

TEST_F(ControlObserverTest, PlacingAndTakingOffAreTold) {
    auto* other = AddBlock(form_, "Other", Rect(0, 0, 4, 4), clBlue);
    EXPECT_EQ(observer_.log.back(), "changed Other");
    observer_.log.clear();
    other->SetParent(nullptr);
    EXPECT_EQ(observer_.log, std::vector<std::string>{"removed Other"});
    delete other;
}

TEST_F(ControlObserverTest, FreeingAParentTellsOfEverythingOnIt) {
    // Each is told while it still exists (it reads the control's name; an address checker
    // catches a late one).
    delete panel_;
    std::sort(observer_.log.begin(), observer_.log.end());
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"removed Block", "removed Panel"}));
}

}  // namespace
