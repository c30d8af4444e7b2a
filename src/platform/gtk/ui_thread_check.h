#pragma once
// Only the UI thread calls the toolkit. In the test and sanitizer builds the rule is checked
// twice over: every entry into this layer from the component layer (ANIMPAD_REQUIRE_UI_THREAD,
// which names the entry), and every GTK, GDK and GSK function the layer calls (a wrapper the
// build generates for each, see ui_thread_check/generate_wrappers.cmake, which names the
// function). A call from any other thread says so on stderr and stops the program before the
// toolkit is touched: a worker that needs the toolkit must hand its work to the UI thread. The
// program as shipped checks nothing.

namespace ui_thread_check {
// Stops the program unless the calling thread is the UI thread.
void Require(const char* entry);
}  // namespace ui_thread_check

#ifdef ANIMPAD_CHECK_UI_THREAD
#define ANIMPAD_REQUIRE_UI_THREAD() ui_thread_check::Require(__PRETTY_FUNCTION__)
#else
#define ANIMPAD_REQUIRE_UI_THREAD() static_cast<void>(0)
#endif
