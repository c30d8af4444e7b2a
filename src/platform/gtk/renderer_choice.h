#pragma once
// How the toolkit draws the program's windows. Call before the toolkit starts.

// The software (Cairo) renderer, unless the user chose another with GSK_RENDERER: the GL one
// costs several times the CPU for the small redraws this program makes, and under Xvfb or on a
// machine without a GPU it is software GL anyway. With Cairo drawing everything, the toolkit is
// also told not to open OpenGL at all (GDK_DEBUG gains gl-disable): that would load the system's
// GL driver for nothing, tens of megabytes and a noticeable part of the start, and the software
// driver loses a block of memory each time the toolkit tries EGL before GLX.
void ChooseCairoRenderer();
