// A streaming zone over arbitrary WAV bytes with arbitrary record points: the stream fill must
// stay inside a buffer of exactly bufferFrames frames for any loop placement and position,
// with the points as stored or clamped, and clamped points must keep their order.
#include "FuzzInput.h"
#include "engine/MInstrument.h"
#include "engine/MSoundFile.h"
#include "engine/MZone.h"

#include <vector>

namespace
{
// A function-local static, so one engine is built once and reused across inputs; each run rewrites
// the settings it relies on.
MInstrument& engine()
{
    static MInstrument instance;
    return instance;
}

constexpr std::uint8_t kSixteenBit = 1;
constexpr std::uint8_t kClampFirst = 2;
constexpr int kPlayModes = 3;
constexpr int kFills = 3;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    // Input order: flags, buffer frames, play mode, six 64-bit values, then the WAV bytes that go
    // to the scratch file.
    const auto flags = input.take<std::uint8_t>();
    const auto bufferFrames = input.take<std::uint8_t>();
    // Reduced modulo 3, so every byte maps to a play mode from 0 to 2.
    const auto playMode = input.take<std::uint8_t>() % kPlayModes;
    MZoneSettings points{};
    points.start = input.take<std::uint64_t>();
    points.end = input.take<std::uint64_t>();
    points.loopStart = input.take<std::uint64_t>();
    points.loopEnd = input.take<std::uint64_t>();
    std::uint64_t position = input.take<std::uint64_t>();
    const auto frame = input.take<std::uint64_t>();
    const auto& scratch = fuzz::scratch();
    if (!scratch.write(input.rest(), input.restSize()))
        return 0;

    auto& owner = engine();
    owner.settings.activeStreaming = 1;
    owner.settings.active16BitBuffers = (flags & kSixteenBit) != 0 ? 1 : 0;
    // Any byte value, zero included, is set on the owner before the zone is built with it.
    owner.settings.activeStreamBufferFrames = bufferFrames;
    MZone zone(&owner, scratch.path, nullptr, 0);
    if (!zone.isLoaded())
        return 0;
    auto& s = zone.settings;
    s.playMode = playMode;
    // The input's points replace those of the built zone, so without kClampFirst the fill sees
    // them unchecked, inverted or outside the sample.
    s.start = points.start;
    s.end = points.end;
    s.loopStart = points.loopStart;
    s.loopEnd = points.loopEnd;
    if ((flags & kClampFirst) != 0)
    {
        zone.clampPoints();
        const std::uint64_t frames = zone.getSoundFile()->getNumFrames();
        // frames - 1, raised to at least 1, is the highest allowed end: with 40 frames, end at
        // most 39; with one frame, end 1.
        fuzz::require(s.start < s.end && s.end <= std::max<std::uint64_t>(frames - 1, 1));
        fuzz::require(s.start <= s.loopStart && s.loopStart < s.loopEnd && s.loopEnd <= s.end);
    }

    // Frames times one or two channels: 16 stereo frames give 32 elements. Only the vector that
    // matches the flag gets memory, and the other pointer stays null.
    const std::size_t elements = static_cast<std::size_t>(bufferFrames) * (zone.isMono() ? 1 : 2);
    std::vector<std::int16_t> shorts((flags & kSixteenBit) != 0 ? elements : 0);
    std::vector<float> floats((flags & kSixteenBit) != 0 ? 0 : elements);
    const MStreamBuffer buffer{shorts.empty() ? nullptr : shorts.data(),
                               floats.empty() ? nullptr : floats.data()};
    // Each fill returns the position the next one starts from, so three in a row can cross the
    // loop end or the sample end.
    for (int fill = 0; fill < kFills; ++fill)
        position = zone.fillStreamBuffer(position, buffer);
    float left = 0.0f;
    float right = 0.0f;
    // The fetched frame comes from the input and may lie anywhere, far past the end too.
    zone.getFrame(frame, left, right);
    return 0;
}
