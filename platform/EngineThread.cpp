/*
 * Runs a procedure on one std::thread at a time; join skips a thread calling it on itself, which
 * cannot join itself.
 */
#include "EngineThread.h"

#include <system_error>

namespace platform
{

bool EngineThread::start(std::function<void()> procedure)
{
    if (thread.joinable())
        return false;
    try
    {
        thread = std::thread(std::move(procedure));
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void EngineThread::join()
{
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

} // namespace platform
