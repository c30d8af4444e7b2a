#include "platform/gtk/renderer_choice.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string_view>

namespace {

// Whether a list of flags as the toolkit reads them (separated by commas, colons, semicolons or
// blanks) holds `flag`, or "all".
bool HoldsFlag(std::string_view flags, std::string_view flag) {
    constexpr std::string_view kSeparators = ",:; \t";
    while (!flags.empty()) {
        const size_t end = std::min(flags.find_first_of(kSeparators), flags.size());
        const std::string_view item = flags.substr(0, end);
        if (item == flag || item == "all") return true;
        flags.remove_prefix(std::min(end + 1, flags.size()));
    }
    return false;
}

}  // namespace

std::optional<EnvironmentSetting> OpenGLSwitchedOff(unsigned gtkMinorVersion,
                                                    const char* (*lookup)(const char* name)) {
    const bool disableList = gtkMinorVersion >= 16;
    const char* const name = disableList ? "GDK_DISABLE" : "GDK_DEBUG";
    const char* const flag = disableList ? "gl" : "gl-disable";
    const char* const current = lookup(name);
    std::string flags = current != nullptr ? current : "";
    if (HoldsFlag(flags, flag)) return std::nullopt;
    if (!flags.empty()) flags += ',';
    flags += flag;
    return EnvironmentSetting{name, flags};
}

void ChooseCairoRenderer() {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    if (g_strcmp0(g_getenv("GSK_RENDERER"), "cairo") != 0) return;
    // The version of the library that runs, which may be newer than the one built against.
    if (const auto setting = OpenGLSwitchedOff(gtk_get_minor_version(), &g_getenv))
        g_setenv(setting->name.c_str(), setting->value.c_str(), TRUE);
}
