/*
 * Advances one process-wide linear congruential state with an atomic compare-and-swap, so
 * concurrent callers each take their own step without a lock.
 */
#include "EngineRandom.h"

#include <atomic>

namespace platform
{
namespace
{
// Linear congruential generator with the classic C runtime constants.
constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;

std::atomic<std::uint32_t> state{1u};
} // namespace

int engineRandom() noexcept
{
    std::uint32_t current = state.load(std::memory_order_relaxed);
    std::uint32_t next;
    do
    {
        next = current * kMultiplier + kIncrement;
    } while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    // Keeps bits 16 to 30 of the new state, giving 0 to 32767.
    return static_cast<int>((next >> 16) & static_cast<std::uint32_t>(kEngineRandomMax));
}

void seedEngineRandom(std::uint32_t seed) noexcept { state.store(seed, std::memory_order_relaxed); }

} // namespace platform
