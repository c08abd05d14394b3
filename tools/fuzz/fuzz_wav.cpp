// The WAV reader on arbitrary bytes: open, read every frame in both forms, seek, read past
// the end, reopen, and write the sample as an embedded one.
#include "FuzzInput.h"
#include "engine/MEmbeddedSoundFile.h"
#include "engine/MWaveFile.h"

#include <vector>

namespace
{
// Takes a member pointer so that the same checks run for both readFrames16 and readFramesFloat.
template <typename Sample>
void readAll(MWaveFile& wav, std::uint64_t (MWaveFile::*read)(Sample*, std::uint64_t))
{
    const std::uint64_t frames = wav.getNumFrames();
    const auto channels = static_cast<std::uint64_t>(wav.getNumChannels());
    fuzz::require(channels == 1 || channels == 2);
    // Holds the whole file, so each request for frames frames fits however many are left.
    std::vector<Sample> samples(static_cast<std::size_t>(frames * channels));
    wav.seekFrame(0);
    fuzz::require((wav.*read)(samples.data(), frames) <= frames);
    // From the middle, at most the rest: with 7 frames the seek goes to 3 and up to 4 frames may
    // come back.
    wav.seekFrame(frames / 2);
    fuzz::require((wav.*read)(samples.data(), frames) <= frames - frames / 2);
    // Reading at the end must deliver nothing.
    wav.seekFrame(frames);
    fuzz::require((wav.*read)(samples.data(), frames) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& file = fuzz::scratch();
    if (!file.write(data, size))
        return 0;
    MWaveFile wav;
    if (!wav.open(file.path, nullptr, 0))
        return 0;
    // A frame of 8-bit mono takes one byte, so no frame count can exceed the input size.
    fuzz::require(wav.getNumFrames() > 0 && wav.getNumFrames() <= size);
    readAll(wav, &MWaveFile::readFrames16);
    readAll(wav, &MWaveFile::readFramesFloat);
    wav.close();
    // The file on disk is unchanged, so reopening after close must succeed.
    fuzz::require(wav.reopen());

    // Writing to /dev/null runs both embedded formats without keeping their output.
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (sink != nullptr)
    {
        wav.writeToBundle(sink, MEmbeddedSampleHeader::kInt16Samples);
        wav.writeToBundle(sink, MEmbeddedSampleHeader::kFloatSamples);
        std::fclose(sink);
    }
    return 0;
}
