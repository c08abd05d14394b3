#pragma once

#include "MBiquad.h"
#include "MSmoothedValue.h"

#include <cstdint>
#include <memory>

// Stereo feedback delay whose echoes (not what is fed back) pass a band-pass of a high-pass at
// 150 Hz and a low-pass at 12 kHz.
class MDelay
{
public:
    // Each line holds 8 s at 192 kHz.
    static constexpr std::int32_t kLineFrames = 1536000;
    static constexpr float kMaxSeconds = 8.0f;
    static constexpr double kHighPassHz = 150.0;
    static constexpr double kLowPassHz = 12000.0;
    static constexpr double kEchoFilterQ = 0.70710678118654752;
    // The mix ramps over 10 ms once a sample rate is set.
    static constexpr double kMixRampSeconds = 0.01;
    // Feedback beyond this magnitude would make the echoes grow without end.
    static constexpr float kMaxFeedback = 1.0f;

    MDelay();
    MDelay(const MDelay&) = delete;
    MDelay& operator=(const MDelay&) = delete;

    // Audio thread: one frame; the results are in outputLeft() and outputRight().
    void process(float left, float right) noexcept;
    // A time that is not finite, above 8 s or longer than the line at this rate is ignored
    // (false). Otherwise the delay becomes the whole frames of seconds x sampleRate, or one
    // frame for a time of 0 or below.
    bool setTimeLeft(float seconds, float sampleRate) noexcept { return left.setTime(seconds, sampleRate); }
    bool setTimeRight(float seconds, float sampleRate) noexcept { return right.setTime(seconds, sampleRate); }
    // Held within +-1; a value that is not finite is ignored.
    void setFeedback(float gain) noexcept;
    // Wet share, held within 0..1; a value that is not finite is ignored.
    void setMix(float wet) noexcept;
    // Audio thread: zeroes both lines, positions and outputs and the echo filters' memory; the
    // times and settings stay.
    void clear() noexcept;
    // Host's prepare: clears the lines, sets the mix ramp to 10 ms and designs the echo filters.
    void prepare(double sampleRate) noexcept;

    float outputLeft() const noexcept { return left.output; }
    float outputRight() const noexcept { return right.output; }
    std::int32_t lengthLeft() const noexcept { return left.length; }
    std::int32_t lengthRight() const noexcept { return right.length; }
    float timeLeft() const noexcept { return left.time; }
    float timeRight() const noexcept { return right.time; }

private:
    struct Line
    {
        Line();
        bool setTime(float seconds, float sampleRate) noexcept;
        void process(float input, float feedback, float mix) noexcept;
        void clear() noexcept;

        std::int32_t position = 0;
        std::int32_t length = 0;
        // Only the slots below this were written since the line was last cleared: the longest
        // length it had meanwhile (at least 1), so that a clear costs the line in use, not 8 s.
        std::int32_t reach = 1;
        float output = 0.0f;
        float time = 0.0f;
        std::unique_ptr<float[]> data;
        MBiquad highPass;
        MBiquad lowPass;
    };

    Line left;
    Line right;
    float feedback = 0.0f;
    MSmoothedValue mix{0.0f, 1.0f};
};
