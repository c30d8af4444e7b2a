// What keeps OpenGL closed on each toolkit version, and how the user's own flags are kept.

#include "platform/gtk/renderer_choice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

struct SwitchCase {
    const char* name;
    unsigned gtkMinor;
    const char* variable;  // the one the user has set, with its value
    const char* value;
    std::optional<EnvironmentSetting> expected;
};

// The environment the function reads: the one variable of the case.
const SwitchCase* current = nullptr;
const char* Lookup(const char* name) {
    return std::strcmp(name, current->variable) == 0 ? current->value : nullptr;
}

const SwitchCase kCases[] = {
    {"Gtk48Unset", 8, "GDK_DEBUG", nullptr, EnvironmentSetting{"GDK_DEBUG", "gl-disable"}},
    {"Gtk414Unset", 14, "GDK_DEBUG", nullptr, EnvironmentSetting{"GDK_DEBUG", "gl-disable"}},
    {"Gtk416Unset", 16, "GDK_DISABLE", nullptr, EnvironmentSetting{"GDK_DISABLE", "gl"}},
    {"Gtk418Unset", 18, "GDK_DISABLE", nullptr, EnvironmentSetting{"GDK_DISABLE", "gl"}},
    {"Gtk418EmptyDisable", 18, "GDK_DISABLE", "", EnvironmentSetting{"GDK_DISABLE", "gl"}},
    {"Gtk48UserDebugFlagsKept", 8, "GDK_DEBUG", "events",
     EnvironmentSetting{"GDK_DEBUG", "events,gl-disable"}},
    {"Gtk418UserDisableKept", 18, "GDK_DISABLE", "vulkan",
     EnvironmentSetting{"GDK_DISABLE", "vulkan,gl"}},
    {"Gtk418DebugFlagsLeftAlone", 18, "GDK_DEBUG", "events",
     EnvironmentSetting{"GDK_DISABLE", "gl"}},
    {"Gtk48AlreadyOff", 8, "GDK_DEBUG", "events:gl-disable", std::nullopt},
    {"Gtk418AlreadyOff", 18, "GDK_DISABLE", "vulkan gl", std::nullopt},
    {"Gtk418AllOff", 18, "GDK_DISABLE", "all", std::nullopt},
    // A flag whose name only starts like ours is another flag.
    {"Gtk418LongerFlagIsAnother", 18, "GDK_DISABLE", "gl-api",
     EnvironmentSetting{"GDK_DISABLE", "gl-api,gl"}},
};

class OpenGLSwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(OpenGLSwitchTest, SetsTheVersionsOwnSwitchKeepingTheUsersFlags) {
    current = &GetParam();
    EXPECT_EQ(OpenGLSwitchedOff(GetParam().gtkMinor, &Lookup), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenGLSwitchTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SwitchCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
