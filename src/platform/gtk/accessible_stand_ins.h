#pragma once
// Windowless controls are pixels on the form's surface, which assistive technology cannot see.
// Each one that has an accessible role gets a stand-in widget in the window's layer, over the
// control: a button for a button (named by the caption; its click action clicks the control
// as a pointer click does), a picture with a description for an image. Stand-ins draw nothing,
// take no pointer input (that still reaches the surface) and never take the keyboard focus.
// They follow their controls' bounds, visibility, enabled state and caption.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gtk/widget_style.h"
#include "platform/vcl/control_observer.h"
#include "platform/vcl/graphic_control.h"

class TCustomForm;

class TAccessibleStandIns final : public TControlObserver {
public:
    // Stand-ins go into layer right above surfaceView (below the native children), one for
    // every control already on the form; from then on the form tells of changes, for as long as
    // this object is its control observer.
    TAccessibleStandIns(TCustomForm& form, GtkWidget* layer, GtkWidget* surfaceView);
    ~TAccessibleStandIns() override;
    TAccessibleStandIns(const TAccessibleStandIns&) = delete;
    TAccessibleStandIns& operator=(const TAccessibleStandIns&) = delete;

    void ControlChanged(TControl& control) override;
    void ControlRemoved(TControl& control) override;

    // The stand-in of control, or null when it has none.
    GtkWidget* StandInFor(const TControl& control) const;

private:
    struct StandIn;

    void AddOrUpdate(TGraphicControl& control);
    void Update(StandIn& standIn);
    static void OnClicked(GtkButton* button, gpointer self);

    TCustomForm& form_;
    GtkWidget* layer_;
    GtkWidget* surfaceView_;
    TWidgetStyle style_;  // the stand-ins' own, on the layer they lie on
    std::vector<std::unique_ptr<StandIn>> standIns_;  // in the order they lie in the layer
};
