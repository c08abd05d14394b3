#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

// How a program ended: its exit code, or the signal that ended it.
struct ChildEnd
{
    int exitCode = -1;
    int signal = 0;
};

// The environment a child gets: this process's, less the variables named in `unset`, plus `set`.
struct ChildEnvironment
{
    std::vector<std::string> unset;
    std::vector<std::pair<std::string, std::string>> set;
};

// Runs a program (looked up on PATH) to its end; its standard output and error go to
// outputPath. exitCode stays -1 when the program could not be started.
ChildEnd runChild(const std::vector<std::string>& arguments, const ChildEnvironment& environment,
                  const std::string& outputPath);

// The path of the running program.
std::string thisProgram();

// The command that runs a program on a fresh virtual X server of its own (no window manager),
// the program's command line following. Each process starts looking for a free display
// number at a place of its own, so that tests running at once rarely race for one.
std::vector<std::string> onFreshVirtualDisplay();

} // namespace testsupport
