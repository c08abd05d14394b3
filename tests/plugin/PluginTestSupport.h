#pragma once

#include "engine/MInstrument.h"
#include "engine/MMidiEvent.h"
#include "platform/EngineMutex.h"
#include "support/MInstrumentTestAccess.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

// Holds a mutex from another thread (the engine's mutexes are re-entrant, so the test thread
// itself would always get it) until the object goes.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(platform::EngineMutex& mutex)
    {
        std::promise<void> locked;
        auto lockedFuture = locked.get_future();
        holder = std::thread(
            [&mutex, locked = std::move(locked), release = release.get_future()]() mutable
            {
                mutex.lock();
                locked.set_value();
                release.wait();
                mutex.unlock();
            });
        lockedFuture.wait();
    }
    ~HeldElsewhere()
    {
        release.set_value();
        holder.join();
    }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

private:
    std::promise<void> release;
    std::thread holder;
};

} // namespace plugintest
