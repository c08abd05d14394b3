#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Global settings of one instrument: 592 bytes, little-endian, copied raw between the
// instrument file, the saved plug-in state and the engine. Flags are int32: 0 off, else on.
struct MInstrumentSettings
{
    std::int32_t activeStreamBufferFrames; // 0: in use (copied from streamBufferFrames at load)
    std::int32_t streamBufferFrames;       // 4
    std::int32_t active16BitBuffers;       // 8
    std::int32_t use16BitBuffers;          // 12
    std::int32_t activeStreaming;          // 16
    std::int32_t streaming;                // 20
    std::int32_t activePolyphony;          // 24
    std::int32_t polyphony;                // 28
    std::int32_t interpolation;            // 32 MInterpolation
    std::int32_t velocityCurve;            // 36 MVelocityCurve
    std::int32_t voiceMode;                // 40 MVoiceMode
    float glideTime;                       // 44 ms
    float masterVolume;                    // 48 dB
    float masterPan;                       // 52 -1..1
    std::int32_t lfoShape;                 // 56 MLFOShape
    std::int32_t lfoTarget;                // 60 MLFOTarget
    std::int32_t lfoDepthSource;           // 64 MLFOSource
    float lfoRate;                         // 68 Hz
    float lfoDepth;                        // 72 0..1
    float effectsDepth;                    // 76 shown only
    std::int32_t velocityFloor;            // 80 dB
    std::int32_t velocityTop;              // 84 dB
    std::int32_t reserved88;               // 88
    std::int32_t filterType;               // 92 MFilterType
    float filterCutoff;                    // 96 0..1
    std::uint32_t colour;                  // 100 ARGB
    std::int32_t clipOutput;               // 104
    std::int32_t distortionOn;             // 108
    float distortionTone;                  // 112
    float distortionDrive;                 // 116
    float distortionMix;                   // 120
    std::int32_t fixedVelocity;            // 124 1..127 fixes the start velocity
    std::int32_t cabinetOn;                // 128
    std::int32_t delaySyncRight;           // 132 0 = free time, 1..10 = division
    std::int32_t delayOn;                  // 136
    float delayTime;                       // 140 s
    std::int32_t delaySyncLeft;            // 144
    float delayFeedback;                   // 148
    float delayMix;                        // 152
    std::int32_t chorusOn;                 // 156
    float chorusRate;                      // 160 Hz
    float chorusDepth;                     // 164
    float chorusMix;                       // 168
    std::int32_t reverbOn;                 // 172
    float reverbSize;                      // 176
    float reverbDamping;                   // 180
    float reverbWidth;                     // 184
    float reverbMix;                       // 188
    std::uint8_t reserved[400];            // 192
};

static_assert(sizeof(MInstrumentSettings) == 592, "MInstrumentSettings is a 592-byte record");
static_assert(std::is_trivially_copyable<MInstrumentSettings>::value, "records are copied raw");
static_assert(offsetof(MInstrumentSettings, polyphony) == 28, "layout");
static_assert(offsetof(MInstrumentSettings, glideTime) == 44, "layout");
static_assert(offsetof(MInstrumentSettings, lfoDepth) == 72, "layout");
static_assert(offsetof(MInstrumentSettings, velocityFloor) == 80, "layout");
static_assert(offsetof(MInstrumentSettings, filterType) == 92, "layout");
static_assert(offsetof(MInstrumentSettings, colour) == 100, "layout");
static_assert(offsetof(MInstrumentSettings, distortionOn) == 108, "layout");
static_assert(offsetof(MInstrumentSettings, fixedVelocity) == 124, "layout");
static_assert(offsetof(MInstrumentSettings, delaySyncRight) == 132, "layout");
static_assert(offsetof(MInstrumentSettings, delaySyncLeft) == 144, "layout");
static_assert(offsetof(MInstrumentSettings, chorusOn) == 156, "layout");
static_assert(offsetof(MInstrumentSettings, reverbOn) == 172, "layout");
static_assert(offsetof(MInstrumentSettings, reverbMix) == 188, "layout");
static_assert(offsetof(MInstrumentSettings, reserved) == 192, "layout");

// Defaults of a newly constructed engine for the eight engine fields at offsets 0 to 28.
constexpr std::int32_t kDefaultStreamBufferFrames = 44100;
constexpr std::int32_t kDefaultPolyphony = 32;

// Zeroes the record and sets the engine fields (offsets 0 to 28) to their defaults.
void resetInstrumentSettings(MInstrumentSettings& settings) noexcept;

// Sets every default except the engine fields at offsets 0 to 28.
void setInstrumentSettingsDefaults(MInstrumentSettings& settings) noexcept;
