/*
 * Copies a sample source into an instrument bundle. writeToBundle opens the source when it is not
 * open yet and writes an MEmbeddedSampleHeader from the parsed rate, channel count and frame
 * count. It then hands readFrames16 or readFramesFloat to writeAllFrames, which reads from frame 0
 * and writes through one conversion buffer. getFileName keeps the text after the last path
 * separator.
 */
#include "MSoundFile.h"

#include "MEmbeddedSoundFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// Load thread (or a tool): the source is read from frame 0 and written in pieces of one
// conversion buffer.
template <typename Sample>
bool MSoundFile::writeAllFrames(std::FILE* output, std::uint64_t (MSoundFile::*read)(Sample*, std::uint64_t))
{
    const auto channels = static_cast<std::uint64_t>(getNumChannels());
    const std::uint64_t frameBytes = channels * sizeof(Sample);
    // Whole frames that fit in one conversion buffer: stereo int16 frames take 4 bytes, so 264600
    // / 4 = 66150 frames a piece; stereo floats take 8, giving 33075.
    const std::uint64_t piece = kConversionBufferBytes / frameBytes;
    std::unique_ptr<Sample[]> buffer(new (std::nothrow) Sample[piece * channels]);
    if (buffer == nullptr)
        return false;

    seekFrame(0);
    bool complete = true;
    for (std::uint64_t left = getNumFrames(); left > 0;)
    {
        const std::uint64_t wanted = std::min(left, piece);
        const std::uint64_t got = (this->*read)(buffer.get(), wanted);
        // Once a read falls short, complete stays false, but the loop goes on so the frame count
        // written still equals the header's.
        complete = complete && got == wanted;
        // Zeros the frames the read did not deliver; when got equals wanted the range is empty.
        std::fill(buffer.get() + got * channels, buffer.get() + wanted * channels, Sample{});
        if (std::fwrite(buffer.get(), frameBytes, wanted, output) != wanted)
            return false;
        left -= wanted;
    }
    return complete;
}

bool MSoundFile::writeToBundle(std::FILE* output, std::int32_t sampleType)
{
    if (output == nullptr)
        return false;
    // Opened before the header is written, so that the header describes what was parsed.
    const bool openedHere = !isOpen();
    // Opened by path with no instrument file; only a source opened here is closed again, so a
    // caller's open source stays open.
    if (openedHere && !open(getPath(), nullptr, 0))
        return false;

    MEmbeddedSampleHeader header{};
    header.sampleType = sampleType;
    header.sampleRate = getSampleRate();
    header.channels = getNumChannels();
    header.frameCount = static_cast<std::int64_t>(getNumFrames());
    bool written = std::fwrite(&header, sizeof(header), 1, output) == 1;
    // An unknown type still leaves the header written, but the call reports false.
    if (sampleType == MEmbeddedSampleHeader::kInt16Samples)
        written = written && writeAllFrames(output, &MSoundFile::readFrames16);
    else if (sampleType == MEmbeddedSampleHeader::kFloatSamples)
        written = written && writeAllFrames(output, &MSoundFile::readFramesFloat);
    else
        written = false;

    if (openedHere)
        close();
    return written;
}

const std::string& MSoundFile::getFileName()
{
    const std::string path = getPath();
    const auto separator = path.find_last_of("/\\");
    if (separator != std::string::npos)
        fileName = path.substr(separator + 1);
    return fileName;
}
