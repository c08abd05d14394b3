#pragma once

#include <atomic>
#include <cstdint>

class MZone;

// One voice playing one zone from memory. The voice pool owns it; the render loop asks it
// for one stereo frame per output sample.
class MVoice
{
public:
    MVoice();
    virtual ~MVoice();
    MVoice(const MVoice&) = delete;
    MVoice& operator=(const MVoice&) = delete;

    // Audio thread (dispatch).
    virtual bool start(MZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag);
    // Audio thread: false when the voice is silent (outputs untouched).
    virtual bool renderFrame(float& left, float& right);
    virtual MZone* getZone() const noexcept { return zone; }
    virtual bool isActive() const noexcept { return active.load(std::memory_order_relaxed); }
    virtual bool isReleased() const noexcept { return released.load(std::memory_order_relaxed); }
    // Any thread: the flags are read by the next rendered frame.
    virtual void noteOff() noexcept;
    virtual void fastRelease() noexcept;
    virtual void stop();
    virtual void steal();
    virtual void clearPending() noexcept;
    virtual std::uint8_t getNote() const noexcept { return note; }
    virtual std::uint8_t getChannel() const noexcept { return channel; }
    virtual double getStartTime() const noexcept { return startTime; }
    virtual void setStartTime(double milliseconds) noexcept { startTime = milliseconds; }
    virtual bool isSustained() const noexcept { return sustained; }
    virtual void setSustained(bool isHeld) noexcept { sustained = isHeld; }
    virtual bool isPendingFor(std::uint8_t pendingForNote, std::uint8_t channelTag) const noexcept;
    virtual void updateEnvelope();
    virtual void interpolate(double position, float& left, float& right);
    virtual void getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer);

    void updatePitch();
    // Stops at once and drops a pending start instead of beginning it.
    void silence();

protected:
    MZone* zone = nullptr;
    bool mono = false;
    bool streaming = false;
    bool sixteenBit = true;
    std::int32_t bufferFrames = 0;
    std::int32_t interpolation = 0;
    std::atomic<bool> active{false};
    std::atomic<bool> released{false};
    bool attackPhase = false;
    bool sustained = false;
    double startTime = 0.0;
    bool pending = false;
    std::atomic<bool> fastReleased{false};
    MZone* pendingZone = nullptr;
    std::uint8_t pendingNote = 0;
    std::uint8_t pendingVelocity = 0;
    std::uint8_t pendingChannel = 0;
    double increment = 1.0;
    double baseIncrement = 1.0;
    double position = 0.0;
    std::uint8_t note = 0;
    std::uint8_t firstNote = 0;
    std::uint8_t channel = 0;
    double gainLeft = 0.0;
    double gainRight = 0.0;
    float envelopeLevel = 0.0f;
    float velocityGain = 1.0f;
    float glideRatio = 1.0f;
    float glideTarget = 1.0f;
    float glideStep = 0.0f;
    float glideTime = 0.0f;
    float previousFrameLeft = 0.0f;
    float previousFrameRight = 0.0f;
};
