#pragma once

#include "MSoundFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A RIFF/WAVE file of integer PCM: 8-bit unsigned or 16-, 24- or 32-bit signed samples,
// mono or stereo. Open parses the chunk list and keeps the file open for reading. Opened
// again after a close, it keeps what the parse learned unless the file's size changed (the
// file was replaced), and a stream reader copies it without opening the file twice.
class MWaveFile : public MSoundFile
{
public:
    // Before a file is parsed.
    static constexpr std::int32_t kDefaultSampleRate = 44100;
    static constexpr std::int32_t kDefaultChannels = 2;

    MWaveFile() = default;
    ~MWaveFile() override = default;

    // Load thread. Refused (false, file closed) unless the file holds "RIFF"/"WAVE", a "fmt "
    // of 1 or 2 channels of integer PCM whose block align is channels x bytes per sample, and
    // after it a "data" chunk with at least one frame. Data beyond the end of the file do not
    // count; a chunk that runs past the end ends the walk.
    bool open(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition) override;
    bool reopen() override;
    void close() override;
    std::unique_ptr<MSoundFile> openStreamReader() const override;
    std::uint64_t readFrames16(std::int16_t* destination, std::uint64_t frameCount) override;
    std::uint64_t readFramesFloat(float* destination, std::uint64_t frameCount) override;
    void seekFrame(std::uint64_t frame) override;
    bool isOpen() const noexcept override { return file != nullptr; }
    std::int32_t getSampleRate() const noexcept override { return format.sampleRate; }
    std::int32_t getNumChannels() const noexcept override { return format.channels; }
    std::uint64_t getNumFrames() const noexcept override { return format.frames; }
    std::uint64_t getDataSize() const noexcept override { return format.frames * format.frameSize; }
    std::int32_t getBytesPerSample() const noexcept override { return format.bytesPerSample; }
    std::string getPath() const override { return path; }
    bool hasSamplerInfo() const noexcept override { return format.samplerInfo; }
    bool hasLoop() const noexcept override { return format.loop; }
    std::int64_t getLoopStart() const noexcept override { return format.loopStart; }
    std::int64_t getLoopEnd() const noexcept override { return format.loopEnd; }
    std::int8_t getRootNote() const noexcept override { return format.rootNote; }

private:
    struct FileCloser
    {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    bool parse();
    std::uint64_t afterOddChunk(std::uint64_t unpadded);
    bool readFormat(std::uint64_t chunkSize);
    void readSampler(std::uint64_t chunkSize);
    bool readBytes(void* destination, std::size_t count) noexcept;
    template <typename Sample> std::uint64_t readConverted(Sample* destination, std::uint64_t frameCount);

    // What a parse learns of the file.
    struct Format
    {
        std::uint64_t dataStart = 0;
        std::int32_t sampleRate = kDefaultSampleRate;
        std::int32_t channels = kDefaultChannels;
        bool samplerInfo = false;
        bool loop = false;
        std::int32_t bytesPerSample = 0;
        std::int64_t loopStart = 0;
        std::int64_t loopEnd = 0;
        std::uint64_t frameSize = 0;
        std::uint64_t riffSize = 0;
        std::uint64_t frames = 0;
        std::int8_t rootNote = 0;
        std::int64_t fileBytes = -1; // the file's size when it was parsed; -1 before a parse
    };

    bool openParsed();

    std::unique_ptr<std::FILE, FileCloser> file;
    Format format;
    std::string path;
    std::uint64_t nextFrame = 0;
};
