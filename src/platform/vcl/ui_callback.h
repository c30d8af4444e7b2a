#pragma once
// The one guard where the window system or the UI thread's loop calls into the program (a
// toolkit callback, an idle paint, input handed to a form) and around a handler whose failure
// must not stop its caller (a form's OnCreate). Toolkit callbacks are C functions: no failure
// may unwind through them. A failure is handled like any failure in a handler run by the UI
// thread (the error box, with sender as the one it came from), and the caller goes on.

#include <exception>
#include <utility>

class TObject;

void HandleUICallbackFailure(TObject* sender, std::exception_ptr failure) noexcept;

template <typename Fn>
void GuardUICallback(TObject* sender, Fn&& work) noexcept {
    try {
        std::forward<Fn>(work)();
    } catch (...) {
        HandleUICallbackFailure(sender, std::current_exception());
    }
}
