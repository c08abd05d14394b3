#pragma once

#include "MGroupSettings.h"
#include "MInstrumentSettings.h"
#include "MZoneSettings.h"

#include <cstdint>

// Every record read from an instrument file or a saved state passes sanitiseRecord before the
// engine uses it, so that no stored value can divide by zero, exhaust memory, index outside a
// table or put a loop behind its start. Only the fields named here change; everything else,
// the reserved bytes included, is carried unchanged.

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

// Stereo output pairs. A pair outside the range becomes 0, where the render loop sends a
// group whose pair does not exist anyway.
constexpr std::int32_t kOutputPairs = 16;

// A zone's root key is kept within the signed 8-bit range of a WAV file's unity note.
constexpr std::int32_t kLowestRootKey = -128;
constexpr std::int32_t kHighestRootKey = 127;

// Release time of a zone record whose stored release is not a finite number.
constexpr float kDefaultZoneReleaseMs = 100.0f;

// Engine fields (both twins) bounded, non-finite floats replaced by the defaults.
void sanitiseRecord(MInstrumentSettings& settings) noexcept;

// Key and velocity window clamped to 0..127, trigger controller and output pair bounded,
// non-finite floats replaced by the defaults of a new group.
void sanitiseRecord(MGroupSettings& settings) noexcept;

// Key and velocity range clamped to 0..127, root key bounded, non-finite floats replaced by
// the values of a newly opened zone, and the loop kept at or after the start point: a loop
// that ends at or before its start means no loop (play mode normal). MZone::clampPoints
// bounds the points by the sample afterwards and keeps this order.
void sanitiseRecord(MZoneSettings& settings) noexcept;
