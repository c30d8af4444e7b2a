#include "platform/gtk/widget_style.h"

#include <atomic>
#include <string>

void LoadCssText(GtkCssProvider* provider, const std::string& css) {
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider, css.c_str());
#else
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
#endif
}

TWidgetStyle::TWidgetStyle(GtkWidget* widget)
    : display_(gtk_widget_get_display(widget)),
      provider_(TGObjectPtr<GtkCssProvider>::Adopt(gtk_css_provider_new())) {
    static std::atomic<unsigned> styled{0};
    const std::string name = "animpad-style-" + std::to_string(++styled);
    gtk_widget_add_css_class(widget, name.c_str());
    selector_ = std::string(gtk_widget_get_css_name(widget)) + "." + name;
    gtk_style_context_add_provider_for_display(display_, GTK_STYLE_PROVIDER(provider_.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

TWidgetStyle::~TWidgetStyle() {
    gtk_style_context_remove_provider_for_display(display_, GTK_STYLE_PROVIDER(provider_.get()));
}
