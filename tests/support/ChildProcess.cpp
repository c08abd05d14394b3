/*
 * Runs a command as a child process with an adjusted environment, writing its stdout and stderr to
 * one file, and reports how it ended. The child's environment is the parent's, minus variables
 * named in `unset` or `set`, plus the `set` pairs. Also gives the running program's own path and
 * an xvfb-run prefix for a fresh virtual display.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

extern char** environ;

namespace testsupport
{
namespace
{
// True when the name before '=' is listed to unset or is about to be set anew, so a new value
// replaces the old one instead of duplicating it.
bool isUnset(const std::string& entry, const ChildEnvironment& environment)
{
    const std::string name = entry.substr(0, entry.find('='));
    return std::find(environment.unset.begin(), environment.unset.end(), name) != environment.unset.end() ||
           std::any_of(environment.set.begin(), environment.set.end(),
                       [&](const auto& variable) { return variable.first == name; });
}
} // namespace

ChildEnd runChild(const std::vector<std::string>& arguments, const ChildEnvironment& environment,
                  const std::string& outputPath)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!isUnset(*entry, environment))
            entries.emplace_back(*entry);
    for (const auto& [name, value] : environment.set)
        entries.push_back(name + "=" + value);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Runs after the open, so stderr shares the output file and its order with stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    ChildEnd end;
    int status = 0;
    // A failed spawn or wait returns `end` untouched.
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        return end;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

std::string thisProgram()
{
    // On Linux this symlink names the executable of the current process.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::vector<std::string> onFreshVirtualDisplay()
{
    constexpr int kFirstDisplay = 200;
    constexpr int kDisplaySpread = 700;
    // For example, pid 12345 gives 200 + 12345 % 700 = 645, so concurrent runs tend to pick
    // different display numbers, and -a lets xvfb-run try another one when that number is taken.
    return {"xvfb-run", "-a", "-n",
            std::to_string(kFirstDisplay + static_cast<int>(getpid()) % kDisplaySpread)};
}

} // namespace testsupport
