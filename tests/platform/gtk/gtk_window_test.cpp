// A form's native window going away while other threads still present its surface: whoever is
// inside a present request when the window goes finishes it safely, and so do the hand-overs it
// queued for the UI thread (run these under the sanitizers to see the point of them).

#include "platform/gtk/gtk_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/gfx/device_context.h"
#include "platform/gfx/window_surface.h"
#include "platform/gtk/gtk_test_support.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

namespace {

// A form whose native window a test can take away and make again.
class TTeardownForm : public TForm {
public:
    using TCustomForm::DestroyWnd;
    using TForm::TForm;
};

class GtkWindowsBackend final : public TBackend {
public:
    std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm& form) override {
        return std::make_unique<TGtkWindow>(form);
    }
    void ShowErrorBox(const std::string&, const std::string& text) override {
        ADD_FAILURE() << "error box: " << text;
    }
};

class GtkWindowTest : public testing::Test, public GtkTestInit {
protected:
    GtkWindowTest() { MarkUIThread(); }
    ~GtkWindowTest() override { SetBackend(nullptr); }

    // Runs the hand-overs queued so far on the UI thread (they run in order).
    static void RunQueuedHandOvers() {
        bool reached = false;
        Post([&] { reached = true; });
        ASSERT_TRUE(PumpGtkUntil([&] { return reached; }));
    }

    GtkWindowsBackend backend_;
};

// Holds the thread back until it has made at least count more requests.
void WaitForRequests(const std::atomic<int>& made, int count) {
    const int target = made.load() + count;
    while (made.load() < target) std::this_thread::yield();
}

TEST_F(GtkWindowTest, ARequestTakenBeforeTheWindowWentIsStillSafeToFinish) {
    TForm form(nullptr);
    auto window = std::make_unique<TGtkWindow>(form);
    // What a painting thread holds while it is inside the request.
    std::function<void()> request = window->PresentRequest();
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread painter([&] {
        while (!stop.load()) {
            request();
            made.fetch_add(1);
        }
    });
    WaitForRequests(made, 100);
    window.reset();
    WaitForRequests(made, 100);
    stop.store(true);
    painter.join();
    request();
    RunQueuedHandOvers();
}

TEST_F(GtkWindowTest, AThreadPresentsWhileTheWindowGoes) {
    SetBackend(&backend_);
    TTeardownForm form(nullptr);
    form.SetClientWidth(40);
    form.SetClientHeight(30);
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread painter([&] {
        for (TColor color = 0; !stop.load(); color = (color + 1) & 0xFFFFFF) {
            WindowDC dc(&form.Surface());
            SetPixel(dc, 5, 5, color);
            made.fetch_add(1);  // the release above asked for a present
        }
    });
    for (int round = 0; round < 20; ++round) {
        form.HandleNeeded();
        ASSERT_NE(form.WindowBackend(), nullptr);
        WaitForRequests(made, 50);
        form.DestroyWnd();
        WaitForRequests(made, 50);
        RunQueuedHandOvers();
    }
    stop.store(true);
    painter.join();
    RunQueuedHandOvers();
}

}  // namespace
