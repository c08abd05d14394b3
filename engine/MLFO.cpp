/*
 * Builds the 257-point wave tables of the five LFO shapes and reads them with a 32-bit phase: the
 * top 8 bits pick a point and the low 24 bits interpolate linearly toward the next. fillTable and
 * incrementFor are pure, so a table or increment can be prepared on any thread and adopted on the
 * audio thread by setTable or setIncrement. setShape and setRate compute and apply in one call.
 * setSampleRate only stores the rate, so setRate must follow it to get a new increment.
 */
#include "MLFO.h"

#include "MRecordEnums.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kQuarter = MLFO::kTablePoints / 4;
constexpr int kHalf = MLFO::kTablePoints / 2;
constexpr int kFractionBits = 24;
constexpr std::uint32_t kFractionMask = (1u << kFractionBits) - 1u;
constexpr float kFractionScale = 1.0f / static_cast<float>(1u << kFractionBits);
constexpr double kPhaseRange = 4294967296.0; // 2^32

float safeSampleRate(float rate) noexcept
{
    return rate > 0.0f ? rate : MLFO::kDefaultSampleRate;
}

// Each quarter gets 64 points. At k = 32 the four quarters hold 0.5, 0.5, -0.5 and -0.5, so the
// wave peaks at 1 on point 64 and bottoms at -1 on point 192.
void fillTriangle(MLFO::Table& t) noexcept
{
    for (int k = 0; k < kQuarter; ++k)
    {
        const float step = static_cast<float>(k) / kQuarter;
        t[k] = step;
        t[kQuarter + k] = 1.0f - step;
        t[kHalf + k] = -step;
        t[kHalf + kQuarter + k] = step - 1.0f;
    }
    t[MLFO::kTablePoints] = 0.0f;
}

void fillSine(MLFO::Table& t) noexcept
{
    constexpr float kTwoPi = 6.2831853071795864769f;
    for (int k = 0; k <= MLFO::kTablePoints; ++k)
        t[k] = std::sin(kTwoPi * static_cast<float>(k) / MLFO::kTablePoints);
}

void fillSaw(MLFO::Table& t) noexcept
{
    for (int k = 0; k < MLFO::kTablePoints; ++k)
        t[k] = static_cast<float>(k) / (MLFO::kTablePoints - 1) * 2.0f - 1.0f;
    t[MLFO::kTablePoints] = -1.0f;
}

void fillSquare(MLFO::Table& t) noexcept
{
    for (int k = 0; k < MLFO::kTablePoints; ++k)
        t[k] = k < kHalf ? 1.0f : -1.0f;
    t[MLFO::kTablePoints] = 1.0f;
}

// Rises exponentially from -1 over the first half, jumps to 1 and falls back over the second.
void fillExponent(MLFO::Table& t) noexcept
{
    const double e = std::exp(1.0);
    const auto curve = [e](int k)
    { return static_cast<float>((std::exp(k / double(kHalf)) - 1.0) / (e - 1.0) * 2.0 - 1.0); };
    for (int k = 0; k < kHalf; ++k)
    {
        t[k] = curve(k);
        t[kHalf + k] = curve(kHalf - k);
    }
    t[MLFO::kTablePoints] = -1.0f;
}
} // namespace

MLFO::MLFO() : sampleRate(kDefaultSampleRate), phase(0), increment(0), table{}
{
    setShape(toInt(MLFOShape::triangle));
    setRate(kDefaultRate);
}

void MLFO::setShape(int shape)
{
    fillTable(shape, table);
}

void MLFO::setSampleRate(float rate)
{
    sampleRate = safeSampleRate(rate);
}

void MLFO::setRate(float rate)
{
    increment = incrementFor(rate, sampleRate);
}

// Audio thread.
float MLFO::tick() noexcept
{
    // After the shift, index is 0..255, so index + 1 reaches at most the guard point 256.
    const std::uint32_t index = phase >> kFractionBits;
    const float fraction = static_cast<float>(phase & kFractionMask) * kFractionScale;
    // The unsigned add wraps modulo 2^32, which wraps the table; a negative rate's increment walks
    // it backwards.
    phase += increment;
    return (1.0f - fraction) * table[index] + fraction * table[index + 1];
}

bool MLFO::fillTable(int shape, Table& newTable) noexcept
{
    switch (shape)
    {
    case toInt(MLFOShape::triangle):
        fillTriangle(newTable);
        return true;
    case toInt(MLFOShape::sine):
        fillSine(newTable);
        return true;
    case toInt(MLFOShape::saw):
        fillSaw(newTable);
        return true;
    case toInt(MLFOShape::square):
        fillSquare(newTable);
        return true;
    case toInt(MLFOShape::exponent):
        fillExponent(newTable);
        return true;
    default:
        return false;
    }
}

std::uint32_t MLFO::incrementFor(float rate, float rateOfSamples) noexcept
{
    const float steps = rate * static_cast<float>(kTablePoints) / safeSampleRate(rateOfSamples) *
                        static_cast<float>(1u << kFractionBits);
    if (!std::isfinite(steps))
        return 0;
    // Reducing in double before the cast keeps an overlarge or negative step count within uint32.
    // At 3 Hz and 44100 Hz, 3 x 256 / 44100 x 2^24 gives about 292174, one cycle in about 14700
    // samples.
    double wrapped = std::fmod(std::trunc(static_cast<double>(steps)), kPhaseRange);
    if (wrapped < 0.0)
        wrapped += kPhaseRange;
    return static_cast<std::uint32_t>(wrapped);
}

// Audio thread.
void MLFO::setTable(const Table& newTable) noexcept
{
    std::memcpy(table, newTable, sizeof(table));
}
