#include "MVoice.h"

#include "MZone.h"

MVoice::MVoice() = default;
MVoice::~MVoice() = default;

// Audio thread.
bool MVoice::start(MZone* newZone, std::uint8_t newNote, std::uint8_t velocity, std::uint8_t channelTag)
{
    (void)newZone;
    (void)newNote;
    (void)velocity;
    (void)channelTag;
    return false;
}

// Audio thread.
bool MVoice::renderFrame(float& left, float& right)
{
    (void)left;
    (void)right;
    return false;
}

void MVoice::noteOff() noexcept
{
    if (active.load(std::memory_order_relaxed))
        released.store(true, std::memory_order_relaxed);
}

void MVoice::fastRelease() noexcept
{
    if (active.load(std::memory_order_relaxed))
    {
        fastReleased.store(true, std::memory_order_relaxed);
        released.store(true, std::memory_order_relaxed);
    }
}

void MVoice::stop()
{
    active.store(false, std::memory_order_relaxed);
    fastReleased.store(false, std::memory_order_relaxed);
}

void MVoice::steal() {}

void MVoice::clearPending() noexcept
{
    pending = false;
    pendingZone = nullptr;
}

bool MVoice::isPendingFor(std::uint8_t pendingForNote, std::uint8_t channelTag) const noexcept
{
    return pending && pendingNote == pendingForNote && (pendingChannel == channelTag || pendingChannel == 0);
}

void MVoice::updateEnvelope() {}

void MVoice::interpolate(double readPosition, float& left, float& right)
{
    (void)readPosition;
    left = right = 0.0f;
}

void MVoice::getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer)
{
    (void)fromNextBuffer;
    if (zone != nullptr)
        zone->getFrame(frame, left, right);
}

void MVoice::updatePitch() {}

void MVoice::silence()
{
    clearPending();
    stop();
}
