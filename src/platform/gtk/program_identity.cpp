#include "platform/gtk/program_identity.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

namespace {

// The running program's own file, never a variable from the environment: only what sits beside
// the program itself may supply its icons.
std::filesystem::path ProgramFile() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

}  // namespace

void NameProgramAfterItsFile() {
    if (g_get_prgname() != nullptr) return;
    const std::filesystem::path program = ProgramFile();
    if (!program.empty()) g_set_prgname(program.filename().c_str());
}

void AddProgramIconFolder() {
    const std::filesystem::path program = ProgramFile();
    if (program.empty()) return;
    const std::filesystem::path icons = program.parent_path().parent_path() / "share" / "icons";
    std::error_code error;
    if (!std::filesystem::is_directory(icons, error)) return;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), icons.c_str());
}
