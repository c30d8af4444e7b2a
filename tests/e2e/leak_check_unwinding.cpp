// Linked into the programs the window tests start, in the AddressSanitizer build only: their
// allocations are unwound from the unwind tables, eight frames deep. The toolkit's libraries have
// no frame pointers, so the fast unwinder stops at g_malloc, and the leak check's suppressions
// (scripts/sanitize.sh), which name toolkit functions, could never match a leak of the toolkit's
// found at the program's exit. Eight frames reach every function named there; the unit tests,
// which edit text for minutes, keep the fast unwinder (the table one made them ten times slower).
// ASAN_OPTIONS, where it sets these, still wins.

extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:malloc_context_size=8";
}
