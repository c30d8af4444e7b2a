// Stand-ins for windowless controls: what assistive technology is shown of each, how they follow
// their controls, and that their activation clicks the control as a pointer click would.

#include "platform/gtk/accessible_stand_ins.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/gobject_watch.h"
#include "platform/gtk/gtk_test_support.h"
#include "platform/vcl/flat_button.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

namespace {

class TPicture : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    TAccessibleRole AccessibleRole() const override { return TAccessibleRole::arImage; }
    std::string AccessibleDescription() const override { return "Animation"; }
};

// Null when the accessible property holds value, else what it holds.
std::string PropertyMismatch(GtkWidget* widget, GtkAccessibleProperty property, const char* value) {
    char* actual = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), property, value);
    std::string result = actual != nullptr ? actual : "";
    g_free(actual);
    return result;
}

TRect Placement(GtkWidget* widget) {
    double x = 0, y = 0;
    gtk_fixed_get_child_position(GTK_FIXED(gtk_widget_get_parent(widget)), widget, &x, &y);
    return Bounds(static_cast<int>(x), static_cast<int>(y), gtk_widget_get_width(widget),
                  gtk_widget_get_height(widget));
}

class AccessibleStandInsTest : public testing::Test, public GtkTestInit {
protected:
    TGObjectLeakCheck leakCheck_;  // first: it goes last
    AccessibleStandInsTest() {
        MarkUIThread();
        button_ = new TFlatButton(&form_);
        button_->SetCaption("UNDO");
        button_->SetBoundsRect(Bounds(117, 204, 76, 64));
        button_->SetParent(&form_);
        button_->SetOnClick([this](TObject*) { ++clicks_; });
        picture_ = new TPicture(&form_);
        picture_->SetBoundsRect(Bounds(0, 180, 106, 100));
        picture_->SetParent(&form_);
        plain_ = new TGraphicControl(&form_);
        plain_->SetParent(&form_);

        gtk_fixed_put(GTK_FIXED(layer_.get()), surface_.get(), 0, 0);
        gtk_fixed_put(GTK_FIXED(layer_.get()), nativeChild_.get(), 0, 0);
        gtk_window_set_child(window_.Window(), layer_.get());
        gtk_window_set_default_size(window_.Window(), 400, 300);
        gtk_window_present(window_.Window());
    }
    ~AccessibleStandInsTest() override {
        standIns_.reset();
        gtk_window_set_child(window_.Window(), nullptr);
    }

    void MakeStandIns() {
        standIns_ = std::make_unique<TAccessibleStandIns>(form_, layer_.get(), surface_.get());
    }
    GtkWidget* ButtonStandIn() const { return standIns_->StandInFor(*button_); }
    // Waits for the layout to give the stand-in its placement.
    bool LaidOutAt(GtkWidget* widget, const TRect& bounds) {
        return PumpGtkUntil([&] { return Placement(widget) == bounds; });
    }
    int LayerChildren() {
        int count = 0;
        for (GtkWidget* c = gtk_widget_get_first_child(layer_.get()); c != nullptr;
             c = gtk_widget_get_next_sibling(c))
            ++count;
        return count;
    }

    TForm form_{nullptr};
    TFlatButton* button_ = nullptr;
    TPicture* picture_ = nullptr;
    TGraphicControl* plain_ = nullptr;
    int clicks_ = 0;
    TToplevelWindow window_;
    TGObjectPtr<GtkWidget> layer_ = TGObjectPtr<GtkWidget>::Hold(gtk_fixed_new());
    TGObjectPtr<GtkWidget> surface_ =
        TGObjectPtr<GtkWidget>::Hold(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    TGObjectPtr<GtkWidget> nativeChild_ =
        TGObjectPtr<GtkWidget>::Hold(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    std::unique_ptr<TAccessibleStandIns> standIns_;
};

TEST_F(AccessibleStandInsTest, ButtonsAndImagesGetStandInsOverThemThatNeitherPaintNorTakeInput) {
    MakeStandIns();
    GtkWidget* button = ButtonStandIn();
    GtkWidget* picture = standIns_->StandInFor(*picture_);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(standIns_->StandInFor(*plain_), nullptr) << "a control without a role has none";

    EXPECT_TRUE(GTK_IS_BUTTON(button));
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_ROLE_BUTTON));
    EXPECT_EQ(PropertyMismatch(button, GTK_ACCESSIBLE_PROPERTY_LABEL, "UNDO"), "");
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(picture), GTK_ACCESSIBLE_ROLE_IMG));
    EXPECT_EQ(PropertyMismatch(picture, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Animation"), "");
    EXPECT_EQ(PropertyMismatch(picture, GTK_ACCESSIBLE_PROPERTY_LABEL, "Animation"), "")
        << "without a caption the description names it";

    EXPECT_TRUE(LaidOutAt(button, Bounds(117, 204, 76, 64)));
    EXPECT_TRUE(LaidOutAt(picture, Bounds(0, 180, 106, 100)));
    for (GtkWidget* widget : {button, picture}) {
        EXPECT_EQ(gtk_widget_get_opacity(widget), 0.0);
        EXPECT_FALSE(gtk_widget_get_can_target(widget));
        EXPECT_FALSE(gtk_widget_get_focusable(widget));
    }
    // Above the surface and below the native children, in the controls' order.
    EXPECT_EQ(gtk_widget_get_prev_sibling(button), surface_.get());
    EXPECT_EQ(gtk_widget_get_next_sibling(button), picture);
    EXPECT_EQ(gtk_widget_get_next_sibling(picture), nativeChild_.get());
}

TEST_F(AccessibleStandInsTest, StandInsFollowTheirControls) {
    auto* panel = new TWinControl(&form_);
    panel->SetBoundsRect(Bounds(10, 20, 300, 200));
    panel->SetParent(&form_);
    MakeStandIns();
    button_->SetParent(panel);  // moved onto the panel: (127, 224) on the form
    GtkWidget* button = ButtonStandIn();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(LaidOutAt(button, Bounds(127, 224, 76, 64)));

    struct Case {
        const char* what;
        std::function<void()> change;
        TRect bounds;
        bool visible;
        bool sensitive;
        const char* label;
    };
    const std::vector<Case> cases = {
        // Smaller than any themed button: the stand-in is exactly the control's size.
        {"bounds", [&] { button_->SetBounds(1, 2, 5, 3); }, Bounds(11, 22, 5, 3), true, true,
         "UNDO"},
        {"parent moved", [&] { panel->SetLeft(50); }, Bounds(51, 22, 5, 3), true, true, "UNDO"},
        {"caption", [&] { button_->SetCaption("BACK"); }, Bounds(51, 22, 5, 3), true, true, "BACK"},
        {"disabled", [&] { button_->SetEnabled(false); }, Bounds(51, 22, 5, 3), true, false,
         "BACK"},
        {"parent disabled", [&] { button_->SetEnabled(true), panel->SetEnabled(false); },
         Bounds(51, 22, 5, 3), true, false, "BACK"},
        {"enabled", [&] { panel->SetEnabled(true); }, Bounds(51, 22, 5, 3), true, true, "BACK"},
        {"hidden", [&] { button_->SetVisible(false); }, Bounds(51, 22, 5, 3), false, true, "BACK"},
        {"parent hidden", [&] { button_->SetVisible(true), panel->SetVisible(false); },
         Bounds(51, 22, 5, 3), false, true, "BACK"},
        {"shown", [&] { panel->SetVisible(true); }, Bounds(51, 22, 5, 3), true, true, "BACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ASSERT_EQ(ButtonStandIn(), button) << "the same stand-in throughout";
        EXPECT_EQ(gtk_widget_get_visible(button), c.visible);
        EXPECT_EQ(gtk_widget_get_sensitive(button), c.sensitive);
        EXPECT_EQ(PropertyMismatch(button, GTK_ACCESSIBLE_PROPERTY_LABEL, c.label), "");
        if (c.visible) {
            EXPECT_TRUE(LaidOutAt(button, c.bounds))
                << "at " << Placement(button).Left << "," << Placement(button).Top;
        }
    }
}

TEST_F(AccessibleStandInsTest, ResizingTheWindowMovesAStandInWithItsAnchoredControl) {
    MakeStandIns();
    button_->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
    form_.ClientResized(form_.ClientWidth() + 30, form_.ClientHeight() + 10);
    ASSERT_EQ(button_->Left(), 147);
    EXPECT_TRUE(LaidOutAt(ButtonStandIn(), Bounds(147, 214, 76, 64)));
}

// Each activation clicks the control exactly once: the button's own click count is looked at
// right after each click of the stand-in has been handled.
TEST_F(AccessibleStandInsTest, ActivationClicksTheControlOnlyWhenAPointerCould) {
    MakeStandIns();
    GtkWidget* button = ButtonStandIn();
    ASSERT_TRUE(PumpGtkUntil([&] { return gtk_widget_get_realized(button); }));
    // The control's clicks as each click of the stand-in has been handled.
    struct Seen {
        const int& controlClicks;
        std::vector<int> atStandInClicks;
    } seen{clicks_, {}};
    TSignalConnections connections;
    connections.ConnectAfter(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                 auto* seen = static_cast<Seen*>(data);
                                 seen->atStandInClicks.push_back(seen->controlClicks);
                             }),
                             &seen);

    for (int activation = 1; activation <= 3; ++activation) {
        gtk_widget_activate(button);  // what the click action of assistive technology does
        ASSERT_TRUE(
            PumpGtkUntil([&] { return seen.atStandInClicks.size() == size_t(activation); }));
        EXPECT_EQ(seen.atStandInClicks.back(), activation) << "activation " << activation;
    }
    EXPECT_EQ(clicks_, 3);

    for (auto block :
         std::vector<std::function<void(bool)>>{[&](bool on) { button_->SetEnabled(!on); },
                                                [&](bool on) { button_->SetVisible(!on); }}) {
        block(true);
        // The stand-in itself is insensitive or hidden by now; a click that still arrives (one
        // on its way already) must not reach the control either.
        g_signal_emit_by_name(button, "clicked");
        EXPECT_EQ(clicks_, 3);
        block(false);
    }
    // And once allowed again, one click is one click.
    g_signal_emit_by_name(button, "clicked");
    EXPECT_EQ(clicks_, 4);
}

TEST_F(AccessibleStandInsTest, AStandInGoesWithItsControlEvenFromItsOwnClick) {
    MakeStandIns();
    const int before = LayerChildren();
    // A handler that frees the very button clicked.
    button_->SetOnClick([fixture = this](TObject* sender) {
        fixture->button_ = nullptr;
        delete sender;  // the handler's own storage goes with it: nothing after this
    });
    g_signal_emit_by_name(ButtonStandIn(), "clicked");
    EXPECT_EQ(button_, nullptr);
    EXPECT_EQ(LayerChildren(), before - 1);

    delete picture_;
    EXPECT_EQ(LayerChildren(), before - 2);

    standIns_.reset();
    EXPECT_EQ(form_.ControlObserver(), nullptr) << "no longer told of changes";
}

}  // namespace
