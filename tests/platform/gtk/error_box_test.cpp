// The error box: a window with the caption and the text, modal unless told otherwise, gone once
// closed or abandoned.

#include "platform/gtk/error_box.h"

#include <gtest/gtest.h>

#include <string>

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

struct Seen {
    int looks = 0;
    bool found = false;
    bool modal = false;
    std::string text;
    bool close = true;  // else leave it open
};

// Finds the box once it is up and, as a user would, closes it when asked to.
gboolean LookForTheBox(gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const char* title = gtk_window_get_title(window);
        if (title != nullptr && std::string(title) == "Animpad" &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            seen->found = true;
            seen->modal = gtk_window_get_modal(window);
            seen->text = FindLabelText(GTK_WIDGET(window));
            if (seen->close) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
        }
        g_object_unref(window);
    }
    // A box that never shows must not hang the test: after 30 s every window goes, which ends
    // the box's wait, and the test fails.
    if (!seen->found && ++seen->looks == 150) {
        ADD_FAILURE() << "no box captioned \"Animpad\" showed within 30 s";
        GListModel* all = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(all, i));
            gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
            g_object_unref(window);
        }
        return G_SOURCE_REMOVE;
    }
    return seen->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(ErrorBoxTest, ShowsCaptionAndTextModalOrNotAndReturnsWhenClosed) {
    InitGtkForTests();
    for (const bool modal : {true, false}) {
        Seen seen;
        g_timeout_add(200, LookForTheBox, &seen);
        RunErrorBox(nullptr, "Animpad", "Disk full.", modal);
        EXPECT_TRUE(seen.found);
        EXPECT_EQ(seen.modal, modal);
        EXPECT_EQ(seen.text, "Disk full.");
    }
}

TEST(ErrorBoxTest, AnAbandonedBoxReturnsWithoutBeingClosed) {
    InitGtkForTests();
    Seen seen;
    seen.close = false;
    g_timeout_add(200, LookForTheBox, &seen);
    RunErrorBox(nullptr, "Animpad", "Disk full.", true, [&] { return seen.found; });
    EXPECT_TRUE(seen.found);
}

}  // namespace
