#include "platform/gtk/renderer_choice.h"

#include <glib.h>

#include <string>

void ChooseCairoRenderer() {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    if (g_strcmp0(g_getenv("GSK_RENDERER"), "cairo") != 0) return;
    // The user's own debugging flags stay.
    std::string flags = g_getenv("GDK_DEBUG") != nullptr ? g_getenv("GDK_DEBUG") : "";
    if (flags.find("gl-disable") != std::string::npos) return;
    if (!flags.empty()) flags += ',';
    flags += "gl-disable";
    g_setenv("GDK_DEBUG", flags.c_str(), TRUE);
}
