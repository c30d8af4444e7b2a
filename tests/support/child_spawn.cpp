#include "support/child_spawn.h"

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace {

// Pointers to the strings' characters followed by a null pointer: an argv or envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::vector<std::string> ChildEnvironment(std::initializer_list<std::string_view> dropped,
                                          const std::map<std::string, std::string>& set) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (set.count(name) != 0 ||
            std::find(dropped.begin(), dropped.end(), name) != dropped.end())
            continue;
        result.push_back(variable);
    }
    for (const auto& [name, value] : set) result.push_back(name + "=" + value);
    return result;
}

pid_t SpawnChild(std::vector<std::string> command, std::vector<std::string> environment,
                 const SpawnFileActions& actions) {
    if (command.empty()) throw std::invalid_argument("no program to start");
    const std::vector<char*> argv = Pointers(command);
    const std::vector<char*> envp = Pointers(environment);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + command[0]);
    return pid;
}
