#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport
{

// Value of one stored sample, already in the file's integer domain (unsigned for 8-bit).
using SampleGenerator = std::function<std::int32_t(std::uint64_t frame, int channel)>;

// A 16-bit-domain ramp widened to the bit depth: frame f, channel c holds (2f + c) mod 65536
// read as a signed 16-bit value, so every frame tells its index (until it wraps).
SampleGenerator rampGenerator(int bitsPerSample);
// The 16-bit value rampGenerator stores for a frame and channel.
std::int16_t rampValue16(std::uint64_t frame, int channel);
// A tone of the base frequency and its third and seventh harmonics, peaking near 1.75 x level,
// each channel a radian later in phase: every frame differs from its neighbours, as in a sound.
SampleGenerator harmonicsGenerator(double baseHz, int sampleRate, double level);

struct WavLoop
{
    std::int32_t start = 0;
    std::int32_t end = 0; // last frame of the loop, as WAV stores it
};

// Everything a test may want to control about a RIFF/WAVE file.
struct WavSpec
{
    int audioFormat = 1; // 1 = integer PCM
    int channels = 1;
    int sampleRate = 44100;
    int bitsPerSample = 16;
    int blockAlign = -1;   // -1: channels x bits / 8
    int fmtChunkSize = 16; // 18 or 40 add zeroed extension bytes
    std::uint64_t frames = 0;
    SampleGenerator generator; // empty: rampGenerator(bitsPerSample)

    bool smpl = false;
    int unityNote = 60;
    std::vector<WavLoop> loops;
    int smplDeclaredLoops = -1; // -1: loops.size()

    bool inst = false;
    int instChunkSize = 7; // 7 is written with its pad byte

    // Chunk ids in file order; "fmt ", "data", "smpl", "inst" and "cue " are generated,
    // any other id is written with its body from otherChunks (empty when it has none).
    std::vector<std::string> chunkOrder = {"fmt ", "smpl", "inst", "data"};
    std::map<std::string, std::vector<std::uint8_t>> otherChunks;
    // An odd-sized body is followed by the RIFF pad byte (which its size does not count);
    // false writes the next chunk right after the body, as some writers do.
    bool padOddChunks = true;

    // Size fields written in place of the true size, by chunk id (a lie: the body stays as
    // generated).
    std::map<std::string, std::uint32_t> sizeFields;
    std::int64_t riffSizeOverride = -1;
    std::string riffTag = "RIFF";
    std::string waveTag = "WAVE";
    std::uint64_t truncateTo = 0; // cut the file to this many bytes when nonzero
};

// The ramp fixture: a 16-bit file of rampGenerator's frames.
WavSpec rampWav(std::uint64_t frames, int channels = 1, int sampleRate = 44100);
// A frame and channel of the 16-bit ramp as the engine reads it, in -1..1.
float rampLevel(std::uint64_t frame, int channel);

std::vector<std::uint8_t> buildWav(const WavSpec& spec);
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool writeWav(const std::string& path, const WavSpec& spec);

} // namespace testsupport
