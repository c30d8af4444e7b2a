#include "platform/gtk/ui_thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "platform/vcl/ui_thread.h"

void ui_thread_check::Require(const char* entry) {
    if (IsUIThread()) return;
    std::fprintf(stderr, "animpad: the toolkit was entered off the UI thread: %s\n", entry);
    std::abort();
}
