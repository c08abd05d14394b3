#pragma once

#include "MGroupSettings.h"
#include "MInstrumentSettings.h"
#include "MZoneSettings.h"

#include <cstdint>

// Every record read from an instrument file or a saved state passes sanitiseRecord before the
// engine uses it, so that no stored value can divide by zero, exhaust memory, index outside a
// table, put a loop behind its start, or make a gain, a time or a rate so large that what the
// engine derives from it stops being a finite number. A number outside its range is clamped to
// it, not refused, so that every file that loaded before still loads; one that is not a finite
// number takes the default. Only the fields named here change; choices, flags, the colour and
// the reserved bytes are carried unchanged.

// Voices in the pool. Outside the range: kDefaultPolyphony.
constexpr std::int32_t kMinPolyphony = 1;
constexpr std::int32_t kMaxPolyphony = 256;

// Frames of one stream buffer (the preload of every streamed zone and each of a streaming
// voice's two halves). The upper bound keeps a full pool of float stereo voices within
// 256 x 2 x 131072 x 8 bytes = 512 MiB. Outside the range: kDefaultStreamBufferFrames.
constexpr std::int32_t kMinStreamBufferFrames = 256;
constexpr std::int32_t kMaxStreamBufferFrames = 131072;

// Notes, velocities and controller numbers.
constexpr std::int32_t kHighestMidiValue = 127;

// A trigger controller outside 0..127 is stored as this value. The group switching treats
// every trigger controller outside 0..127 as a controller whose value never lies in the
// trigger range, so a controller-triggered group with it is deactivated by every event.
constexpr std::int32_t kNeverTriggerController = -1;

// MIDI channels of a channel trigger. A channel outside them, which no event carries, is stored
// as kNeverTriggerChannel, so that the channel tag of its voices (the channel + 1) cannot
// overflow.
constexpr std::int32_t kMidiChannels = 16;
constexpr std::int32_t kNeverTriggerChannel = -1;

// Stereo output pairs. A pair outside the range becomes 0, where the render loop sends a
// group whose pair does not exist anyway.
constexpr std::int32_t kOutputPairs = 16;

// A zone's root key is kept within the signed 8-bit range of a WAV file's unity note.
constexpr std::int32_t kLowestRootKey = -128;
constexpr std::int32_t kHighestRootKey = 127;

// Release time of a zone record whose stored release is not a finite number.
constexpr float kDefaultZoneReleaseMs = 100.0f;

// Levels in dB: the master volume, the group and zone volumes, the zone sustain and the velocity
// floor and top (whole decibels). -144 dB is the quietest step of a 24-bit sample. With every
// level at its top a voice stays far inside single precision: the velocity level (floor +
// |top + floor| at most) reaches 144 dB, group plus zone volume 48 dB, the master 24 dB.
constexpr float kLowestDecibels = -144.0f;
constexpr float kHighestDecibels = 24.0f;
constexpr std::int32_t kLowestVelocityDecibels = -144;
constexpr std::int32_t kHighestVelocityDecibels = 24;

// Times in milliseconds: the glide, the zone attack, decay and release, and the group's release
// decay.
constexpr float kMaxMilliseconds = 100000.0f;

// Factors of the group on every zone's attack, decay and release time, and its sustain scale
// (30 dB per unit above 1). With the longest time, a product stays below 10^7 ms.
constexpr float kMaxEnvelopeScale = 100.0f;

// Pans, of the master, the groups and the zones: -1 (left) to 1 (right).
constexpr float kLowestPan = -1.0f;
constexpr float kHighestPan = 1.0f;

// Shares from 0 to 1: the LFO depth, the effects depth, the master filter cutoff (20 Hz to
// 20 kHz), the distortion's tone, drive and mix, the delay and chorus mixes, the chorus depth and
// the reverb's size, damping, width and mix.
constexpr float kLowestShare = 0.0f;
constexpr float kHighestShare = 1.0f;

// Rates in Hz of the LFO and the chorus sweep.
constexpr float kMaxModulationHz = 1000.0f;

// The free delay time in seconds (as long as a delay line holds) and the delay feedback.
constexpr float kMaxDelaySeconds = 8.0f;
constexpr float kMaxDelayFeedback = 1.0f;

// Tuning: the group in semitones, the zone's fine tune in cents. Beyond the width of the MIDI
// note range a shift means nothing.
constexpr float kMaxTuneSemitones = 127.0f;
constexpr float kMaxFineTuneCents = 12700.0f;

// Engine fields (both twins) bounded; levels, times, rates and shares clamped; non-finite floats
// replaced by the defaults.
void sanitiseRecord(MInstrumentSettings& settings) noexcept;

// Key and velocity window clamped to 0..127, trigger channel and controller and output pair
// bounded, levels, times, scales, pan and tune clamped, non-finite floats replaced by the
// defaults of a new group.
void sanitiseRecord(MGroupSettings& settings) noexcept;

// Key and velocity range clamped to 0..127, root key bounded, levels, times, pan and fine tune
// clamped, non-finite floats replaced by the values of a newly opened zone, and the loop kept at
// or after the start point: a loop that ends at or before its start means no loop (play mode
// normal). MZone::clampPoints bounds the points by the sample afterwards and keeps this order.
void sanitiseRecord(MZoneSettings& settings) noexcept;
