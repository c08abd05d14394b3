#pragma once

// One channel of the master biquad: normalised coefficients and direct-form-I memory.
struct MBiquadRecord
{
    float b0, b1, b2, a1, a2;
    float y1, y2, x1, x2;
};

// Design types of designFilter.
enum MFilterDesign
{
    kFilterLowPass = 0,
    kFilterHighPass = 1,
    kFilterBandPassSkirt = 2,
    kFilterBandPassPeak = 3,
    kFilterNotch = 4,
    kFilterAllPass = 5,
    kFilterPeaking = 6,
    kFilterLowShelf = 7,
    kFilterHighShelf = 8,
};

// Highest design frequency as a share of the sample rate; keeps every design below Nyquist.
constexpr float kMaxFilterFrequencyRatio = 0.45f;

// Writes the five normalised coefficients of an Audio EQ Cookbook biquad into the record;
// its memory is left alone. The frequency is limited to kMaxFilterFrequencyRatio x the sample
// rate. A type outside 0..8, or a sample rate, frequency or Q that is not finite and positive,
// designs nothing: the record stays unchanged and the result is false. Any thread.
bool designFilter(MBiquadRecord& record, int type, float frequency, float sampleRate, float q,
                  float gainDb) noexcept;

// Audio thread: one sample through the record (direct form I). Memory that stops being
// finite is cleared (that sample gives 0) so that one bad sample cannot silence the filter for good.
float processFilter(MBiquadRecord& record, float x) noexcept;
