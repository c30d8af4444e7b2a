#pragma once
// Only the UI thread calls the toolkit. In the test and sanitizer builds (ANIMPAD_CHECK_UI_THREAD)
// every entry into this layer from the component layer checks that rule, and a call from any
// other thread names the entry on stderr and stops the program, before the toolkit is touched:
// a worker that needs the toolkit must hand its work to the UI thread. The program as shipped
// checks nothing.

namespace ui_thread_check {
// Stops the program unless the calling thread is the UI thread.
void Require(const char* entry);
}  // namespace ui_thread_check

#ifdef ANIMPAD_CHECK_UI_THREAD
#define ANIMPAD_REQUIRE_UI_THREAD() ui_thread_check::Require(__PRETTY_FUNCTION__)
#else
#define ANIMPAD_REQUIRE_UI_THREAD() static_cast<void>(0)
#endif
