#include "platform/gtk/error_box.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <cmath>

namespace {

constexpr int kIconSize = 32;

// The classic error icon: a white cross on a red disc, drawn here so that it never depends on
// an icon theme being installed.
void DrawErrorIcon(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    const double size = std::min(width, height);
    const double middle = size / 2.0;
    cr->arc(middle, middle, middle - 1.0, 0.0, 2.0 * M_PI);
    cr->set_source_rgb(0.80, 0.0, 0.0);
    cr->fill_preserve();
    cr->set_source_rgb(0.45, 0.0, 0.0);
    cr->set_line_width(1.0);
    cr->stroke();
    const double arm = size * 0.2;
    cr->set_source_rgb(1.0, 1.0, 1.0);
    cr->set_line_width(size * 0.12);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->move_to(middle - arm, middle - arm);
    cr->line_to(middle + arm, middle + arm);
    cr->move_to(middle + arm, middle - arm);
    cr->line_to(middle - arm, middle + arm);
    cr->stroke();
}

}  // namespace

void RunErrorBox(Gtk::Window* owner, const std::string& caption, const std::string& text,
                 bool modal, const std::function<bool()>& abandon) {
    Gtk::Window box;
    box.set_title(caption);
    box.set_modal(modal);
    box.set_resizable(false);
    if (owner != nullptr && owner->get_visible()) box.set_transient_for(*owner);

    Gtk::DrawingArea icon;
    icon.set_content_width(kIconSize);
    icon.set_content_height(kIconSize);
    icon.set_valign(Gtk::Align::START);
    icon.set_draw_func(&DrawErrorIcon);

    Gtk::Label message(text);
    message.set_wrap(true);
    message.set_max_width_chars(60);
    message.set_selectable(true);
    message.set_xalign(0.0f);

    Gtk::Button ok("OK");
    ok.set_halign(Gtk::Align::END);
    ok.set_size_request(75, -1);

    Gtk::Box row(Gtk::Orientation::HORIZONTAL, 12);
    row.append(icon);
    row.append(message);
    Gtk::Box column(Gtk::Orientation::VERTICAL, 12);
    column.set_margin(12);
    column.append(row);
    column.append(ok);
    box.set_child(column);
    box.set_default_widget(ok);

    bool closed = false;
    ok.signal_clicked().connect([&] { box.set_visible(false); });
    // Closed from its title bar, the window would be destroyed without being hidden, and the
    // wait below would never end: it is hidden instead, as OK does.
    box.signal_close_request().connect(
        [&] {
            box.set_visible(false);
            return true;
        },
        false);
    box.signal_hide().connect([&] { closed = true; });
    box.present();
    ok.grab_focus();
    // A modal wait that keeps the UI thread's loop (and its hand-overs) running.
    while (!closed && !(abandon && abandon())) g_main_context_iteration(nullptr, TRUE);
}
