#include "platform/vcl/ui_callback.h"

#include <cstdio>

#include "platform/vcl/application.h"

void HandleUICallbackFailure(TObject* sender, std::exception_ptr failure) noexcept {
    // Even the error box may fail; then stderr is the last place the message can go.
    try {
        Application->HandleException(sender, failure);
    } catch (const std::exception& unreported) {
        std::fprintf(stderr, "%s\n", unreported.what());
    } catch (...) {
        std::fprintf(stderr, "unknown failure\n");
    }
}
