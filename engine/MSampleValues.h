#pragma once

#include <cstddef>

// Largest magnitude of a float sample value that reaches a voice: 2^16, 96 dB above full scale,
// where no recording lies. It is chosen so that what the engine can do to a sample with every
// level of the three records at the top of its range cannot carry it past the largest float
// (2^128, 770 dB). In decibels, from the sample to the first output pair:
//   velocity level (floor + |top + floor|, both -144..24 dB)      144
//   group plus zone volume (24 dB each)                            48
//   four-point interpolation (weights summing to 1.25 at most)      2
//   256 voices mixed into one pair                                 48
//   master volume                                                  24
//   master filter (any design at Q 1 below 0.45 x the rate)        12
//   cabinet (the impulse's sum of magnitudes x its two gains)       4
//   chorus (cross-feedback 0.45)                                    6
//   reverb (input 0.03, eight combs at feedback 0.98, four
//           all-passes at 0.5, wet 3, dry 2)                       70
// Together about 358 dB, so the bound plays at most at 454 dB. Inside a stage, the distortion's
// tone stage adds 51 dB ahead of its clamped curve and the cabinet's spectra 73 dB over their
// input, less than the stages after them add. The delay at full feedback adds its input to what
// circulates once per pass; from 454 dB that takes more than 10^15 passes, centuries of its
// shortest line at the highest rate, to reach the largest float. Envelopes, sustain, pans and the
// LFO never raise a level.
constexpr float kLargestSampleValue = 65536.0f;

// Load or engine thread: makes float sample values read from an instrument file playable, in
// place. A value that is not a finite number plays as 0; finite values are held within
// +-kLargestSampleValue.
void makeSamplesPlayable(float* samples, std::size_t count) noexcept;
