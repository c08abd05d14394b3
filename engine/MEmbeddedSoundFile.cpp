/*
 * Reads the frames of a sample stored inside an instrument file. Open checks the header at a byte
 * position, bounds its frame count by the bytes the file holds after it, and keeps the header, its
 * position and the file. A stream reader copies that state and starts at frame 0 with its own read
 * position while sharing the same file. Every read seeks to its own frame's bytes first, delivers
 * frames only in the stored type, and passes float frames through makeSamplesPlayable.
 */
#include "MEmbeddedSoundFile.h"

#include "MSampleValues.h"
#include "platform/Files.h"

#include <algorithm>
#include <new>

namespace
{
std::uint64_t bytesPerFrame(const MEmbeddedSampleHeader& header) noexcept
{
    // sampleType holds the bytes of one sample, so a stereo float frame is 2 x 4 = 8 bytes.
    return static_cast<std::uint64_t>(header.channels) * static_cast<std::uint64_t>(header.sampleType);
}
} // namespace

std::uint64_t MEmbeddedSoundFile::frameBytePosition(std::uint64_t headerPosition,
                                                    const MEmbeddedSampleHeader& header,
                                                    std::uint64_t frame) noexcept
{
    // Example: a header at byte 1000 and frame 10 of a stereo 16-bit sample give 1000 + 24 + 10 x
    // 4 = 1064.
    return headerPosition + sizeof(MEmbeddedSampleHeader) + frame * bytesPerFrame(header);
}

std::uint64_t MEmbeddedSoundFile::frameBytes() const noexcept
{
    return bytesPerFrame(header);
}

// Load thread.
bool MEmbeddedSoundFile::open(const std::string&, std::FILE* instrumentFile, std::uint64_t bytePosition)
{
    // Cleared first so that isOpen reports false after any failed open.
    opened = false;
    if (instrumentFile == nullptr || !platform::seekFile(instrumentFile, bytePosition))
        return false;
    MEmbeddedSampleHeader read{};
    if (std::fread(&read, sizeof(read), 1, instrumentFile) != 1)
        return false;
    const bool knownType = read.sampleType == MEmbeddedSampleHeader::kInt16Samples ||
                           read.sampleType == MEmbeddedSampleHeader::kFloatSamples;
    if (!knownType || (read.channels != 1 && read.channels != 2) || read.sampleRate <= 0 ||
        read.frameCount <= 0)
        return false;

    // A damaged count cannot reach past the end of the instrument file.
    const std::int64_t size = platform::fileSize(instrumentFile);
    const std::uint64_t dataStart = bytePosition + sizeof(MEmbeddedSampleHeader);
    // A file that ends at or before the first data byte holds no frames.
    if (size < 0 || static_cast<std::uint64_t>(size) <= dataStart)
        return false;
    file = instrumentFile;
    headerPosition = bytePosition;
    header = read;
    // Integer division drops a trailing partial frame; 1000 stored frames with 402 bytes left of
    // 4-byte frames give 100.
    frames = std::min(static_cast<std::uint64_t>(read.frameCount),
                      (static_cast<std::uint64_t>(size) - dataStart) / frameBytes());
    nextFrame = 0;
    opened = frames > 0;
    return opened;
}

// Engine thread.
std::unique_ptr<MSoundFile> MEmbeddedSoundFile::openStreamReader() const
{
    if (!opened)
        return nullptr;
    // nothrow, so a failed allocation returns null instead of throwing.
    std::unique_ptr<MEmbeddedSoundFile> reader(new (std::nothrow) MEmbeddedSoundFile());
    if (reader == nullptr)
        return nullptr;
    reader->file = file;
    reader->headerPosition = headerPosition;
    reader->opened = true;
    reader->header = header;
    reader->frames = frames;
    return reader;
}

void MEmbeddedSoundFile::seekFrame(std::uint64_t frame)
{
    // Clamping keeps frames - nextFrame from wrapping below zero in readStored.
    if (opened)
        nextFrame = std::min(frame, frames);
}

std::uint64_t MEmbeddedSoundFile::readStored(void* destination, std::uint64_t frameCount,
                                             std::int32_t wantedType)
{
    if (!opened || header.sampleType != wantedType || destination == nullptr)
        return 0;
    const std::uint64_t wanted = std::min(frameCount, frames - nextFrame);
    // The seek is needed because other readers share the file and move its position.
    if (wanted == 0 || !platform::seekFile(file, frameBytePosition(headerPosition, header, nextFrame)))
        return 0;
    const std::uint64_t got = std::fread(destination, frameBytes(), wanted, file);
    nextFrame += got;
    // Stored floats are bits from the file, which voices must be able to play. A short read may
    // leave part of a frame behind the last whole one, so the whole range asked for is mended.
    if (wantedType == MEmbeddedSampleHeader::kFloatSamples)
        makeSamplesPlayable(static_cast<float*>(destination),
                            static_cast<std::size_t>(wanted * static_cast<std::uint64_t>(header.channels)));
    return got;
}

std::uint64_t MEmbeddedSoundFile::readFrames16(std::int16_t* destination, std::uint64_t frameCount)
{
    return readStored(destination, frameCount, MEmbeddedSampleHeader::kInt16Samples);
}

std::uint64_t MEmbeddedSoundFile::readFramesFloat(float* destination, std::uint64_t frameCount)
{
    return readStored(destination, frameCount, MEmbeddedSampleHeader::kFloatSamples);
}
