// The form's surface on screen: presenting a rectangle rebuilds only the tiles it touches.

#include "platform/gtk/surface_view.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "platform/gtk/gtk_test_support.h"

namespace {

TEST(SurfaceViewTest, PresentingARectangleRebuildsOnlyTheTilesItTouches) {
    InitGtkForTests();
    WindowSurface surface(374, 284);
    TSurfaceView view(surface);
    Gtk::Window window;
    window.set_child(view);
    window.present();
    // 6 columns by 5 rows of 64-pixel tiles, all built for the first frame.
    ASSERT_TRUE(PumpGtkUntil([&] { return view.TilesRebuilt() == 30; }));

    // The animation's visible area: x 0..105, y 190..279 lies on columns 0-1, rows 2-4.
    view.Present(Rect(0, 190, 106, 280));
    ASSERT_TRUE(PumpGtkUntil([&] { return view.TilesRebuilt() >= 36; }));
    PumpGtkUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(view.TilesRebuilt(), 36);

    view.Present(Rect(500, 500, 600, 600));  // off the surface: nothing to do
    PumpGtkUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(view.TilesRebuilt(), 36);
    window.unset_child();
}

}  // namespace
