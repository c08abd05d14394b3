#pragma once

#include <cstdint>
#include <vector>

namespace testsupport
{

// A sample as an instrument file embeds it: the 24-byte header, then the frames.
struct EmbeddedSampleSpec
{
    std::int32_t sampleType = 2; // 2: int16 samples, 4: float samples
    std::int32_t sampleRate = 44100;
    std::int32_t channels = 1;
    std::int64_t frameCount = 0;     // the header's count
    std::int64_t framesWritten = -1; // -1: frameCount; fewer cuts the data short
};

// Frames hold rampValue16 (int16), or the same value x 2^-15 (float), so each frame tells
// its index.
std::vector<std::uint8_t> buildEmbeddedSample(const EmbeddedSampleSpec& spec);

} // namespace testsupport
