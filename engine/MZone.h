#pragma once

#include "MZoneSettings.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class MGroup;
class MInstrument;
class MSoundFile;

// Destination of a run of frames: int16 elements when the zone keeps 16-bit buffers,
// float elements otherwise. Exactly one of the two pointers is set.
struct MStreamBuffer
{
    std::int16_t* shorts = nullptr;
    float* floats = nullptr;
};

// One sample mapped to a key and velocity range of a group, with the coefficients that
// voices use and the sample in memory (whole, or its first stretch when streaming).
class MZone
{
public:
    static constexpr float kShortSampleScale = 1.0f / 32768.0f; // 2^-15

    // Load thread. An open instrument file means an embedded sample at bytePosition;
    // otherwise samplePath names a WAV file. The owner is never null.
    MZone(MInstrument* owner, const std::string& samplePath, std::FILE* instrumentFile,
          std::uint64_t bytePosition);
    // Load thread, while suspended: every voice of the owner is silenced first, so that none
    // is left on this zone.
    ~MZone();
    MZone(const MZone&) = delete;
    MZone& operator=(const MZone&) = delete;

    // Load thread: opens the sample, takes the record's defaults from it and loads it (whole,
    // or the stream preload). False leaves the zone not loaded.
    bool openSound(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition);
    // Load thread: the same with a source of the caller's (tests read through sources of their own).
    bool openSound(std::unique_ptr<MSoundFile> source, const std::string& path, std::FILE* instrumentFile,
                   std::uint64_t bytePosition);
    // Recomputes the envelope rates, sustain, volume and pan gains. Any thread that changes
    // settings, the audio thread included (controllers).
    void update() noexcept;
    // Load thread: keeps start, end and loop points inside the sample with
    // start <= loopStart < loopEnd <= end; a loop that is empty there means no loop. When
    // streaming, preloads again from the start point.
    void clampPoints();
    // Load thread: false when the sound cannot be read or the buffer cannot be allocated;
    // the buffer held before stays then. A preload of the same start and loop is kept as it is.
    bool preloadStream();
    bool loadToMemory();
    // Audio thread: one frame from memory; the index is clamped to the last frame held.
    void getFrame(std::uint64_t frame, float& left, float& right) const noexcept;
    // Audio thread: the memory itself, for voices that read it directly: framesHeld() frames
    // of one (mono) or two interleaved channels in exactly one of the two arrays, or in none
    // when nothing is held. 16-bit samples are scaled by kShortSampleScale.
    const std::int16_t* shortFrames() const noexcept { return memory.shortBuffer.get(); }
    const float* floatFrames() const noexcept { return memory.floatBuffer.get(); }
    std::uint64_t framesHeld() const noexcept { return memory.frames; }
    // Engine or load thread: frames from the sound into a stream buffer of bufferFrames frames
    // at a frame offset; never past the buffer's end. Returns the frames read.
    std::uint64_t readFrames(const MStreamBuffer& buffer, std::uint64_t frameCount,
                             std::uint64_t frameOffset);
    // Load thread: fills bufferFrames frames from samplePosition, wrapping at the loop, with the
    // zone's own sound opened for the fill; returns the next sample position. A sound that
    // cannot be reopened reads nothing.
    std::uint64_t fillStreamBuffer(std::uint64_t samplePosition, const MStreamBuffer& buffer);
    // Engine thread: the same from an open reader of this zone's sound (openStreamReader), which
    // stays open.
    std::uint64_t fillStreamBuffer(MSoundFile& reader, std::uint64_t samplePosition,
                                   const MStreamBuffer& buffer);
    // Engine thread: a reader of the zone's frames of its own; nullptr when they cannot be read.
    std::unique_ptr<MSoundFile> openStreamReader() const;
    // Tells zones apart for as long as the process runs, also one made where a deleted one was.
    std::uint64_t getSerial() const noexcept { return serial; }

    // Frames of one stream buffer: each half of a streaming voice that plays this zone, and at
    // most the preload.
    std::uint64_t streamFrames() const noexcept;
    // Frames the stream preload holds: a whole stream buffer, or less when the stream from the
    // start point ends sooner without wrapping at the loop: then the rest of the sample and the
    // silent frames after it that interpolation reads. A looped sample of no more frames than a
    // stream buffer is held whole instead (wholeSampleHeld).
    std::uint64_t preloadFrames() const noexcept;
    // Any thread: the streaming zone holds its whole sample, from frame 0, in place of a preload:
    // a looped sample no longer than a stream buffer, which a stream would repeat to fill the
    // buffer. Voices play it from memory, as they play a zone of an instrument that does not
    // stream.
    bool wholeSampleHeld() const noexcept { return memory.exists() && memory.preloadedFrom == wholeSample(); }
    // The sound's sample rate as it was opened. Any thread: a stream refill on the engine
    // thread reopens the sound, so the audio thread never asks the sound itself.
    std::int32_t getSampleRate() const noexcept { return sampleRate; }

    MSoundFile* getSoundFile() const noexcept { return sound.get(); }
    bool isLoaded() const noexcept { return loaded; }
    bool isMono() const noexcept { return mono; }
    MInstrument* getOwner() const noexcept { return owner; }
    MGroup* getGroup() const noexcept { return group; }
    void setGroup(MGroup* newGroup) noexcept { group = newGroup; }

    MZoneSettings settings;
    float attackRate = 1.0f;
    float decayRate = 0.0f;
    float releaseRate = 0.0f;
    float sustainGain = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float volumeGain = 1.0f;

private:
    std::uint64_t channelCount() const noexcept { return mono ? 1 : 2; }
    void takeSoundDefaults();
    void clampRecordPoints() noexcept;
    std::uint64_t readFrom(MSoundFile& source, const MStreamBuffer& buffer, std::uint64_t frameCount,
                           std::uint64_t frameOffset) const;
    std::uint64_t fillAcrossLoop(MSoundFile& source, std::uint64_t samplePosition,
                                 const MStreamBuffer& buffer);
    void repeatLoop(const MStreamBuffer& buffer, std::uint64_t firstFrame,
                    std::uint64_t loopFrames) const noexcept;

    // The points a stream preload is read from. The loop counts only when the fill wraps at it.
    // A whole sample held in its place has an origin of its own.
    struct PreloadOrigin
    {
        std::uint64_t start = 0;
        std::uint64_t loopStart = 0;
        std::uint64_t loopEnd = 0;
        bool whole = false;
        bool operator==(const PreloadOrigin& other) const noexcept
        {
            return start == other.start && loopStart == other.loopStart && loopEnd == other.loopEnd &&
                   whole == other.whole;
        }
    };
    static PreloadOrigin wholeSample() noexcept { return {0, 0, 0, true}; }
    bool wrapsAtLoop(std::uint64_t samplePosition) const noexcept;
    bool holdsWholeSample() const noexcept;
    PreloadOrigin preloadOrigin() const noexcept;

    // The sample in memory: one array of the buffer type, channels x frames elements.
    struct SampleMemory
    {
        std::unique_ptr<float[]> floatBuffer;
        std::unique_ptr<std::int16_t[]> shortBuffer;
        std::uint64_t frames = 0;
        std::optional<PreloadOrigin> preloadedFrom; // set when the frames are a stream preload
        MStreamBuffer view() const noexcept { return {shortBuffer.get(), floatBuffer.get()}; }
        bool exists() const noexcept { return floatBuffer != nullptr || shortBuffer != nullptr; }
    };
    // Zero-filled; nothing exists when the allocation fails.
    SampleMemory allocateMemory(std::uint64_t frames) const;

    const std::uint64_t serial;
    MInstrument* owner;
    MGroup* group = nullptr;
    bool loaded = false;
    std::unique_ptr<MSoundFile> sound;
    bool mono = false;
    std::int32_t sampleRate = 0;
    bool streaming;
    bool sixteenBit;
    std::int32_t bufferFrames;
    SampleMemory memory;
};
