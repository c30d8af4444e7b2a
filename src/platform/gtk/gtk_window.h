#pragma once
// The native window of a form: a toplevel whose title bar is the window manager's (or the
// toolkit's own, where the window manager draws none, as on Wayland), showing the form's surface in
// a scrolled view (scroll bars appear whenever the client area is smaller than the surface;
// scrolling moves nothing on the surface) with the native children in a layer above it. Pointer,
// activation, resizing and closing go to the form.

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/gtk/accessible_stand_ins.h"
#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/surface_view.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/control.h"

class TGtkWindow final : public TWindowBackend {
public:
    explicit TGtkWindow(TCustomForm& form);
    ~TGtkWindow() override;

    void Show() override;
    void Hide() override;
    void SetCaption(const std::string& caption) override;
    void SetBounds(const TRect& outer) override;
    void SurfaceResized(int width, int height) override;
    std::function<void()> PresentRequest() override;
    void AttachChild(TNativeControl& child) override;
    void DetachChild(TNativeControl& child) override;
    void FocusForm() override;

    GtkWindow* Window() const { return window_.Window(); }
    TSurfaceView& View() { return view_; }

private:
    // What a present request and its hand-over to the UI thread reach: they own it, and it
    // outlives the window.
    struct PresentState {
        std::atomic<bool> queued{false};
        TGtkWindow* window = nullptr;  // read and cleared on the UI thread only
    };
    static void RequestPresent(const std::shared_ptr<PresentState>& state);

    void ConnectSignals();
    void PresentOnUIThread();
    void ReportClientSize();
    void ApplyClientSize();
    void ApplyDisplayScale();
    int TitleBarHeight() const;
    void OnButtonEvent(GdkEvent* event);
    bool IsDoubleClick(guint button, double x, double y, guint32 time);

    TCustomForm& form_;
    TToplevelWindow window_;
    TGObjectPtr<GtkWidget> scroller_;
    TGObjectPtr<GtkWidget> layer_;  // a GtkFixed
    TSurfaceView view_;
    std::unique_ptr<TAccessibleStandIns> standIns_;
    TSignalConnections signals_;
    std::shared_ptr<PresentState> presentState_;

    // The client area the form asked for; the window's default size is that plus whatever title
    // bar the toolkit draws itself.
    int wantedClientWidth_ = 1;
    int wantedClientHeight_ = 1;
    int reportedClientWidth_ = 0;
    int reportedClientHeight_ = 0;

    // The press before, for telling a double click from two clicks.
    guint lastPressButton_ = 0;
    guint32 lastPressTime_ = 0;
    double lastPressX_ = 0;
    double lastPressY_ = 0;
    bool lastPressWasDouble_ = false;
};
