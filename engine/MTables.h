#pragma once

// Conversions used by the pitch and level paths of the engine. Any thread.

// Pitch ratio of an interval: 2^(semitones / 12).
float semitonesToRatio(float semitones) noexcept;
// Linear gain of a level: 10^(decibels / 20).
float decibelsToGain(float decibels) noexcept;
