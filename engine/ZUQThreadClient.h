#pragma once

// An object the process-wide engine thread serves on each wake-up.
class ZUQThreadClient
{
public:
    // Engine thread, holding the client-list lock.
    virtual void threadCallback() = 0;

protected:
    ~ZUQThreadClient() = default;
};
