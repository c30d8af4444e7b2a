#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <iterator>

#include "platform/base/exceptions.h"
#include "platform/gtk/desktop_settings_watch.h"
#include "platform/gtk/error_box.h"
#include "platform/gtk/font_setup.h"
#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/program_identity.h"
#include "platform/gtk/renderer_choice.h"
#include "platform/gtk/text_view_editor.h"
#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/rich_editor.h"
#include "platform/vcl/ui_callback.h"
#include "platform/vcl/ui_thread.h"

class TGtkPlatform::Backend final : public TBackend {
public:
    std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm& form) override {
        ANIMPAD_REQUIRE_UI_THREAD();
        return std::make_unique<TGtkWindow>(form);
    }

    void ShowErrorBox(const std::string& caption, const std::string& text) override {
        ANIMPAD_REQUIRE_UI_THREAD();
        GtkWindow* owner = nullptr;
        if (TCustomForm* mainForm = Application->MainForm()) {
            if (auto* window = dynamic_cast<TGtkWindow*>(mainForm->WindowBackend())) {
                owner = window->Window();
            }
        }
        RunErrorBox(owner, caption, text, true, &Terminated);
    }

    void ShowUnownedErrorBox(const std::string& caption, const std::string& text) override {
        ANIMPAD_REQUIRE_UI_THREAD();
        RunErrorBox(nullptr, caption, text, false, &Terminated);
    }

    // Closing the main window while a box is open ends the program: the box goes with it
    // (Terminate wakes the loop up), so that the loop the box runs in can return.
    static bool Terminated() { return Application->Terminated(); }

    // The session ending (SIGHUP, SIGTERM) or Ctrl+C in a terminal (SIGINT) closes the main
    // window as its close button does, so the program ends as a user ends it: the forms and the
    // toolkit go in order, exit status 0. GLib turns the signal into a source on the UI thread's
    // loop, where closing is safe; a box open at the time goes with the window.
    void EndOnSignals() {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            endingSignals[i].Hold(g_unix_signal_add(kEndingSignals[i], &CloseOnSignal, nullptr));
    }

    static gboolean CloseOnSignal(gpointer) {
        GuardUICallback(Application->MainForm(), [] {
            if (TCustomForm* mainForm = Application->MainForm()) {
                mainForm->Close();
            } else {
                Application->Terminate();
            }
        });
        return G_SOURCE_CONTINUE;
    }

    static constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

    TGtkClipboard clipboard;
    // Read before any window is made: the description is laid out for the screen's resolution.
    TDesktopSettingsWatch desktopSettings;
    TMainLoopSource endingSignals[std::size(kEndingSignals)];
};

TGtkPlatform::TGtkPlatform() {
    // The thread that brings the toolkit up is the one that may call it.
    MarkUIThread();
    ChooseCairoRenderer();
    InstallFontSubstitutes();
    NameProgramAfterItsFile();
    // Assistive technology tells the program by its name (the file's, as for the desktop) and
    // describes it by its application name, the application title. Settable once per process.
    static const bool titled = [] {
        if (Application->Title().empty()) return false;
        g_set_application_name(Application->Title().c_str());
        return true;
    }();
    (void)titled;
    if (!gtk_init_check()) throw EOutOfResources("Cannot open the display");
    AddProgramIconFolder();

    backend_ = std::make_unique<Backend>();
    backend_->EndOnSignals();
    SetBackend(backend_.get());
    RegisterEditorLibrary(
        [](TRichEditor&) {
            ANIMPAD_REQUIRE_UI_THREAD();
            return std::make_unique<TTextViewEditor>();
        },
        3);
    SetClipboard(&backend_->clipboard);
}

TGtkPlatform::~TGtkPlatform() {
    ANIMPAD_REQUIRE_UI_THREAD();
    SetClipboard(nullptr);
    RegisterEditorLibrary(nullptr);
    SetBackend(nullptr);
}
