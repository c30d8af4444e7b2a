#pragma once
// Starting the programs a test drives: the environment, filtered so that a child lands on the
// test's own display or compositor, and posix_spawn with its pointer arrays and file actions.

#include <spawn.h>
#include <sys/types.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The test's own environment without the variables named in dropped and those set names, then
// set's variables as "NAME=value".
std::vector<std::string> ChildEnvironment(std::initializer_list<std::string_view> dropped,
                                          const std::map<std::string, std::string>& set);

// posix_spawn's file actions (where the child's output goes), destroyed with the object.
class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    posix_spawn_file_actions_t* Get() { return &actions_; }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Starts command (its program looked up on PATH) with the environment and the file actions; the
// child's id. Throws std::runtime_error naming the program when it cannot be started.
pid_t SpawnChild(std::vector<std::string> command, std::vector<std::string> environment,
                 const SpawnFileActions& actions);
