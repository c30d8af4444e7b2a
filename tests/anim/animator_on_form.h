#pragma once
// Where the animated control's tests put it: a headless form of 40 x 30 client pixels in lime,
// its window made (no backend), with the test's thread as the UI thread.

#include <gtest/gtest.h>

#include <memory>

#include "anim/gif_animator.h"
#include "platform/gfx/color.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

class AnimatorOnFormTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        form_.SetColor(clLime);
        form_.SetClientWidth(40);
        form_.SetClientHeight(30);
        form_.HandleNeeded();
        form_.Update();
    }

    // An animator on the form at (0, 0), 8 x 8, not sized by its image; the form is not updated.
    std::unique_ptr<TGIFAnimator> PlaceAnimator() {
        auto animator = std::make_unique<TGIFAnimator>(nullptr);
        animator->SetAutoSize(false);
        animator->SetBounds(0, 0, 8, 8);
        animator->SetParent(&form_);
        return animator;
    }

    TForm form_{nullptr};
};
