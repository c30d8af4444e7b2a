// Anchors: which edges of a control keep their distance to its parent's edges when the parent's
// client area changes size, for every combination, and through a parent that is itself
// anchored.

#include <gtest/gtest.h>

#include "platform/vcl/form.h"
#include "vcl_test_support.h"

namespace anchor_test {

constexpr TAnchorKind L = TAnchorKind::akLeft;
constexpr TAnchorKind T = TAnchorKind::akTop;
constexpr TAnchorKind R = TAnchorKind::akRight;
constexpr TAnchorKind B = TAnchorKind::akBottom;

struct AnchorCase {
    const char* name;
    TAnchors anchors;
    TRect after;  // of a control at (40, 30, 20 x 10) once the client grows by 50 x 20
};

// A client of 200 x 100 grows to 250 x 120: an edge anchored alone keeps its distance to that
// side, both edges of an axis stretch the control, and neither keeps it where it was relative
// to the middle (half the growth).
const AnchorCase kCases[] = {
    {"left top", {L, T}, Bounds(40, 30, 20, 10)},
    {"right top", {R, T}, Bounds(90, 30, 20, 10)},
    {"left right top", {L, R, T}, Bounds(40, 30, 70, 10)},
    {"top alone: centred across", {T}, Bounds(65, 30, 20, 10)},
    {"left bottom", {L, B}, Bounds(40, 50, 20, 10)},
    {"left top bottom", {L, T, B}, Bounds(40, 30, 20, 30)},
    {"left alone: centred down", {L}, Bounds(40, 40, 20, 10)},
    {"right bottom", {R, B}, Bounds(90, 50, 20, 10)},
    {"all four", {L, T, R, B}, Bounds(40, 30, 70, 30)},
    {"none: centred both ways", {}, Bounds(65, 40, 20, 10)},
};

TEST(AnchorTest, EachCombinationFollowsTheClientSizeAndComesBack) {
    MarkUIThread();
    for (const AnchorCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto form = MakeTestForm(200, 100);
        TColorBlock* block = AddBlock(*form, "Block", Bounds(40, 30, 20, 10), clRed);
        block->SetAnchors(c.anchors);
        form->ClientResized(250, 120);
        EXPECT_EQ(block->BoundsRect(), c.after);
        form->ClientResized(200, 100);
        EXPECT_EQ(block->BoundsRect(), Bounds(40, 30, 20, 10));
    }
}

// A stretched panel grows with the form, and what is anchored to its right edge moves with it.
TEST(AnchorTest, ChildrenOfAStretchedControlFollowItsNewSize) {
    MarkUIThread();
    auto form = MakeTestForm(200, 100);
    auto* panel = new TWinControl(form.get());
    panel->SetBoundsRect(Bounds(10, 10, 100, 50));
    panel->SetAnchors({L, T, R, B});
    panel->SetParent(form.get());
    TColorBlock* inner = AddBlock(*panel, "Inner", Bounds(70, 5, 20, 10), clRed);
    inner->SetAnchors({R, B});
    form->ClientResized(230, 110);
    EXPECT_EQ(panel->BoundsRect(), Bounds(10, 10, 130, 60));
    EXPECT_EQ(inner->BoundsRect(), Bounds(100, 15, 20, 10));
}

}  // namespace anchor_test
