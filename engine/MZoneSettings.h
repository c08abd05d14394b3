#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Settings of one zone: 608 bytes, the first part of every MZone, read raw from the
// instrument file. Frame positions are 64-bit.
struct MZoneSettings
{
    std::int32_t rootKey;        // 0
    std::int32_t keyLow;         // 4
    std::int32_t keyHigh;        // 8
    std::int32_t velocityHigh;   // 12 (high before low)
    std::int32_t velocityLow;    // 16
    std::int32_t playMode;       // 20 MPlayMode
    std::uint64_t start;         // 24
    std::uint64_t end;           // 32
    std::uint64_t loopStart;     // 40
    std::uint64_t loopEnd;       // 48
    float volume;                // 56 dB
    float pan;                   // 60
    float attack;                // 64 ms
    float decay;                 // 68 ms
    float sustain;               // 72 dB
    float release;               // 76 ms
    float fineTune;              // 80 cents
    std::int32_t fixedPitch;     // 84 flag
    std::int32_t ignoreVelocity; // 88 flag
    std::int32_t exclusiveGroup; // 92
    std::uint8_t reserved[512];  // 96
};

static_assert(sizeof(MZoneSettings) == 608, "MZoneSettings is a 608-byte record");
static_assert(std::is_trivially_copyable<MZoneSettings>::value, "records are copied raw");
static_assert(offsetof(MZoneSettings, velocityHigh) == 12, "layout");
static_assert(offsetof(MZoneSettings, playMode) == 20, "layout");
static_assert(offsetof(MZoneSettings, start) == 24, "layout");
static_assert(offsetof(MZoneSettings, loopEnd) == 48, "layout");
static_assert(offsetof(MZoneSettings, volume) == 56, "layout");
static_assert(offsetof(MZoneSettings, release) == 76, "layout");
static_assert(offsetof(MZoneSettings, exclusiveGroup) == 92, "layout");
static_assert(offsetof(MZoneSettings, reserved) == 96, "layout");
