#pragma once

#include <memory>

// Stands in for a window manager on the X display the environment names, from a connection of
// its own: it makes the atoms that windows name (as any window manager's start does) and, once
// told, holds the screen's WM_S0 selection, which tells clients that a window manager runs.
// It manages nothing. The selection goes with the object.
class StandInWindowManager
{
public:
    StandInWindowManager();
    ~StandInWindowManager();
    StandInWindowManager(const StandInWindowManager&) = delete;
    StandInWindowManager& operator=(const StandInWindowManager&) = delete;

    bool isConnected() const noexcept;
    // Takes the selection; true when it holds it.
    bool manage();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
