#pragma once
// Style sheets of our own, loaded the way the running toolkit's version wants.

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/gobject_holders.h"

// Loads CSS text into a provider, in place of what it held (GTK 4.12 renamed the call).
void LoadCssText(GtkCssProvider* provider, const std::string& css);

// A style sheet for one widget and the nodes and widgets inside it. GTK 4.10 deprecated giving a
// single widget a sheet of its own, so this one lives on the widget's display, every rule
// starting from a class that only this widget carries (Selector()). It leaves the display with
// its holder.
class TWidgetStyle {
public:
    explicit TWidgetStyle(GtkWidget* widget);
    ~TWidgetStyle();
    TWidgetStyle(const TWidgetStyle&) = delete;
    TWidgetStyle& operator=(const TWidgetStyle&) = delete;

    // The widget's node and its own class, "textview.animpad-style-3": what each rule starts with.
    const std::string& Selector() const { return selector_; }
    // Replaces the sheet's rules with the given ones.
    void Load(const std::string& css) { LoadCssText(provider_.get(), css); }

private:
    GdkDisplay* display_;  // the toolkit keeps a display open as long as the program runs
    TGObjectPtr<GtkCssProvider> provider_;
    std::string selector_;
};
