// Alignment: controls aligned to an edge are stacked against it in the order top, bottom, left,
// right, the client control taking what is left; of one kind, the one stored nearest its edge
// comes first. A new client size places them all again.

#include <gtest/gtest.h>

#include "platform/vcl/class_registry.h"
#include "platform/vcl/description.h"
#include "platform/vcl/form.h"
#include "vcl_test_support.h"

namespace align_test {

TEST(AlignTest, EachEdgeStacksItsControlsNearestFirstAndTheClientTakesTheRest) {
    MarkUIThread();
    RegisterClass<TColorBlock>("TColorBlock");
    auto form = MakeTestForm(200, 100);
    // Stored in an order unlike their positions: placing follows the positions.
    ReadComponent(*form, ParseDescription(R"(object F: TForm
  object Client: TColorBlock
    Align = alClient
  end
  object TopFar: TColorBlock
    Top = 50
    Height = 10
    Align = alTop
  end
  object TopNear: TColorBlock
    Top = 5
    Height = 20
    Align = alTop
  end
  object BottomFar: TColorBlock
    Top = 75
    Height = 15
    Align = alBottom
  end
  object BottomNear: TColorBlock
    Top = 95
    Height = 5
    Align = alBottom
  end
  object LeftFar: TColorBlock
    Left = 100
    Width = 30
    Align = alLeft
  end
  object LeftNear: TColorBlock
    Left = 0
    Width = 10
    Align = alLeft
  end
  object RightFar: TColorBlock
    Left = 150
    Width = 40
    Align = alRight
  end
  object RightNear: TColorBlock
    Left = 175
    Width = 25
    Align = alRight
  end
end)"));
    const auto bounds = [&](const char* name) {
        return static_cast<TControl*>(form->FindComponent(name))->BoundsRect();
    };
    const struct {
        const char* name;
        TRect before;  // in a client of 200 x 100
        TRect after;   // of 300 x 120
    } expected[] = {
        {"TopNear", Bounds(0, 0, 200, 20), Bounds(0, 0, 300, 20)},
        {"TopFar", Bounds(0, 20, 200, 10), Bounds(0, 20, 300, 10)},
        {"BottomNear", Bounds(0, 95, 200, 5), Bounds(0, 115, 300, 5)},
        {"BottomFar", Bounds(0, 80, 200, 15), Bounds(0, 100, 300, 15)},
        {"LeftNear", Bounds(0, 30, 10, 50), Bounds(0, 30, 10, 70)},
        {"LeftFar", Bounds(10, 30, 30, 50), Bounds(10, 30, 30, 70)},
        {"RightNear", Bounds(175, 30, 25, 50), Bounds(275, 30, 25, 70)},
        {"RightFar", Bounds(135, 30, 40, 50), Bounds(235, 30, 40, 70)},
        {"Client", Rect(40, 30, 135, 80), Rect(40, 30, 235, 100)},
    };
    for (const auto& e : expected) EXPECT_EQ(bounds(e.name), e.before) << e.name;
    form->ClientResized(300, 120);
    for (const auto& e : expected) EXPECT_EQ(bounds(e.name), e.after) << e.name;
}

}  // namespace align_test
