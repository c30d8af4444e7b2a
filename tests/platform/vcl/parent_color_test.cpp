// Taking the parent's colour and font: a control that follows its parent keeps following it
// when the parent changes later, down through its own children, until it is given a value of
// its own; switching it back on, or moving it to another parent, takes the parent's value at
// once.

#include <gtest/gtest.h>

#include "platform/vcl/font.h"
#include "platform/vcl/form.h"
#include "vcl_test_support.h"

namespace parent_color_test {

constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kMaroon = 0x000080;

class ParentColorTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        form_ = MakeTestForm(200, 100, clWhite);
        panel_ = new TWinControl(form_.get());
        panel_->SetBoundsRect(Bounds(0, 0, 100, 50));
        panel_->SetParent(form_.get());
        // A block starts with a colour of its own; it is told to follow here.
        block_ = AddBlock(*panel_, "Block", Bounds(5, 5, 10, 10), clRed);
        block_->SetParentColor(true);
    }

    std::unique_ptr<TForm> form_;
    TWinControl* panel_ = nullptr;
    TColorBlock* block_ = nullptr;
};

TEST_F(ParentColorTest, LaterChangesReachEveryFollowingControl) {
    EXPECT_EQ(block_->Color(), clWhite);
    form_->SetColor(kYellow);
    EXPECT_EQ(panel_->Color(), kYellow);
    EXPECT_EQ(block_->Color(), kYellow);
    EXPECT_TRUE(panel_->ParentColor());
    EXPECT_TRUE(block_->ParentColor());

    // A colour of its own stops the panel following, and the block now follows the panel.
    panel_->SetColor(clBlue);
    EXPECT_FALSE(panel_->ParentColor());
    form_->SetColor(clLime);
    EXPECT_EQ(panel_->Color(), clBlue);
    EXPECT_EQ(block_->Color(), clBlue);

    // Switched back on, it takes its parent's colour at once, and passes it on.
    panel_->SetParentColor(true);
    EXPECT_EQ(panel_->Color(), clLime);
    EXPECT_EQ(block_->Color(), clLime);
}

TEST_F(ParentColorTest, AControlWithItsOwnColourKeepsIt) {
    block_->SetColor(clRed);
    EXPECT_FALSE(block_->ParentColor());
    form_->SetColor(kYellow);
    EXPECT_EQ(block_->Color(), clRed);
    // Moved to another parent, a following control takes that parent's colour.
    block_->SetParentColor(true);
    EXPECT_EQ(block_->Color(), kYellow);
    auto* other = new TWinControl(form_.get());
    other->SetColor(kMaroon);
    other->SetParent(form_.get());
    block_->SetParent(other);
    EXPECT_EQ(block_->Color(), kMaroon);
}

TEST_F(ParentColorTest, TheFontFollowsTheSameWay) {
    form_->Font()->SetHeight(-20);
    EXPECT_EQ(panel_->Font()->Height(), -20);
    EXPECT_EQ(block_->Font()->Height(), -20);
    block_->Font()->SetHeight(-9);
    EXPECT_FALSE(block_->ParentFont());
    form_->Font()->SetHeight(-15);
    EXPECT_EQ(panel_->Font()->Height(), -15);
    EXPECT_EQ(block_->Font()->Height(), -9);
}

}  // namespace parent_color_test
