/*
 * Designs and runs the master biquad. designFilter rejects bad input, holds the frequency below
 * 0.45 of the rate, and asks cookbook for the unnormalised coefficients. It then divides them by
 * a0 and writes them into the record only if all five are finite. processFilter runs samples
 * through the same record in direct form I, and a redesign leaves that record's memory as it was.
 */
#include "MMasterFilter.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

bool isFinitePositive(float value) noexcept
{
    return std::isfinite(value) && value > 0.0f;
}

// Unnormalised cookbook coefficients.
struct Coefficients
{
    double b0, b1, b2, a0, a1, a2;
};

// Writes k only for a known type and returns false for any other, leaving k untouched.
bool cookbook(int type, double w0, double q, double gainDb, Coefficients& k) noexcept
{
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    // Example: w0 = pi/2 gives s = 1 and c = 0, so q = 0.7071 gives alpha = 0.7071.
    const double alpha = s / (2.0 * q);
    // amp is 10^(gain/40). For example, 6 dB gives about 1.413. Only the peaking and shelf designs
    // read it.
    const double amp = std::pow(10.0, gainDb / 40.0);
    const double shelf = 2.0 * std::sqrt(amp) * alpha;
    switch (type)
    {
    case kFilterLowPass:
        k = {(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
        return true;
    case kFilterHighPass:
        k = {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
        return true;
    // The skirt form peaks at a gain equal to Q, while the peak form below peaks at 0 dB.
    case kFilterBandPassSkirt:
        k = {s / 2.0, 0.0, -s / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
        return true;
    case kFilterBandPassPeak:
        k = {alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
        return true;
    case kFilterNotch:
        k = {1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
        return true;
    case kFilterAllPass:
        k = {1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
        return true;
    case kFilterPeaking:
        k = {1.0 + alpha * amp, -2.0 * c, 1.0 - alpha * amp, 1.0 + alpha / amp, -2.0 * c, 1.0 - alpha / amp};
        return true;
    case kFilterLowShelf:
        k = {amp * ((amp + 1.0) - (amp - 1.0) * c + shelf), 2.0 * amp * ((amp - 1.0) - (amp + 1.0) * c),
             amp * ((amp + 1.0) - (amp - 1.0) * c - shelf), (amp + 1.0) + (amp - 1.0) * c + shelf,
             -2.0 * ((amp - 1.0) + (amp + 1.0) * c),        (amp + 1.0) + (amp - 1.0) * c - shelf};
        return true;
    case kFilterHighShelf:
        k = {amp * ((amp + 1.0) + (amp - 1.0) * c + shelf), -2.0 * amp * ((amp - 1.0) + (amp + 1.0) * c),
             amp * ((amp + 1.0) + (amp - 1.0) * c - shelf), (amp + 1.0) - (amp - 1.0) * c + shelf,
             2.0 * ((amp - 1.0) - (amp + 1.0) * c),         (amp + 1.0) - (amp - 1.0) * c - shelf};
        return true;
    default:
        return false;
    }
}
} // namespace

bool designFilter(MBiquadRecord& record, int type, float frequency, float sampleRate, float q,
                  float gainDb) noexcept
{
    if (!isFinitePositive(sampleRate) || !isFinitePositive(frequency) || !isFinitePositive(q) ||
        !std::isfinite(gainDb))
        return false;
    // Example: 30000 Hz at 48000 Hz is held at 21600 Hz.
    const double limited =
        std::fmin(static_cast<double>(frequency), static_cast<double>(kMaxFilterFrequencyRatio) * sampleRate);
    const double w0 = 2.0 * kPi * limited / sampleRate;
    Coefficients k{};
    if (!cookbook(type, w0, q, gainDb, k))
        return false;
    // Dividing by a0 makes the output coefficient 1. Example: the low-pass at w0 = pi/2 and q =
    // 0.7071 gives b0 about 0.293, b1 about 0.586, a1 = 0 and a2 about 0.172.
    const float b0 = static_cast<float>(k.b0 / k.a0);
    const float b1 = static_cast<float>(k.b1 / k.a0);
    const float b2 = static_cast<float>(k.b2 / k.a0);
    const float a1 = static_cast<float>(k.a1 / k.a0);
    const float a2 = static_cast<float>(k.a2 / k.a0);
    // An extreme shelf or peak gain can overflow single precision.
    if (!std::isfinite(b0 + b1 + b2 + a1 + a2))
        return false;
    // Written only after the check, so a failed design leaves the record as it was.
    record.b0 = b0;
    record.b1 = b1;
    record.b2 = b2;
    record.a1 = a1;
    record.a2 = a2;
    return true;
}

// Audio thread.
float processFilter(MBiquadRecord& r, float x) noexcept
{
    // x1 and x2 hold the last two inputs, and y1 and y2 the last two outputs.
    const float y = r.b0 * x + r.b1 * r.x1 + r.b2 * r.x2 - r.a1 * r.y1 - r.a2 * r.y2;
    if (!std::isfinite(y))
    {
        r.x1 = r.x2 = r.y1 = r.y2 = 0.0f;
        return 0.0f;
    }
    // The older slots are shifted before the newer ones are written, or x2 and y2 would take the
    // new values.
    r.x2 = r.x1;
    r.x1 = x;
    r.y2 = r.y1;
    r.y1 = y;
    return y;
}
