#pragma once
// What a test hands posix_spawn for a child it starts: the environment, filtered so that the
// child lands on the test's own display or compositor, and the null-ended pointer arrays.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The test's own environment without the variables named in dropped and those set names, then
// set's variables as "NAME=value".
std::vector<std::string> ChildEnvironment(std::initializer_list<std::string_view> dropped,
                                          const std::map<std::string, std::string>& set);

// Pointers to the strings' characters followed by a null pointer: an argv or envp for
// posix_spawn. The strings must outlive the pointers.
std::vector<char*> Pointers(std::vector<std::string>& strings);
