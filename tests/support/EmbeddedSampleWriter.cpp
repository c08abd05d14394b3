/*
 * Builds the byte image of an embedded sample: a 24-byte header of four int32 values (type, rate,
 * channels, a zero word) and an int64 frame count, then interleaved frames. Every value is copied
 * in this machine's byte order.
 */
#include "EmbeddedSampleWriter.h"

#include "WavWriter.h"

#include <cstring>

namespace testsupport
{
namespace
{
template <typename T> void put(std::vector<std::uint8_t>& out, T value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
} // namespace

std::vector<std::uint8_t> buildEmbeddedSample(const EmbeddedSampleSpec& spec)
{
    std::vector<std::uint8_t> out;
    put(out, spec.sampleType);
    put(out, spec.sampleRate);
    put(out, spec.channels);
    put(out, std::int32_t{0});
    put(out, spec.frameCount);
    // The data can be shorter than the header claims. With frameCount 100 and framesWritten 40,
    // the header still says 100 but only 40 frames follow.
    const std::int64_t frames = spec.framesWritten >= 0 ? spec.framesWritten : spec.frameCount;
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < spec.channels; ++c)
        {
            const std::int16_t v = rampValue16(static_cast<std::uint64_t>(f), c);
            // Only type 4 writes floats. Any other type writes int16, so -16384 becomes -0.5f.
            if (spec.sampleType == 4)
                put(out, static_cast<float>(v) / 32768.0f);
            else
                put(out, v);
        }
    return out;
}

} // namespace testsupport
