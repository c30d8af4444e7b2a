#pragma once
// How the toolkit draws the program's windows. Call before the toolkit starts.

#include <optional>
#include <string>

// The software (Cairo) renderer, unless the user chose another with GSK_RENDERER: the GL one
// costs several times the CPU for the small redraws this program makes, and under Xvfb or on a
// machine without a GPU it is software GL anyway. With Cairo drawing everything, the toolkit is
// also told not to open OpenGL at all: that would load the system's GL driver for nothing, tens
// of megabytes and a noticeable part of the start, and the software driver loses a block of
// memory each time the toolkit tries EGL before GLX.
void ChooseCairoRenderer();

// A variable to set, with the value it gets.
struct EnvironmentSetting {
    std::string name;
    std::string value;
    bool operator==(const EnvironmentSetting&) const = default;
};

// What keeps OpenGL closed on the toolkit of the given minor version, given the variable's
// current value (null when unset): up to 4.14 the "gl-disable" debugging flag, from 4.16 on
// GDK_DISABLE's "gl" (4.16 dropped the flag and complains of it). The current flags stay; nothing
// is set when they already hold ours.
std::optional<EnvironmentSetting> OpenGLSwitchedOff(unsigned gtkMinorVersion,
                                                    const char* (*lookup)(const char* name));
