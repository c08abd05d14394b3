/*
 * Builds RIFF/WAVE files as bytes from a WavSpec and writes them to disk. buildWav walks
 * chunkOrder and has the helpers generate the fmt, data and smpl bodies. putChunk frames each body
 * and applies the spec's size lies and pad bytes. The chunks are then wrapped in the RIFF header
 * and may be cut short. Sample values come from a SampleGenerator, by default the 16-bit ramp
 * widened to the bit depth, and every number is stored little-endian.
 */
#include "WavWriter.h"

#include <cmath>
#include <cstdio>

namespace testsupport
{
namespace
{
// Low byte first, so 0x1234 is stored as 34 12; bits above the low 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Two halves, low half first: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Always four bytes: a shorter tag is padded with spaces ("fmt" gives "fmt "), and a longer one is
// cut to its first four characters.
void putTag(std::vector<std::uint8_t>& out, const std::string& tag)
{
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : ' ');
}

void putChunk(std::vector<std::uint8_t>& out, const WavSpec& s, const std::string& id,
              const std::vector<std::uint8_t>& body)
{
    putTag(out, id);
    // A size listed in sizeFields is written in place of the body's length; the body is written
    // unchanged either way.
    const auto lie = s.sizeFields.find(id);
    put32(out, lie != s.sizeFields.end() ? lie->second : static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The pad byte follows an odd body but is not counted in the size field.
    if (s.padOddChunks && body.size() % 2 != 0)
        out.push_back(0);
}

std::vector<std::uint8_t> fmtBody(const WavSpec& s)
{
    // Stereo 16-bit gives 2 x 16 / 8 = 4 bytes, and the byte rate below becomes 44100 x 4 =
    // 176400.
    const int blockAlign = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bitsPerSample / 8;
    std::vector<std::uint8_t> b;
    put16(b, static_cast<std::uint32_t>(s.audioFormat));
    put16(b, static_cast<std::uint32_t>(s.channels));
    put32(b, static_cast<std::uint32_t>(s.sampleRate));
    put32(b, static_cast<std::uint32_t>(s.sampleRate * blockAlign));
    put16(b, static_cast<std::uint32_t>(blockAlign));
    put16(b, static_cast<std::uint32_t>(s.bitsPerSample));
    // Zero-filled up to fmtChunkSize; a size below 16 still yields the 16 basic bytes.
    b.resize(static_cast<size_t>(s.fmtChunkSize > 16 ? s.fmtChunkSize : 16), 0);
    return b;
}

std::vector<std::uint8_t> dataBody(const WavSpec& s)
{
    const auto generator = s.generator ? s.generator : rampGenerator(s.bitsPerSample);
    const int bytes = s.bitsPerSample / 8;
    std::vector<std::uint8_t> b;
    b.reserve(static_cast<size_t>(s.frames * static_cast<std::uint64_t>(s.channels * bytes)));
    // Frames are interleaved, channel by channel; each value is stored as its low bitsPerSample /
    // 8 bytes, low byte first, so a 24-bit sample takes three.
    for (std::uint64_t f = 0; f < s.frames; ++f)
        for (int c = 0; c < s.channels; ++c)
        {
            const auto v = static_cast<std::uint32_t>(generator(f, c));
            for (int i = 0; i < bytes; ++i)
                b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    return b;
}

std::vector<std::uint8_t> smplBody(const WavSpec& s)
{
    std::vector<std::uint8_t> b;
    put32(b, 0); // manufacturer
    put32(b, 0); // product
    // Sample period in nanoseconds, truncated: 44100 Hz gives 22675; it is zero when the rate is
    // not positive.
    put32(b, s.sampleRate > 0 ? 1000000000u / static_cast<std::uint32_t>(s.sampleRate) : 0);
    put32(b, static_cast<std::uint32_t>(s.unityNote)); // MIDI unity note
    put32(b, 0);                                       // pitch fraction
    put32(b, 0);                                       // SMPTE format
    put32(b, 0);                                       // SMPTE offset
    // When smplDeclaredLoops is set, the declared count can differ from the number of loops
    // written below.
    put32(b, static_cast<std::uint32_t>(s.smplDeclaredLoops >= 0 ? s.smplDeclaredLoops
                                                                 : static_cast<int>(s.loops.size())));
    put32(b, 0); // sampler data
    for (const auto& loop : s.loops)
    {
        put32(b, 0); // cue id
        put32(b, 0); // type
        put32(b, static_cast<std::uint32_t>(loop.start));
        put32(b, static_cast<std::uint32_t>(loop.end));
        put32(b, 0); // fraction
        put32(b, 0); // play count
    }
    return b;
}
} // namespace

std::int16_t rampValue16(std::uint64_t frame, int channel)
{
    // Frame 3, channel 1 gives 7; frame 20000, channel 0 gives 40000, which reads as -25536 as a
    // signed 16-bit value.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>((frame * 2 + static_cast<std::uint64_t>(channel)) & 0xFFFF));
}

float rampLevel(std::uint64_t frame, int channel)
{
    // Dividing by 32768 maps -32768 to -1 and 32767 to just under 1.
    return static_cast<float>(rampValue16(frame, channel)) / 32768.0f;
}

WavSpec rampWav(std::uint64_t frames, int channels, int sampleRate)
{
    WavSpec spec;
    spec.frames = frames;
    spec.channels = channels;
    spec.sampleRate = sampleRate;
    return spec;
}

SampleGenerator rampGenerator(int bitsPerSample)
{
    return [bitsPerSample](std::uint64_t frame, int channel) -> std::int32_t
    {
        const std::int32_t v = rampValue16(frame, channel);
        switch (bitsPerSample)
        {
        case 8:
            // Eight-bit samples are unsigned: the high byte is offset by 128, so a value of 512
            // becomes 130.
            return ((v >> 8) + 128) & 0xFF;
        case 24:
            // The 16-bit value moves into the top bits, so 7 becomes 1792.
            return v * 256;
        case 32:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16);
        default:
            return v;
        }
    };
}

SampleGenerator harmonicsGenerator(double baseHz, int sampleRate, double level)
{
    constexpr double kTwoPi = 6.283185307179586;
    return [baseHz, sampleRate, level](std::uint64_t frame, int channel)
    {
        // The channel index is added in radians, so channel 1 runs one radian ahead of channel 0.
        const double phase = kTwoPi * baseHz * static_cast<double>(frame) / sampleRate + channel;
        return static_cast<std::int32_t>(std::lround(
            level * (std::sin(phase) + 0.5 * std::sin(3.0 * phase) + 0.25 * std::sin(7.0 * phase))));
    };
}

std::vector<std::uint8_t> buildWav(const WavSpec& s)
{
    std::vector<std::uint8_t> chunks;
    // Chunks appear exactly in the listed order; an id listed twice is written twice.
    for (const auto& id : s.chunkOrder)
    {
        if (id == "fmt ")
            putChunk(chunks, s, id, fmtBody(s));
        else if (id == "data")
            putChunk(chunks, s, id, dataBody(s));
        else if (id == "smpl")
        {
            // An smpl or inst chunk that is listed but disabled in the spec is left out entirely.
            if (s.smpl)
                putChunk(chunks, s, id, smplBody(s));
        }
        else if (id == "inst")
        {
            if (s.inst)
            {
                // The inst chunk bypasses putChunk, so sizeFields and padOddChunks do not touch
                // it. Its body is instChunkSize zero bytes, and 7 is written as 8 to include the
                // pad byte.
                putTag(chunks, id);
                put32(chunks, static_cast<std::uint32_t>(s.instChunkSize));
                chunks.insert(chunks.end(), static_cast<size_t>(s.instChunkSize == 7 ? 8 : s.instChunkSize),
                              0);
            }
        }
        else if (id == "cue ")
        {
            std::vector<std::uint8_t> body;
            // One zero 32-bit field: a cue chunk with no cue points.
            put32(body, 0);
            putChunk(chunks, s, id, body);
        }
        else
        {
            const auto body = s.otherChunks.find(id);
            // An id with no entry in otherChunks gets an empty body and a size of 0.
            putChunk(chunks, s, id, body != s.otherChunks.end() ? body->second : std::vector<std::uint8_t>());
        }
    }

    std::vector<std::uint8_t> out;
    putTag(out, s.riffTag);
    // The RIFF size counts the chunks plus the four bytes of the wave tag.
    put32(out,
          static_cast<std::uint32_t>(s.riffSizeOverride >= 0 ? s.riffSizeOverride
                                                             : static_cast<std::int64_t>(chunks.size() + 4)));
    putTag(out, s.waveTag);
    out.insert(out.end(), chunks.begin(), chunks.end());
    // Truncation only shortens: a truncateTo of zero, or one at or beyond the file's length,
    // leaves the file whole.
    if (s.truncateTo > 0 && s.truncateTo < out.size())
        out.resize(static_cast<size_t>(s.truncateTo));
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // An empty file is written by opening it: fwrite must not see the empty vector's null data.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The result of fclose counts too, so a failed final flush reports false.
    return std::fclose(f) == 0 && ok;
}

bool writeWav(const std::string& path, const WavSpec& spec)
{
    return writeFile(path, buildWav(spec));
}

} // namespace testsupport
