// Built only with the tests: the shipped program neither checks nor links this.

#include "platform/gtk/ui_thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "platform/vcl/ui_thread.h"

void ui_thread_check::Require(const char* entry) {
    if (IsUIThread()) return;
    std::fprintf(stderr, "animpad: the toolkit was entered off the UI thread: %s\n", entry);
    std::abort();
}

// Called by the generated wrapper of every toolkit function the GTK layer calls, before the call.
extern "C" void animpad_check_toolkit_call(const char* function) {
    ui_thread_check::Require(function);
}
