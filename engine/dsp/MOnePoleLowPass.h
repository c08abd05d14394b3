#pragma once

// First-order low-pass (bilinear transform of a one-pole RC filter).
class MOnePoleLowPass
{
public:
    // Highest cutoff as a share of the rate: keeps the pole inside the unit circle.
    static constexpr float kMaxCutoffRatio = 0.45f;

    MOnePoleLowPass() noexcept;

    // Designs the filter and clears its memory. A cutoff or rate that is not finite and above
    // 0 leaves the filter unchanged.
    void setup(float cutoff, float sampleRate) noexcept;
    // Audio thread.
    void clearMemory() noexcept { x1 = y1 = 0.0f; }

    // Audio thread.
    float process(float x) noexcept
    {
        const float y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

private:
    float denominator0 = 1.0f; // 1 + c
    float denominator1 = 1.0f; // 1 - c
    float numerator0 = 1.0f;
    float numerator1 = 1.0f;
    float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
};
