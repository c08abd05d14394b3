#include "MTables.h"

#include "MRecordEnums.h"
#include "resources/VelocityCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace
{
// Pitch table: one entry per cent from -24 to +24 semitones.
constexpr float kCentsPerSemitone = 100.0f;
constexpr float kSemitonesPerOctave = 12.0f;
constexpr float kCentsPerOctave = kCentsPerSemitone * kSemitonesPerOctave;
constexpr float kPitchTableSemitones = 24.0f;
// Index of 0 cents: 2400, so the table holds 4801 entries.
constexpr int kPitchTableCentre = static_cast<int>(kPitchTableSemitones * kCentsPerSemitone);

// Gain table: one entry per 0.01 dB from -60 to 0 dB.
constexpr float kStepsPerDecibel = 100.0f;
constexpr float kDecibelsPerDecade = 20.0f;
constexpr float kStepsPerDecade = kStepsPerDecibel * kDecibelsPerDecade;
constexpr float kGainTableFloorDecibels = -60.0f;
// Index of 0 dB: 6000, so the table holds 6001 entries.
constexpr int kGainTableTop = static_cast<int>(-kGainTableFloorDecibels * kStepsPerDecibel);

constexpr std::size_t kTopVelocity = kVelocityCurveLength - 1;

std::array<float, 2 * kPitchTableCentre + 1> gPitchRatioTable{};
std::array<float, kGainTableTop + 1> gDecibelGainTable{};

bool fillEngineTables() noexcept
{
    // Entry i holds 2^((i - 2400) / 1200): entry 0 is 0.25 (-24 semitones), entry 4800 is 4.
    for (std::size_t i = 0; i < gPitchRatioTable.size(); ++i)
        gPitchRatioTable[i] =
            std::exp2(static_cast<float>(static_cast<int>(i) - kPitchTableCentre) / kCentsPerOctave);
    // Entry j holds 10^((j - 6000) / 2000): entry 0 is 0.001 (-60 dB), entry 6000 is 1.
    for (std::size_t j = 0; j < gDecibelGainTable.size(); ++j)
        gDecibelGainTable[j] =
            std::pow(10.0f, static_cast<float>(static_cast<int>(j) - kGainTableTop) / kStepsPerDecade);
    return true;
}
} // namespace

void initialiseEngineTables() noexcept
{
    // A function-local static is initialised exactly once, even with several threads calling,
    // and every caller that gets past it sees the filled tables.
    static const bool filled = fillEngineTables();
    // Only the one-time initialisation matters; the value is discarded.
    static_cast<void>(filled);
}

float semitonesToRatio(float semitones) noexcept
{
    if (semitones >= -kPitchTableSemitones && semitones <= kPitchTableSemitones)
    {
        initialiseEngineTables();
        // The cast truncates toward 0: 1.237 semitones is 123.7 cents, read as 123, index 2523;
        // -0.005 reads the centre. NaN fails both comparisons above and reaches exp2.
        return gPitchRatioTable[kPitchTableCentre + static_cast<int>(semitones * kCentsPerSemitone)];
    }
    return std::exp2(semitones / kSemitonesPerOctave);
}

float decibelsToGain(float decibels) noexcept
{
    if (decibels >= kGainTableFloorDecibels && decibels <= 0.0f)
    {
        initialiseEngineTables();
        // Also truncated toward 0: -3.456 dB is -345.6 steps, read as -345, index 5655.
        return gDecibelGainTable[kGainTableTop + static_cast<int>(decibels * kStepsPerDecibel)];
    }
    return std::pow(10.0f, decibels / kDecibelsPerDecade);
}

float velocityCurve(std::int32_t curve, std::uint8_t velocity) noexcept
{
    // Velocities above the curve's last index read that last entry.
    const std::size_t v = std::min<std::size_t>(velocity, kTopVelocity);
    switch (static_cast<MVelocityCurve>(curve))
    {
    case MVelocityCurve::normal:
        // The normal curve is the second row of kVelocityCurves, kVelocityCurveLength entries in;
        // weak and every unknown value fall through to the first row.
        return kVelocityCurves[kVelocityCurveLength + v];
    case MVelocityCurve::strong:
        return kLinearVelocityCurve[v];
    case MVelocityCurve::weak:
        break;
    }
    return kVelocityCurves[v];
}
