#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A sample source: interleaved frames of one or two channels, delivered as 16-bit integers
// or as floats. Sources are used by one thread at a time: created, opened and read whole or
// preloaded on the load thread, read for stream refills on the engine thread.
class MSoundFile
{
public:
    // Bytes of conversion buffer one read works through, whatever the request's length.
    static constexpr std::size_t kConversionBufferBytes = 264600;

    MSoundFile() = default;
    virtual ~MSoundFile() = default;
    MSoundFile(const MSoundFile&) = delete;
    MSoundFile& operator=(const MSoundFile&) = delete;

    // A WAV file is opened by path; an embedded sample is read from the open instrument file
    // at bytePosition.
    virtual bool open(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition) = 0;
    // Opens again after a close when the source can; true when the source is open afterwards.
    virtual bool reopen() = 0;
    virtual void close() = 0;
    // Engine thread: a source of its own over the same frames, open and ready to seek, which
    // keeps what this one learned when it opened (a WAV file is not parsed again); nullptr when
    // the frames cannot be reached. A streaming voice keeps one open while it plays the zone.
    virtual std::unique_ptr<MSoundFile> openStreamReader() const = 0;
    // Writes the embedded sample header and every frame as sampleType (2: int16, 4: float).
    // Frames the source fails to deliver are written as zeros, so that the data always match
    // the header. False when the source cannot be read or the type is unknown.
    bool writeToBundle(std::FILE* output, std::int32_t sampleType);
    // Reads up to frameCount frames from the current position; returns the frames delivered.
    // A read never goes past the sample's last frame. Float frames are finite numbers within
    // +-kLargestSampleValue (MSampleValues.h): integer samples convert into +-1, and stored floats
    // are mended as they are read.
    virtual std::uint64_t readFrames16(std::int16_t* destination, std::uint64_t frameCount) = 0;
    virtual std::uint64_t readFramesFloat(float* destination, std::uint64_t frameCount) = 0;
    // Positions the next read; a frame past the end leaves nothing to read.
    virtual void seekFrame(std::uint64_t frame) = 0;
    virtual bool isOpen() const noexcept = 0;
    virtual std::int32_t getSampleRate() const noexcept = 0;
    virtual std::int32_t getNumChannels() const noexcept = 0;
    virtual std::uint64_t getNumFrames() const noexcept = 0;
    virtual std::uint64_t getDataSize() const noexcept = 0;
    virtual std::int32_t getBytesPerSample() const noexcept = 0;
    virtual std::string getPath() const = 0;
    // The text after the last '/' or '\' of the path; a path without either leaves the
    // stored name as it was.
    const std::string& getFileName();
    virtual bool hasSamplerInfo() const noexcept = 0;
    virtual bool hasLoop() const noexcept = 0;
    virtual std::int64_t getLoopStart() const noexcept = 0;
    virtual std::int64_t getLoopEnd() const noexcept = 0;
    virtual std::int8_t getRootNote() const noexcept = 0;

protected:
    std::string fileName;

private:
    template <typename Sample>
    bool writeAllFrames(std::FILE* output, std::uint64_t (MSoundFile::*read)(Sample*, std::uint64_t));
};
