#pragma once
// The application object: the program's title, its forms (the first one made is the main
// form), the message loop on the UI thread, the error box, and whether one of the program's
// windows is active.

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/exceptions.h"
#include "platform/vcl/component.h"

class TCustomForm;

using TExceptionEvent = std::function<void(TObject* sender, const Exception& failure)>;

class TApplication : public TComponent {
public:
    ANIMPAD_CLASS_NAME(TApplication)

    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Marks the calling thread as the UI thread and routes failures of posted work to
    // HandleException.
    void Initialize();

    // Makes a form of class T (see MakeForm in form.h) owned by the application; reference is
    // set before the form's description is read, so handlers can use it, and cleared again
    // when making it fails. The first form made becomes the main form (its window is made).
    template <typename T>
    void CreateForm(T*& reference);

    TCustomForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the default GLib main context until Terminate.
    void Run();
    // Ends Run; safe from any thread.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // True from Terminate on, and while the forms are freed at the end.
    bool Terminating() const { return terminating_.load(); }
    // Frees the forms, newest first (the orderly end of the program).
    void Finalize();

    // Default: the program file's name (TitleFromProgramPath of the running program).
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // The program's icon, the resource MAINICON: the name of an icon in the desktop's icon
    // theme. Empty when the program has none.
    std::string IconName() const;

    // The window system changed one of the desktop's settings the program follows (the screen's
    // resolution, whether animations may play): every form hears of it, oldest first.
    void DesktopSettingsChanged();

    // Whether one of the program's windows is the active window. Safe from any thread.
    bool Active() const { return active_.load(std::memory_order_relaxed); }
    void SetActive(bool active) { active_.store(active, std::memory_order_relaxed); }

    // The error box: error icon, the title as caption, ErrorBoxText(message) as text. Modal to
    // the program's windows unless ownedByMainWindow is false (a failure on another thread).
    void ShowException(const Exception& failure, bool ownedByMainWindow = true);
    // For handlers run from the loop: call inside a catch block. EAbort is silent; otherwise
    // OnException runs if assigned, else ShowException. Failures that are not an Exception are
    // shown with their own text.
    void HandleException(TObject* sender);
    void HandleException(TObject* sender, std::exception_ptr failure);
    const TExceptionEvent& OnException() const { return onException_; }
    void SetOnException(TExceptionEvent handler) { onException_ = std::move(handler); }

private:
    friend class TCustomForm;  // a form going away stops being the main form
    void AddForm(TCustomForm* form);

    std::string title_;
    TCustomForm* mainForm_ = nullptr;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> terminating_{false};
    std::atomic<bool> active_{false};
    TExceptionEvent onException_;
    struct Loop;
    Loop* loop_ = nullptr;
};

// The one application object of the program; lives until the process ends.
extern TApplication* const Application;

// The title rule: the file name without its folder, cut at its first full stop, every letter
// after the first in lower case ("/opt/ANIMPAD.BIN" -> "Animpad").
std::string TitleFromProgramPath(std::string_view path);

// The error box's text: message with a full stop appended when its last character comes after
// '.' in character order ("Disk full" -> "Disk full.", "Why?" -> "Why?."; "Done." and "Done!"
// stay as they are).
std::string ErrorBoxText(std::string_view message);

#include "platform/vcl/form.h"

template <typename T>
void TApplication::CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    try {
        form->InitFromDescription();
        form->AfterConstruction();
    } catch (...) {
        reference = nullptr;
        delete form;
        throw;
    }
    AddForm(form);
}
