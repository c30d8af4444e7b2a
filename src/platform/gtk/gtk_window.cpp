#include "platform/gtk/gtk_window.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gtk/hosted_control.h"
#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_callback.h"
#include "platform/vcl/ui_thread.h"

namespace {

bool ToMouseButton(guint button, TMouseButton& result) {
    switch (button) {
    case GDK_BUTTON_PRIMARY:
        result = TMouseButton::mbLeft;
        return true;
    case GDK_BUTTON_MIDDLE:
        result = TMouseButton::mbMiddle;
        return true;
    case GDK_BUTTON_SECONDARY:
        result = TMouseButton::mbRight;
        return true;
    default:
        return false;
    }
}

TShiftStateFlag ButtonFlag(TMouseButton button) {
    switch (button) {
    case TMouseButton::mbLeft:
        return TShiftStateFlag::ssLeft;
    case TMouseButton::mbRight:
        return TShiftStateFlag::ssRight;
    case TMouseButton::mbMiddle:
        return TShiftStateFlag::ssMiddle;
    }
    return TShiftStateFlag::ssLeft;
}

TShiftState ToShiftState(GdkModifierType modifiers) {
    TShiftState shift;
    if (modifiers & GDK_SHIFT_MASK) shift.Include(TShiftStateFlag::ssShift);
    if (modifiers & GDK_CONTROL_MASK) shift.Include(TShiftStateFlag::ssCtrl);
    if (modifiers & GDK_ALT_MASK) shift.Include(TShiftStateFlag::ssAlt);
    if (modifiers & GDK_BUTTON1_MASK) shift.Include(TShiftStateFlag::ssLeft);
    if (modifiers & GDK_BUTTON2_MASK) shift.Include(TShiftStateFlag::ssMiddle);
    if (modifiers & GDK_BUTTON3_MASK) shift.Include(TShiftStateFlag::ssRight);
    return shift;
}

// The event's position in widget's coordinates (events carry their surface's coordinates).
bool PositionIn(GtkWidget* widget, GdkEvent* event, double& x, double& y) {
    double surfaceX = 0, surfaceY = 0;
    if (!gdk_event_get_position(event, &surfaceX, &surfaceY)) return false;
    GtkNative* native = gtk_widget_get_native(widget);
    if (native == nullptr) return false;
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    const graphene_point_t onNative = GRAPHENE_POINT_INIT(static_cast<float>(surfaceX - offsetX),
                                                          static_cast<float>(surfaceY - offsetY));
    graphene_point_t onWidget;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), widget, &onNative, &onWidget)) return false;
    x = onWidget.x;
    y = onWidget.y;
    return true;
}

int Pixel(double coordinate) { return static_cast<int>(std::floor(coordinate)); }

}  // namespace

TGtkWindow::TGtkWindow(TCustomForm& form)
    : form_(form),
      scroller_(TGObjectPtr<GtkWidget>::Hold(gtk_scrolled_window_new())),
      layer_(TGObjectPtr<GtkWidget>::Hold(gtk_fixed_new())),
      view_(form.Surface()),
      presentState_(std::make_shared<PresentState>()) {
    presentState_->window = this;

    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(scroller_.get());
    gtk_scrolled_window_set_policy(scroller, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // Classic bars that take room, shown when needed.
    gtk_scrolled_window_set_overlay_scrolling(scroller, FALSE);
    gtk_scrolled_window_set_child(scroller, layer_.get());
    gtk_fixed_put(GTK_FIXED(layer_.get()), view_.Widget(), 0, 0);
    gtk_window_set_child(window_.Window(), scroller_.get());
    gtk_window_set_focus_visible(window_.Window(), FALSE);
    if (const std::string icon = Application->IconName(); !icon.empty())
        gtk_window_set_icon_name(window_.Window(), icon.c_str());
    ConnectSignals();

    ApplyDisplayScale();

    // The surface is only pixels to assistive technology; the stand-ins speak for its controls.
    g_object_set(view_.Widget(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    standIns_ = std::make_unique<TAccessibleStandIns>(form_, layer_.get(), view_.Widget());
}

void TGtkWindow::ConnectSignals() {
    // Pointer buttons as raw events: a click gesture would give up on a press that drags away,
    // and the windowless controls need every press and release, wherever it ends.
    GtkEventController* buttons = gtk_event_controller_legacy_new();
    signals_.Connect(
        buttons, "event",
        G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer self) -> gboolean {
            const GdkEventType type = gdk_event_get_event_type(event);
            if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
                auto* window = static_cast<TGtkWindow*>(self);
                GuardUICallback(&window->form_, [&] { window->OnButtonEvent(event); });
            }
            return GDK_EVENT_PROPAGATE;
        }),
        this);
    gtk_widget_add_controller(view_.Widget(), buttons);

    GtkEventController* motion = gtk_event_controller_motion_new();
    const auto onMotion =
        +[](GtkEventControllerMotion* controller, double x, double y, gpointer self) {
            TCustomForm& form = static_cast<TGtkWindow*>(self)->form_;
            GuardUICallback(&form, [&] {
                const auto modifiers =
                    gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
                form.PointerMove(ToShiftState(modifiers), Pixel(x), Pixel(y));
            });
        };
    signals_.Connect(motion, "enter", G_CALLBACK(onMotion), this);
    signals_.Connect(motion, "motion", G_CALLBACK(onMotion), this);
    signals_.Connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, gpointer self) {
                         TCustomForm& form = static_cast<TGtkWindow*>(self)->form_;
                         GuardUICallback(&form, [&] { form.PointerLeave(); });
                     }),
                     this);
    gtk_widget_add_controller(view_.Widget(), motion);

    signals_.Connect(window_.Window(), "notify::is-active",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer self) {
                         // The form tells the application too.
                         TCustomForm& form = static_cast<TGtkWindow*>(self)->form_;
                         GuardUICallback(&form,
                                         [&] { form.SetActive(gtk_window_is_active(window)); });
                     }),
                     this);
    // The title bar exists from here on, and the window takes its first size after this.
    signals_.Connect(window_.Window(), "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* window = static_cast<TGtkWindow*>(self);
                         GuardUICallback(&window->form_, [window] { window->ApplyClientSize(); });
                     }),
                     this);
    // The window went to a display of another scale (or learnt its scale when it was realized).
    signals_.Connect(view_.Widget(), "notify::scale-factor",
                     G_CALLBACK(+[](GtkWidget*, GParamSpec*, gpointer self) {
                         auto* window = static_cast<TGtkWindow*>(self);
                         GuardUICallback(&window->form_, [&] { window->ApplyDisplayScale(); });
                     }),
                     this);
    signals_.Connect(window_.Window(), "close-request",
                     G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         TCustomForm& form = static_cast<TGtkWindow*>(self)->form_;
                         GuardUICallback(&form, [&] { form.Close(); });
                         return TRUE;  // the form decides; the window goes when the form does
                     }),
                     this);

    // The client area is what the scrolled view shows; it changes with the window's size and
    // with the scroll bars that come and go.
    const auto clientChanged = +[](GtkAdjustment*, gpointer self) {
        auto* window = static_cast<TGtkWindow*>(self);
        GuardUICallback(&window->form_, [state = std::weak_ptr(window->presentState_)] {
            Post([state] {
                if (auto alive = state.lock(); alive && alive->window != nullptr) {
                    GuardUICallback(&alive->window->form_,
                                    [&] { alive->window->ReportClientSize(); });
                }
            });
        });
    };
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(scroller_.get());
    signals_.Connect(gtk_scrolled_window_get_hadjustment(scroller), "changed",
                     G_CALLBACK(clientChanged), this);
    signals_.Connect(gtk_scrolled_window_get_vadjustment(scroller), "changed",
                     G_CALLBACK(clientChanged), this);
}

TGtkWindow::~TGtkWindow() {
    ANIMPAD_REQUIRE_UI_THREAD();
    standIns_.reset();  // first: the form stops telling them of its controls
    presentState_->window = nullptr;
    signals_.DisconnectAll();  // before the window goes: its last signals must not reach us
    GtkFixed* layer = GTK_FIXED(layer_.get());
    for (GtkWidget* child = gtk_widget_get_first_child(layer_.get()); child != nullptr;) {
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        gtk_fixed_remove(layer, child);
        child = next;
    }
    gtk_window_set_child(window_.Window(), nullptr);
}

void TGtkWindow::Show() {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_window_present(window_.Window());
}

void TGtkWindow::Hide() {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_set_visible(window_.Widget(), FALSE);
}

void TGtkWindow::SetCaption(const std::string& caption) {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_window_set_title(window_.Window(), caption.c_str());
}

void TGtkWindow::SetBounds(const TRect& outer) {
    ANIMPAD_REQUIRE_UI_THREAD();
    // The window manager places the window and draws its frame; the client area is the stored
    // outer size less the frame the layout assumed.
    wantedClientWidth_ = std::max(1, outer.Width() - kLayoutFrame.left - kLayoutFrame.right);
    wantedClientHeight_ = std::max(1, outer.Height() - kLayoutFrame.top - kLayoutFrame.bottom);
    ApplyClientSize();
}

void TGtkWindow::ApplyClientSize() {
    gtk_window_set_default_size(window_.Window(), wantedClientWidth_,
                                wantedClientHeight_ + TitleBarHeight());
}

int TGtkWindow::TitleBarHeight() const {
    // Where the window manager draws no frame (Wayland, or a desktop that leaves it to the
    // program), the toolkit puts a title bar of its own into the window when it is realized, and
    // the window's default size includes it. Every child of the window but ours is that bar.
    int height = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(window_.Widget()); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (child == scroller_.get() || !gtk_widget_get_visible(child)) continue;
        int natural = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, wantedClientWidth_, nullptr, &natural,
                           nullptr, nullptr);
        height += natural;
    }
    return height;
}

// The form's surface holds the display's device pixels: at a new scale the form paints it all
// again, its captions rasterised at the new resolution.
void TGtkWindow::ApplyDisplayScale() {
    const int scale = gtk_widget_get_scale_factor(view_.Widget());
    WindowSurface& surface = form_.Surface();
    if (scale == surface.Scale()) return;
    surface.SetScale(scale);
    form_.Invalidate();
}

void TGtkWindow::SurfaceResized(int width, int height) {
    ANIMPAD_REQUIRE_UI_THREAD();
    view_.SurfaceResized(width, height);
}

std::function<void()> TGtkWindow::PresentRequest() {
    // Owns the state, never the window: a painter may still be inside it when the window goes.
    return [state = presentState_] { RequestPresent(state); };
}

void TGtkWindow::RequestPresent(const std::shared_ptr<PresentState>& state) {
    if (state->queued.exchange(true)) return;  // one hand-over serves every request before it
    std::weak_ptr<PresentState> weak = state;
    Post([weak] {
        if (auto alive = weak.lock()) {
            alive->queued.store(false);
            if (alive->window != nullptr) alive->window->PresentOnUIThread();
        }
    });
}

void TGtkWindow::PresentOnUIThread() {
    ANIMPAD_REQUIRE_UI_THREAD();
    const TRect dirty = form_.Surface().TakeDirtyRect();
    if (!dirty.IsEmpty()) view_.Present(dirty);
}

void TGtkWindow::AttachChild(TNativeControl& child) {
    ANIMPAD_REQUIRE_UI_THREAD();
    auto* hosted = dynamic_cast<IGtkHostedControl*>(&child);
    if (hosted == nullptr) return;
    GtkWidget* widget = hosted->HostedWidget();
    if (gtk_widget_get_parent(widget) != nullptr) return;
    const TRect bounds = hosted->HostedBounds();
    // Put after the surface view, so the native child lies above the windowless controls.
    gtk_fixed_put(GTK_FIXED(layer_.get()), widget, bounds.Left, bounds.Top);
}

void TGtkWindow::DetachChild(TNativeControl& child) {
    ANIMPAD_REQUIRE_UI_THREAD();
    auto* hosted = dynamic_cast<IGtkHostedControl*>(&child);
    if (hosted == nullptr) return;
    GtkWidget* widget = hosted->HostedWidget();
    if (gtk_widget_get_parent(widget) == layer_.get())
        gtk_fixed_remove(GTK_FIXED(layer_.get()), widget);
}

void TGtkWindow::FocusForm() {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_window_set_focus(window_.Window(), nullptr);
}

void TGtkWindow::ReportClientSize() {
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(scroller_.get());
    const int width = static_cast<int>(
        std::lround(gtk_adjustment_get_page_size(gtk_scrolled_window_get_hadjustment(scroller))));
    const int height = static_cast<int>(
        std::lround(gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(scroller))));
    if (width <= 0 || height <= 0) return;  // not laid out yet
    // Adjustments change with every relayout; the form hears only of a new size.
    if (width == reportedClientWidth_ && height == reportedClientHeight_) return;
    reportedClientWidth_ = width;
    reportedClientHeight_ = height;
    form_.ClientResized(width, height);
}

void TGtkWindow::OnButtonEvent(GdkEvent* event) {
    TMouseButton button;
    if (!ToMouseButton(gdk_button_event_get_button(event), button)) return;
    double x = 0, y = 0;
    if (!PositionIn(view_.Widget(), event, x, y)) return;
    TShiftState shift = ToShiftState(gdk_event_get_modifier_state(event));
    // The state an event carries is the one before it; the program expects the one after.
    if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS) {
        const bool doubleClick =
            IsDoubleClick(gdk_button_event_get_button(event), x, y, gdk_event_get_time(event));
        shift.Include(ButtonFlag(button));
        if (doubleClick) shift.Include(TShiftStateFlag::ssDouble);
        form_.PointerPress(button, shift, Pixel(x), Pixel(y), doubleClick);
    } else {
        shift.Exclude(ButtonFlag(button));
        form_.PointerRelease(button, shift, Pixel(x), Pixel(y));
    }
}

bool TGtkWindow::IsDoubleClick(guint button, double x, double y, guint32 time) {
    int interval = 400, distance = 5;
    g_object_get(gtk_widget_get_settings(view_.Widget()), "gtk-double-click-time", &interval,
                 "gtk-double-click-distance", &distance, nullptr);
    // The press after a double click starts a new pair.
    const bool doubleClick = !lastPressWasDouble_ && button == lastPressButton_ &&
                             time - lastPressTime_ <= static_cast<guint32>(interval) &&
                             std::abs(x - lastPressX_) <= distance &&
                             std::abs(y - lastPressY_) <= distance;
    lastPressButton_ = button;
    lastPressTime_ = time;
    lastPressX_ = x;
    lastPressY_ = y;
    lastPressWasDouble_ = doubleClick;
    return doubleClick;
}
