#pragma once
// A toolkit callback made of a plain function: Guarded<&Handler> has Handler's signature and runs
// it under GuardUICallback, so no failure unwinds into the toolkit (a C library) and the failure
// is reported as any other on the UI thread. A failed handler that returns a value returns
// onFailure: for a signal, FALSE lets the toolkit go on with its own handling.

#include <type_traits>

#include "platform/vcl/ui_callback.h"

template <auto Handler, auto onFailure = 0>
struct GuardedCallback;

template <typename Result, typename... Arguments, Result (*Handler)(Arguments...), auto onFailure>
struct GuardedCallback<Handler, onFailure> {
    static Result Call(Arguments... arguments) noexcept {
        if constexpr (std::is_void_v<Result>) {
            GuardUICallback(nullptr, [&] { Handler(arguments...); });
        } else {
            Result result = static_cast<Result>(onFailure);
            GuardUICallback(nullptr, [&] { result = Handler(arguments...); });
            return result;
        }
    }
};

template <auto Handler, auto onFailure = 0>
inline constexpr auto Guarded = &GuardedCallback<Handler, onFailure>::Call;
