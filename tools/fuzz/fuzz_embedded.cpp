// An embedded sample header and its frames at an input-chosen position of an instrument file:
// open, read in the stored type, seek, and read in the other type (which delivers nothing).
#include "FuzzInput.h"
#include "engine/MEmbeddedSoundFile.h"

#include <memory>
#include <vector>

namespace
{
// Deleter for unique_ptr, so the file is closed on every return, including the early one when open
// fails.
struct Closer
{
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    // The first input byte is the offset at which open looks for the embedded header; the bytes
    // after it become the scratch file.
    const auto position = input.take<std::uint8_t>();
    const auto& scratch = fuzz::scratch();
    if (!scratch.write(input.rest(), input.restSize()))
        return 0;
    std::unique_ptr<std::FILE, Closer> file(std::fopen(scratch.path.c_str(), "rb"));
    MEmbeddedSoundFile sound;
    if (file == nullptr || !sound.open("", file.get(), position))
        return 0;

    const std::uint64_t frames = sound.getNumFrames();
    const auto channels = static_cast<std::uint64_t>(sound.getNumChannels());
    // Frames times channels times bytes per sample must fit in the input: 20 stereo 16-bit frames
    // need 80 bytes. This also bounds the two buffers below.
    fuzz::require(frames > 0 &&
                  frames * channels * static_cast<std::uint64_t>(sound.getBytesPerSample()) <= size);
    std::vector<float> floats(static_cast<std::size_t>(frames * channels));
    std::vector<std::int16_t> shorts(floats.size());
    const bool stored16 = sound.getBytesPerSample() == MEmbeddedSampleHeader::kInt16Samples;
    // From the start, a third in, exactly the end and one past it; for the last two the allowed
    // count is zero.
    for (const std::uint64_t start : {std::uint64_t{0}, frames / 3, frames, frames + 1})
    {
        sound.seekFrame(start);
        // Both buffers hold every frame, so asking for all frames from any start stays inside
        // them.
        const std::uint64_t got = stored16 ? sound.readFrames16(shorts.data(), frames)
                                           : sound.readFramesFloat(floats.data(), frames);
        fuzz::require(got <= (start < frames ? frames - start : 0));
        // Seeks again because the first read moved the position.
        sound.seekFrame(start);
        fuzz::require((stored16 ? sound.readFramesFloat(floats.data(), frames)
                                : sound.readFrames16(shorts.data(), frames)) == 0);
    }
    return 0;
}
