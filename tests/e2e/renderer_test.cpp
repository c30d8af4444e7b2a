// The toolkit draws the window in software and never opens OpenGL, on whichever version of the
// toolkit runs, unless the user asks for another renderer; and it says nothing about it.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "e2e/program_driver.h"

namespace {

// The OpenGL libraries and the GL and Vulkan drivers the program's process has loaded, by file
// name.
std::set<std::string> OpenGLLibrariesLoaded(pid_t process) {
    std::set<std::string> loaded;
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        // The Vulkan loader itself is linked into GTK 4.18; its drivers are what it opens.
        for (const char* name : {"libEGL", "libGLX", "libGL.", "_dri.so", "libvulkan_"}) {
            if (file.find(name) != std::string::npos) loaded.insert(file);
        }
    }
    return loaded;
}

TEST(RendererTest, TheWindowIsDrawnWithoutOpeningOpenGL) {
    ProgramDriver program;
    program.WaitForRepaint();
    EXPECT_EQ(OpenGLLibrariesLoaded(program.ProcessId()), std::set<std::string>{});
    EXPECT_EQ(program.ErrorOutput(), "");
}

// The user's choice wins: with the GL renderer asked for, the toolkit opens OpenGL (software GL
// under Xvfb), which also shows that the check above can see it.
TEST(RendererTest, TheUsersOwnRendererWins) {
#if defined(__SANITIZE_ADDRESS__)
    // The software GL driver (llvmpipe) never brings the window up under AddressSanitizer: the
    // program, drawing with GL, had not reported after 90 s, in every run.
    GTEST_SKIP() << "the software GL driver does not start under AddressSanitizer";
#endif
    ProgramDriver program(ProgramDriver::Start::kMainWindow, {}, {{"GSK_RENDERER", "gl"}});
    program.WaitForRepaint();
    EXPECT_NE(OpenGLLibrariesLoaded(program.ProcessId()), std::set<std::string>{});
}

}  // namespace
