/*
 * Wraps an owned MSoundFile and hands each of its virtual calls, unchanged, to that source. A test
 * subclass overrides only the calls it alters and can call this class's version to keep the rest.
 * The wrapper keeps no state of its own besides the source.
 */
#pragma once

#include "engine/MSoundFile.h"

#include <memory>
#include <string>
#include <utility>

namespace testsupport
{

// A sample source that hands every call to the source it wraps, for tests to override what they
// change: how reads pass, or what they deliver.
class ForwardingSound : public MSoundFile
{
public:
    // Takes ownership of the source; every call dereferences it, so it must not be null.
    explicit ForwardingSound(std::unique_ptr<MSoundFile> source) : inner(std::move(source)) {}

    bool open(const std::string& path, std::FILE* file, std::uint64_t position) override
    {
        return inner->open(path, file, position);
    }
    bool reopen() override { return inner->reopen(); }
    void close() override { inner->close(); }
    // The reader comes straight from the wrapped source, so reads through it skip any override
    // made on this wrapper.
    std::unique_ptr<MSoundFile> openStreamReader() const override { return inner->openStreamReader(); }
    std::uint64_t readFrames16(std::int16_t* destination, std::uint64_t frames) override
    {
        return inner->readFrames16(destination, frames);
    }
    std::uint64_t readFramesFloat(float* destination, std::uint64_t frames) override
    {
        return inner->readFramesFloat(destination, frames);
    }
    void seekFrame(std::uint64_t frame) override { inner->seekFrame(frame); }
    bool isOpen() const noexcept override { return inner->isOpen(); }
    std::int32_t getSampleRate() const noexcept override { return inner->getSampleRate(); }
    std::int32_t getNumChannels() const noexcept override { return inner->getNumChannels(); }
    std::uint64_t getNumFrames() const noexcept override { return inner->getNumFrames(); }
    std::uint64_t getDataSize() const noexcept override { return inner->getDataSize(); }
    std::int32_t getBytesPerSample() const noexcept override { return inner->getBytesPerSample(); }
    std::string getPath() const override { return inner->getPath(); }
    bool hasSamplerInfo() const noexcept override { return inner->hasSamplerInfo(); }
    bool hasLoop() const noexcept override { return inner->hasLoop(); }
    std::int64_t getLoopStart() const noexcept override { return inner->getLoopStart(); }
    std::int64_t getLoopEnd() const noexcept override { return inner->getLoopEnd(); }
    std::int8_t getRootNote() const noexcept override { return inner->getRootNote(); }

private:
    // The wrapped source, destroyed with the wrapper.
    std::unique_ptr<MSoundFile> inner;
};

} // namespace testsupport
