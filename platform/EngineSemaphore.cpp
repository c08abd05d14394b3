#include "EngineSemaphore.h"

#include <cerrno>

namespace platform
{

EngineSemaphore::EngineSemaphore(int initialCount, int maximumCount)
    : count(initialCount < 0 ? 0 : initialCount), maximum(maximumCount)
{
    sem_init(&semaphore, 0, static_cast<unsigned>(count.load()));
}

EngineSemaphore::~EngineSemaphore() { sem_destroy(&semaphore); }

bool EngineSemaphore::release() noexcept
{
    int current = count.load();
    do
    {
        if (current >= maximum)
            return false;
    } while (!count.compare_exchange_weak(current, current + 1));

    accepted.fetch_add(1);
    sem_post(&semaphore);
    return true;
}

void EngineSemaphore::wait() noexcept
{
    while (sem_wait(&semaphore) != 0 && errno == EINTR)
    {
    }
    count.fetch_sub(1);
}

bool EngineSemaphore::tryWait() noexcept
{
    if (sem_trywait(&semaphore) != 0)
        return false;
    count.fetch_sub(1);
    return true;
}

} // namespace platform
