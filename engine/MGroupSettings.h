#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Settings of one group: 580 bytes, the first part of every MGroup, copied raw between
// the instrument file, the saved plug-in state and the engine.
struct MGroupSettings
{
    std::int32_t trigger;           // 0 MGroupTrigger
    std::int32_t triggerChannel;    // 4 0..15
    std::int32_t triggerNote;       // 8
    std::int32_t triggerController; // 12
    std::int32_t triggerLow;        // 16
    std::int32_t triggerHigh;       // 20
    std::int32_t triggerProgram;    // 24
    std::int32_t zoneChoice;        // 28 MZoneChoice
    float attackScale;              // 32
    float decayScale;               // 36
    float sustainScale;             // 40
    float releaseScale;             // 44
    std::int32_t keyLow;            // 48
    std::int32_t keyHigh;           // 52
    std::int32_t velocityHigh;      // 56 (high before low)
    std::int32_t velocityLow;       // 60
    std::int32_t releaseTrigger;    // 64 flag
    float releaseDecay;             // 68 ms
    float volume;                   // 72 dB
    std::int32_t disabled;          // 76 flag
    std::int32_t output;            // 80 stereo pair 0..15
    float pan;                      // 84
    std::int32_t active;            // 88 flag
    float tune;                     // 92 semitones
    std::uint8_t reserved[484];     // 96
};

static_assert(sizeof(MGroupSettings) == 580, "MGroupSettings is a 580-byte record");
static_assert(std::is_trivially_copyable<MGroupSettings>::value, "records are copied raw");
static_assert(offsetof(MGroupSettings, zoneChoice) == 28, "layout");
static_assert(offsetof(MGroupSettings, keyLow) == 48, "layout");
static_assert(offsetof(MGroupSettings, velocityHigh) == 56, "layout");
static_assert(offsetof(MGroupSettings, velocityLow) == 60, "layout");
static_assert(offsetof(MGroupSettings, releaseTrigger) == 64, "layout");
static_assert(offsetof(MGroupSettings, output) == 80, "layout");
static_assert(offsetof(MGroupSettings, active) == 88, "layout");
static_assert(offsetof(MGroupSettings, tune) == 92, "layout");
static_assert(offsetof(MGroupSettings, reserved) == 96, "layout");

// The record of a newly added group: all zero except the listed defaults.
MGroupSettings defaultGroupSettings() noexcept;
