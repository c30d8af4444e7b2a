#include "platform/gtk/accessible_stand_ins.h"

#include <algorithm>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_callback.h"

namespace {

// Every stand-in carries this class.
constexpr const char* kStandInClass = "animpad-stand-in";

// A control is shown when it and everything it lies on (the form excepted: its window's own
// visibility speaks for it) are visible; it can be clicked when it and all of them are enabled.
bool ShownOnForm(const TControl& control) {
    for (const TControl* c = &control;
         c != nullptr && dynamic_cast<const TCustomForm*>(c) == nullptr; c = c->Parent()) {
        if (!c->Visible()) return false;
    }
    return true;
}

bool EnabledOnForm(const TControl& control) {
    for (const TControl* c = &control; c != nullptr; c = c->Parent()) {
        if (!c->Enabled()) return false;
    }
    return true;
}

TRect BoundsOnForm(const TControl& control) {
    const TPoint origin = ControlOriginInForm(&control);
    return Bounds(origin.X, origin.Y, control.Width(), control.Height());
}

void SetStringProperty(GtkWidget* widget, GtkAccessibleProperty property,
                       const std::string& value) {
    if (value.empty()) {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), property);
    } else {
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), property, value.c_str(), -1);
    }
}

}  // namespace

struct TAccessibleStandIns::StandIn {
    TGraphicControl* control = nullptr;
    TGObjectPtr<GtkWidget> widget;  // a reference of our own besides the layer's
    // What the widget shows now, so that only changes reach the toolkit (and the screen reader).
    TRect bounds;
    bool shown = true;
    bool enabled = true;
    std::string name;
    std::string description;
};

TAccessibleStandIns::TAccessibleStandIns(TCustomForm& form, GtkWidget* layer,
                                         GtkWidget* surfaceView)
    : form_(form), layer_(layer), surfaceView_(surfaceView), style_(layer) {
    // A stand-in's box is exactly its control's, however small: none of the theme's minimum
    // sizes, padding, borders or margins.
    style_.Load(style_.Selector() + " > ." + kStandInClass +
                " { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; }");
    for (int i = 0; i < form_.ControlCount(); ++i) ControlChanged(*form_.Controls(i));
    form_.SetControlObserver(this);
}

TAccessibleStandIns::~TAccessibleStandIns() {
    ANIMPAD_REQUIRE_UI_THREAD();
    if (form_.ControlObserver() == this) form_.SetControlObserver(nullptr);
    while (!standIns_.empty()) ControlRemoved(*standIns_.back()->control);
}

GtkWidget* TAccessibleStandIns::StandInFor(const TControl& control) const {
    for (const auto& standIn : standIns_) {
        if (standIn->control == &control) return standIn->widget.get();
    }
    return nullptr;
}

void TAccessibleStandIns::ControlChanged(TControl& control) {
    ANIMPAD_REQUIRE_UI_THREAD();
    if (auto* windowless = dynamic_cast<TGraphicControl*>(&control)) {
        AddOrUpdate(*windowless);
    } else if (auto* parent = dynamic_cast<TWinControl*>(&control)) {
        // The controls on it move, show and hide with it.
        for (int i = 0; i < parent->ControlCount(); ++i) ControlChanged(*parent->Controls(i));
    }
}

void TAccessibleStandIns::ControlRemoved(TControl& control) {
    ANIMPAD_REQUIRE_UI_THREAD();
    const auto found = std::find_if(standIns_.begin(), standIns_.end(), [&](const auto& standIn) {
        return standIn->control == &control;
    });
    if (found == standIns_.end()) return;
    GtkWidget* widget = (*found)->widget.get();
    // A click already on its way (the button's activation is delayed) must not reach the control.
    g_signal_handlers_disconnect_by_data(widget, this);
    if (gtk_widget_get_parent(widget) == layer_) gtk_fixed_remove(GTK_FIXED(layer_), widget);
    standIns_.erase(found);
}

void TAccessibleStandIns::AddOrUpdate(TGraphicControl& control) {
    for (const auto& standIn : standIns_) {
        if (standIn->control == &control) {
            Update(*standIn);
            return;
        }
    }
    GtkWidget* widget = nullptr;
    switch (control.AccessibleRole()) {
    case TAccessibleRole::arNone:
        return;
    case TAccessibleRole::arButton:
        widget = gtk_button_new();
        g_signal_connect(widget, "clicked", G_CALLBACK(&TAccessibleStandIns::OnClicked), this);
        break;
    case TAccessibleRole::arImage:
        widget = gtk_picture_new();
        break;
    }
    auto standIn = std::make_unique<StandIn>();
    standIn->control = &control;
    standIn->widget = TGObjectPtr<GtkWidget>::Hold(widget);
    gtk_widget_set_opacity(widget, 0);         // the control paints itself on the surface
    gtk_widget_set_can_target(widget, FALSE);  // pointer input goes on to the surface
    gtk_widget_set_focusable(widget, FALSE);   // as the windowless control never takes it
    gtk_widget_set_can_focus(widget, FALSE);
    gtk_widget_add_css_class(widget, kStandInClass);

    standIn->bounds = BoundsOnForm(control);
    gtk_widget_set_size_request(widget, standIn->bounds.Width(), standIn->bounds.Height());
    gtk_fixed_put(GTK_FIXED(layer_), widget, standIn->bounds.Left, standIn->bounds.Top);
    // Below the native children, as the windowless controls lie below them; in control order.
    gtk_widget_insert_after(widget, layer_,
                            standIns_.empty() ? surfaceView_ : standIns_.back()->widget.get());
    standIns_.push_back(std::move(standIn));
    Update(*standIns_.back());
}

void TAccessibleStandIns::Update(StandIn& standIn) {
    const TGraphicControl& control = *standIn.control;
    GtkWidget* widget = standIn.widget.get();
    if (const TRect bounds = BoundsOnForm(control); bounds != standIn.bounds) {
        standIn.bounds = bounds;
        gtk_widget_set_size_request(widget, bounds.Width(), bounds.Height());
        gtk_fixed_move(GTK_FIXED(layer_), widget, bounds.Left, bounds.Top);
    }
    if (const bool shown = ShownOnForm(control); shown != standIn.shown) {
        standIn.shown = shown;
        gtk_widget_set_visible(widget, shown);
    }
    if (const bool enabled = EnabledOnForm(control); enabled != standIn.enabled) {
        standIn.enabled = enabled;
        gtk_widget_set_sensitive(widget, enabled);
    }
    std::string description = control.AccessibleDescription();
    // Without a caption the description names it too: a screen reader would otherwise say the
    // widget's type name.
    std::string name = control.Caption().empty() ? description : control.Caption();
    if (name != standIn.name) {
        standIn.name = std::move(name);
        SetStringProperty(widget, GTK_ACCESSIBLE_PROPERTY_LABEL, standIn.name);
    }
    if (description != standIn.description) {
        standIn.description = std::move(description);
        SetStringProperty(widget, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, standIn.description);
    }
}

void TAccessibleStandIns::OnClicked(GtkButton* button, gpointer self) {
    auto* owner = static_cast<TAccessibleStandIns*>(self);
    GuardUICallback(&owner->form_, [&] {
        auto& standIns = owner->standIns_;
        const auto found = std::find_if(standIns.begin(), standIns.end(), [&](const auto& standIn) {
            return standIn->widget.get() == GTK_WIDGET(button);
        });
        if (found == standIns.end()) return;
        TGraphicControl& control = *(*found)->control;
        // What a pointer could not click, the stand-in does not click either. The handler may
        // free the control and its stand-in: nothing of them is touched after it.
        if (ShownOnForm(control) && EnabledOnForm(control)) control.Click();
    });
}
