// The error box: a window with the caption and the text, modal unless told otherwise, gone once
// closed or abandoned.

#include "platform/gtk/error_box.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/gobject_watch.h"
#include "platform/gtk/gtk_test_support.h"

namespace {

// The first label text under widget, depth first.
std::string FindLabelText(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        std::string text = FindLabelText(child);
        if (!text.empty()) return text;
    }
    return {};
}

// Follows every new toplevel window until it shows: the one captioned "Animpad" is looked at,
// watched until it is finalised and, as a user would, closed from its title bar when asked.
class BoxWatcher {
public:
    explicit BoxWatcher(bool close) : close_(close) {
        g_signal_connect(gtk_window_get_toplevels(), "items-changed", G_CALLBACK(&OnToplevels),
                         this);
        // A box that never shows must not hang the test: after 30 s every window goes, which
        // ends the box's wait, and the test fails.
        deadline_.Hold(g_timeout_add(
            30000,
            [](gpointer self) -> gboolean {
                static_cast<BoxWatcher*>(self)->deadline_.Ended();
                ADD_FAILURE() << "no box captioned \"Animpad\" showed within 30 s";
                ForEachToplevel(
                    [](GtkWindow* window) { gtk_widget_set_visible(GTK_WIDGET(window), FALSE); });
                return G_SOURCE_REMOVE;
            },
            this));
    }
    ~BoxWatcher() {
        g_signal_handlers_disconnect_by_data(gtk_window_get_toplevels(), this);
        ForEachToplevel(
            [this](GtkWindow* window) { g_signal_handlers_disconnect_by_data(window, this); });
        deadline_.Remove();
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    bool found = false;
    bool modal = false;
    std::string text;
    TGObjectWatch box;  // the box's window, once found

private:
    template <typename F>
    static void ForEachToplevel(F each) {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            each(window);
            g_object_unref(window);
        }
    }

    static void OnToplevels(GListModel* toplevels, guint position, guint, guint added,
                            gpointer self) {
        for (guint i = position; i < position + added; ++i) {
            gpointer window = g_list_model_get_item(toplevels, i);
            g_signal_connect(window, "map", G_CALLBACK(&OnMap), self);
            g_object_unref(window);
        }
    }

    static void OnMap(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<BoxWatcher*>(data);
        g_signal_handlers_disconnect_by_data(widget, self);
        GtkWindow* window = GTK_WINDOW(widget);
        const char* title = gtk_window_get_title(window);
        if (title == nullptr || std::string(title) != "Animpad") return;
        self->found = true;
        self->modal = gtk_window_get_modal(window);
        self->text = FindLabelText(widget);
        self->box.Watch(window, "the error box");
        if (self->close_) {
            g_idle_add_once([](gpointer closing) { gtk_window_close(GTK_WINDOW(closing)); },
                            window);
        }
    }

    bool close_;
    TMainLoopSource deadline_;
};

TEST(ErrorBoxTest, ShowsCaptionAndTextModalOrNotAndReturnsWhenClosed) {
    InitGtkForTests();
    for (const bool modal : {true, false}) {
        BoxWatcher seen(true);
        RunErrorBox(nullptr, "Animpad", "Disk full.", modal);
        EXPECT_TRUE(seen.found);
        EXPECT_EQ(seen.modal, modal);
        EXPECT_EQ(seen.text, "Disk full.");
        EXPECT_TRUE(seen.box.Survivors().empty()) << "the box is still there";
    }
}

TEST(ErrorBoxTest, AnAbandonedBoxReturnsWithoutBeingClosed) {
    InitGtkForTests();
    BoxWatcher seen(false);
    RunErrorBox(nullptr, "Animpad", "Disk full.", true, [&] { return seen.found; });
    EXPECT_TRUE(seen.found);
    EXPECT_TRUE(seen.box.Survivors().empty()) << "the abandoned box is still there";
}

}  // namespace
