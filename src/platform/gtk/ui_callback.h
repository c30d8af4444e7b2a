#pragma once
// Toolkit callbacks are C functions: no failure may unwind through them. A failure in the work
// a callback does is handled like any failure in a handler run by the UI thread (the error box),
// and the loop goes on.

#include <exception>
#include <utility>

void HandleUICallbackFailure(std::exception_ptr failure) noexcept;

template <typename Fn>
void GuardUICallback(Fn&& work) noexcept {
    try {
        std::forward<Fn>(work)();
    } catch (...) {
        HandleUICallbackFailure(std::current_exception());
    }
}
