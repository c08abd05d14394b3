#pragma once

#include "MSoundFile.h"

#include <cstdint>
#include <type_traits>

// The 24-byte little-endian header in front of a sample stored inside an instrument file,
// directly followed by channels x frameCount frames of the header's sample type.
struct MEmbeddedSampleHeader
{
    static constexpr std::int32_t kInt16Samples = 2;
    static constexpr std::int32_t kFloatSamples = 4;

    std::int32_t sampleType; // 0: kInt16Samples or kFloatSamples (the bytes of one sample)
    std::int32_t sampleRate; // 4: frames per second
    std::int32_t channels;   // 8: 1 or 2
    std::int32_t reserved;   // 12: written as zero, ignored when read
    std::int64_t frameCount; // 16
};

static_assert(sizeof(MEmbeddedSampleHeader) == 24, "the embedded sample header is 24 bytes");
static_assert(std::is_trivially_copyable<MEmbeddedSampleHeader>::value, "the header is read raw");

// A sample inside the open instrument file. Every embedded sample of an instrument shares
// that file, so each read seeks to its own position first. Frames are delivered only in the
// stored type: a 16-bit read of a float sample (or the reverse) delivers none.
class MEmbeddedSoundFile : public MSoundFile
{
public:
    // Byte position of a frame: header position + header + frame x frame bytes, in 64 bits.
    static std::uint64_t frameBytePosition(std::uint64_t headerPosition, const MEmbeddedSampleHeader& header,
                                           std::uint64_t frame) noexcept;

    // The path is ignored; the file is not owned and stays open.
    bool open(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition) override;
    bool reopen() override { return opened; }
    void close() override {}
    // Shares the instrument file, which the instrument keeps open while its zones exist.
    std::unique_ptr<MSoundFile> openStreamReader() const override;
    std::uint64_t readFrames16(std::int16_t* destination, std::uint64_t frameCount) override;
    std::uint64_t readFramesFloat(float* destination, std::uint64_t frameCount) override;
    void seekFrame(std::uint64_t frame) override;
    bool isOpen() const noexcept override { return opened; }
    std::int32_t getSampleRate() const noexcept override { return header.sampleRate; }
    std::int32_t getNumChannels() const noexcept override { return header.channels; }
    // Bounded by the bytes the instrument file holds after the header.
    std::uint64_t getNumFrames() const noexcept override { return frames; }
    std::uint64_t getDataSize() const noexcept override { return frames * frameBytes(); }
    std::int32_t getBytesPerSample() const noexcept override { return header.sampleType; }
    std::string getPath() const override { return fileName; }
    bool hasSamplerInfo() const noexcept override { return false; }
    bool hasLoop() const noexcept override { return false; }
    std::int64_t getLoopStart() const noexcept override { return 0; }
    std::int64_t getLoopEnd() const noexcept override { return 0; }
    std::int8_t getRootNote() const noexcept override { return 0; }

private:
    std::uint64_t frameBytes() const noexcept;
    std::uint64_t readStored(void* destination, std::uint64_t frameCount, std::int32_t wantedType);

    std::FILE* file = nullptr; // the instrument's, not owned
    std::uint64_t headerPosition = 0;
    bool opened = false;
    MEmbeddedSampleHeader header{};
    std::uint64_t frames = 0;
    std::uint64_t nextFrame = 0;
};
