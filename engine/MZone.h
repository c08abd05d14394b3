#pragma once

#include "MZoneSettings.h"

#include <cstdint>
#include <cstdio>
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
    // Load thread. An open instrument file means an embedded sample at bytePosition;
    // otherwise samplePath names a WAV file.
    MZone(MInstrument* owner, const std::string& samplePath, std::FILE* instrumentFile, std::uint64_t bytePosition);
    // Load thread, while suspended: voices still on this zone are stopped first.
    ~MZone();
    MZone(const MZone&) = delete;
    MZone& operator=(const MZone&) = delete;

    bool openSound(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition);
    // Recomputes the envelope rates, sustain, volume and pan gains (any thread that changes settings).
    void update();
    void clampPoints();
    void preloadStream();
    void loadToMemory();
    // Audio thread: one frame from memory; the index is clamped to the last frame held.
    void getFrame(std::uint64_t frame, float& left, float& right) const noexcept;
    // Engine or load thread: frames from the sound into a stream buffer at a frame offset.
    std::uint64_t readFrames(const MStreamBuffer& buffer, std::uint64_t frameCount, std::uint64_t frameOffset);
    // Engine or load thread: fills bufferFrames frames from samplePosition, wrapping at the
    // loop; returns the next sample position.
    std::uint64_t fillStreamBuffer(std::uint64_t samplePosition, const MStreamBuffer& buffer);

    MSoundFile* getSoundFile() const noexcept { return sound; }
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
    MInstrument* owner;
    MGroup* group = nullptr;
    bool loaded = false;
    MSoundFile* sound = nullptr; // owned
    bool mono = false;
    bool streaming;
    bool sixteenBit;
    std::int32_t bufferFrames;
    float* floatBuffer = nullptr;        // owned
    std::int16_t* shortBuffer = nullptr; // owned
};
