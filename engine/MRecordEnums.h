#pragma once

#include <cstdint>

// Values of the record fields that hold a choice. The records store them as plain int32,
// so a file may hold any value; each reader says what an unknown value does.

enum class MInterpolation : std::int32_t
{
    low = 0,  // linear
    mid = 1,  // four-point cubic Hermite
    high = 2, // optimal four-point polynomial
};

enum class MVelocityCurve : std::int32_t
{
    normal = 0,
    weak = 1,
    strong = 2,
};

enum class MVoiceMode : std::int32_t
{
    poly = 0,
    mono = 1,
    legato = 2,
};

enum class MLFOShape : std::int32_t
{
    triangle = 0,
    sine = 1,
    saw = 2,
    square = 3,
    exponent = 4,
};

enum class MLFOTarget : std::int32_t
{
    none = 0,
    pitch = 1,
    expression = 2,
    pan = 3,
};

enum class MLFOSource : std::int32_t
{
    none = 0,
    modWheel = 1,
    afterTouch = 2,
    velocity = 3,
};

enum class MFilterType : std::int32_t
{
    none = 0,
    lowPass = 1,
    highPass = 2,
};

enum class MGroupTrigger : std::int32_t
{
    always = 0,
    channel = 1,
    note = 2,
    controller = 3,
    program = 4,
    manual = 5,
};

enum class MZoneChoice : std::int32_t
{
    stack = 0,
    roundRobin = 1,
    randomRobin = 2,
    totalRandom = 3,
};

enum class MPlayMode : std::int32_t
{
    normal = 0,
    oneShot = 1,
    loop = 2,
};

constexpr std::int32_t toInt(MInterpolation v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MVelocityCurve v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MVoiceMode v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MLFOShape v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MLFOTarget v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MLFOSource v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MFilterType v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MGroupTrigger v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MZoneChoice v) noexcept { return static_cast<std::int32_t>(v); }
constexpr std::int32_t toInt(MPlayMode v) noexcept { return static_cast<std::int32_t>(v); }

// Item texts of the choices, in value order, as the editor lists them.
struct MEnumLabels
{
    const char* const* texts;
    int count;
};

MEnumLabels interpolationLabels() noexcept;
MEnumLabels velocityCurveLabels() noexcept;
MEnumLabels voiceModeLabels() noexcept;
MEnumLabels lfoShapeLabels() noexcept;
MEnumLabels lfoTargetLabels() noexcept;
MEnumLabels lfoSourceLabels() noexcept;
MEnumLabels filterTypeLabels() noexcept;
MEnumLabels groupTriggerLabels() noexcept;
MEnumLabels zoneChoiceLabels() noexcept;
