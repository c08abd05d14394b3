/*
 * Wraps a POSIX unnamed semaphore and mirrors its count in an atomic. Release checks the mirror
 * against the maximum before posting; wait and tryWait lower it only after the system semaphore
 * yields a unit.
 */
#include "EngineSemaphore.h"

#include <cerrno>
#include <semaphore.h>

namespace platform
{

struct EngineSemaphore::Native
{
    sem_t semaphore;
};

EngineSemaphore::EngineSemaphore(int initialCount, int maximumCount)
    : native(std::make_unique<Native>()), count(initialCount < 0 ? 0 : initialCount), maximum(maximumCount)
{
    sem_init(&native->semaphore, 0, static_cast<unsigned>(count.load()));
}

EngineSemaphore::~EngineSemaphore()
{
    sem_destroy(&native->semaphore);
}

bool EngineSemaphore::release() noexcept
{
    int current = count.load();
    do
    {
        // Refuses without posting once the mirrored count has reached the maximum.
        if (current >= maximum)
            return false;
    } while (!count.compare_exchange_weak(current, current + 1));

    accepted.fetch_add(1);
    sem_post(&native->semaphore);
    return true;
}

void EngineSemaphore::wait() noexcept
{
    // Retries only when a signal interrupted the wait.
    while (sem_wait(&native->semaphore) != 0 && errno == EINTR)
    {
    }
    count.fetch_sub(1);
}

bool EngineSemaphore::tryWait() noexcept
{
    if (sem_trywait(&native->semaphore) != 0)
        return false;
    count.fetch_sub(1);
    return true;
}

} // namespace platform
