#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <string>

namespace plugintest
{

// Points the home and configuration folders at a fresh temporary folder for the lifetime of
// the object, so that settings files are test fixtures.
class ScopedTestHome
{
public:
    ScopedTestHome() : previousHome(read("HOME")), previousConfig(read("XDG_CONFIG_HOME"))
    {
        setenv("HOME", folder.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder.path() + "/.config").c_str(), 1);
    }
    ~ScopedTestHome()
    {
        setenv("HOME", previousHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
    }
    ScopedTestHome(const ScopedTestHome&) = delete;
    ScopedTestHome& operator=(const ScopedTestHome&) = delete;

    const testsupport::TempFolder& home() const noexcept { return folder; }

private:
    static std::string read(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }

    testsupport::TempFolder folder;
    std::string previousHome;
    std::string previousConfig;
};

} // namespace plugintest
