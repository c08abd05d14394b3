#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The engine's time: the frames of audio it has been asked for, in milliseconds at its sample
// rate. Note-on times, release-trigger fades and the age of voices follow the music the engine
// renders, so a render made faster or slower than real time, or in other block sizes, sounds the
// same. Every host block moves it by its length, silent ones included.
class MAudioClock
{
public:
    static constexpr double kMillisecondsPerSecond = 1000.0;

    explicit MAudioClock(double sampleRate) noexcept : rate(sampleRate) {}

    // The host's prepare thread, never while a block renders: frames from now on count at the new
    // rate, and the time goes on from where it stands.
    void setSampleRate(double sampleRate) noexcept
    {
        if (sampleRate == rate || !(sampleRate > 0.0))
            return;
        originMilliseconds = millisecondsAt(0);
        frames = 0;
        rate = sampleRate;
    }
    // Audio thread, once a host block is over.
    void advance(int blockFrames) noexcept { frames += std::max(blockFrames, 0); }
    // Audio thread: the time of a sample of the block to come (or being rendered).
    double millisecondsAt(int sample) const noexcept
    {
        return originMilliseconds + static_cast<double>(frames + sample) * kMillisecondsPerSecond / rate;
    }
    // Audio thread: the milliseconds from `earlier` to `later`, two times of this clock, as a whole
    // number of frames at the current rate. Both lie on samples; the rounding drops what their
    // sums in milliseconds left over.
    double millisecondsBetween(double earlier, double later) const noexcept
    {
        const double heldFrames = std::round((later - earlier) * rate / kMillisecondsPerSecond);
        return heldFrames * kMillisecondsPerSecond / rate;
    }

private:
    double originMilliseconds = 0.0;
    std::int64_t frames = 0;
    double rate;
};
