#include "platform/vcl/application.h"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/vcl/backend.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

namespace {

std::string RunningProgramPath() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) return std::string(buffer, static_cast<size_t>(length));
    const char* name = g_get_prgname();
    return name != nullptr ? name : "";
}

}  // namespace

struct TApplication::Loop {
    std::mutex mutex;
    GMainLoop* loop = nullptr;  // while Run runs
};

TApplication* const Application = new TApplication(nullptr);

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), title_(TitleFromProgramPath(RunningProgramPath())), loop_(new Loop) {}

TApplication::~TApplication() {
    Finalize();
    delete loop_;
}

std::string TApplication::IconName() const {
    const auto icon = FindResource("MAINICON");
    if (!icon) return {};
    return std::string(icon->begin(), icon->end());
}

void TApplication::Initialize() {
    MarkUIThread();
    SetUIThreadExceptionHandler(
        [this](std::exception_ptr failure) { HandleException(this, std::move(failure)); });
}

void TApplication::AddForm(TCustomForm* form) {
    if (mainForm_ != nullptr) return;
    form->HandleNeeded();
    mainForm_ = form;
}

void TApplication::Run() {
    MarkUIThread();
    if (mainForm_ != nullptr) mainForm_->Show();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        std::lock_guard lock(loop_->mutex);
        loop_->loop = loop;
    }
    while (!terminated_.load()) g_main_loop_run(loop);
    {
        std::lock_guard lock(loop_->mutex);
        loop_->loop = nullptr;
    }
    g_main_loop_unref(loop);
}

void TApplication::Terminate() {
    terminating_.store(true);
    terminated_.store(true);
    std::lock_guard lock(loop_->mutex);
    if (loop_->loop != nullptr) g_main_loop_quit(loop_->loop);
    // Run may be about to start its loop: a quit queued on the loop's context still reaches it.
    g_idle_add(
        [](gpointer) -> gboolean {
            std::lock_guard lock(Application->loop_->mutex);
            if (Application->loop_->loop != nullptr) g_main_loop_quit(Application->loop_->loop);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

void TApplication::DesktopSettingsChanged() {
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* form = dynamic_cast<TCustomForm*>(Components(i))) form->DesktopSettingsChanged();
    }
}

void TApplication::Finalize() {
    terminating_.store(true);
    DestroyComponents();
    mainForm_ = nullptr;
}

void TApplication::ShowException(const Exception& failure, bool ownedByMainWindow) {
    const std::string text = ErrorBoxText(failure.Message());
    if (TBackend* backend = Backend()) {
        if (ownedByMainWindow)
            backend->ShowErrorBox(title_, text);
        else
            backend->ShowUnownedErrorBox(title_, text);
    } else {
        std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
    }
}

void TApplication::HandleException(TObject* sender) {
    HandleException(sender, std::current_exception());
}

void TApplication::HandleException(TObject* sender, std::exception_ptr failure) {
    if (!failure) return;
    const auto report = [&](const Exception& shown) {
        if (!onException_) {
            ShowException(shown);
            return;
        }
        try {
            onException_(sender, shown);
        } catch (const Exception& inHandler) {
            ShowException(inHandler);
        } catch (const std::exception& inHandler) {
            ShowException(Exception(inHandler.what()));
        } catch (...) {
            ShowException(Exception("Unknown failure in the exception handler"));
        }
    };
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        // The silent failure: it only unwinds.
    } catch (const Exception& shown) {
        report(shown);
    } catch (const std::bad_alloc&) {
        report(EOutOfMemory(messages::kOutOfMemory));
    } catch (const std::exception& other) {
        report(Exception(other.what()));
    } catch (...) {
        report(Exception("Unknown failure"));
    }
}

std::string TitleFromProgramPath(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty()) return {};
    // The first character stays as it is, whatever its length in UTF-8.
    const char* begin = name.data();
    const char* second = g_utf8_find_next_char(begin, begin + name.size());
    const size_t firstLength =
        second != nullptr ? static_cast<size_t>(second - begin) : name.size();
    std::string title(name.substr(0, firstLength));
    const std::string_view rest = name.substr(firstLength);
    if (!rest.empty()) {
        if (g_utf8_validate(rest.data(), static_cast<gssize>(rest.size()), nullptr)) {
            gchar* lower = g_utf8_strdown(rest.data(), static_cast<gssize>(rest.size()));
            title += lower;
            g_free(lower);
        } else {
            for (char c : rest) title += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
    }
    return title;
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (text.empty()) return text;
    // A byte of 0x80 or above belongs to a character beyond ASCII, which comes after '.' too.
    const auto last = static_cast<unsigned char>(text.back());
    if (last > static_cast<unsigned char>('.')) text += '.';
    return text;
}
