#include "support/child_environment.h"

#include <algorithm>

extern char** environ;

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

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}
