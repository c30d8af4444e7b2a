// The program's entry.

#include <malloc.h>

#include "app/program.h"

int main() {
    // One allocator arena for the whole program. The animation's timer thread decodes frames and
    // makes its per-frame bitmaps; in an arena of its own that memory kept about 1 MB of slack
    // the UI thread could never reuse. Two threads allocating now and then do not contend.
    mallopt(M_ARENA_MAX, 1);
    return RunAnimpad(nullptr);
}
