#pragma once

#include <cstdint>

// The engine's low-frequency oscillator: a 256-point wave table read with a 32-bit
// fixed-point phase (8 bits of index, 24 bits of fraction). It is never restarted: shape and
// rate changes keep the phase.
class MLFO
{
public:
    static constexpr int kTablePoints = 256;
    using Table = float[kTablePoints + 1]; // 256 points and a guard point
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kDefaultRate = 3.0f; // Hz

    MLFO();
    virtual ~MLFO() = default;

    // Refills the table for an MLFOShape; other values leave it unchanged. The phase stays.
    void setShape(int shape);
    // Rate of the increment computation; 0 or below (or NaN) means 44100. The increment stays.
    void setSampleRate(float sampleRate);
    void setRate(float rate);
    // Audio thread: the value at the current phase, then one step.
    float tick() noexcept;

    // Pure helpers, so that a complete parameter set can be built off the audio thread.
    // false: unknown shape, table untouched.
    static bool fillTable(int shape, Table& table) noexcept;
    // trunc(rate x 256 / sampleRate x 2^24) in single precision, reduced modulo 2^32 (a negative
    // rate runs the table backwards); NaN and infinite results give 0.
    static std::uint32_t incrementFor(float rate, float sampleRate) noexcept;

    // Audio thread: adopt a prepared increment or table.
    void setIncrement(std::uint32_t newIncrement) noexcept { increment = newIncrement; }
    void setTable(const Table& newTable) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    std::uint32_t getPhase() const noexcept { return phase; }
    std::uint32_t getIncrement() const noexcept { return increment; }
    const Table& getTable() const noexcept { return table; }

private:
    float sampleRate;
    std::uint32_t phase;
    std::uint32_t increment;
    Table table;
};
