#pragma once

#include <cstdint>

// Conversions used by the pitch and level paths of the engine, through process-wide tables of
// one cent and 0.01 dB steps. Any thread, the audio thread included.

// Fills the pitch and gain tables once per process; later calls only check that they are
// filled. The conversions call it too, so they are safe before the first engine starts.
// Any thread.
void initialiseEngineTables() noexcept;

// Pitch ratio of an interval, 2^(semitones / 12). Within -24..24 semitones the table entry of
// the interval in whole cents, truncated toward 0; outside (or for NaN) computed directly.
float semitonesToRatio(float semitones) noexcept;

// Linear gain of a level, 10^(decibels / 20). Within -60..0 dB the table entry of the level in
// whole hundredths of a dB, truncated toward 0; outside (or for NaN) computed directly.
float decibelsToGain(float decibels) noexcept;

// Value 0..1 of a velocity on a curve (MVelocityCurve): normal, strong (linear) or, for every
// other value, weak. Velocities above 127 read as 127.
float velocityCurve(std::int32_t curve, std::uint8_t velocity) noexcept;
