#include "platform/gtk/ui_callback.h"

#include <cstdio>

#include "platform/vcl/application.h"

void HandleUICallbackFailure(std::exception_ptr failure) noexcept {
    try {
        Application->HandleException(nullptr, failure);
    } catch (const std::exception& unreported) {
        std::fprintf(stderr, "%s\n", unreported.what());
    } catch (...) {
        std::fprintf(stderr, "unknown failure\n");
    }
}
