#pragma once

#include "ImprovConv.h"
#include "MOnePoleLowPass.h"
#include "MSmoothedValue.h"

#include <array>
#include <vector>

// The amp stage of one channel: either an eight-times oversampled drive through an op-amp tone
// stage and a stored soft-clipping curve, or the cabinet impulse.
class MDistortion
{
public:
    static constexpr int kOversampling = 8;
    static constexpr float kDriveInputGain = 1.5f;
    // Reciprocal of the curve's end value, so that the curve's full swing reads as 1.
    static constexpr float kWetGain = 6.2215986f;
    static constexpr float kWetLevel = 0.38f;
    // Tone-stage outputs beyond this are held before the curve is read.
    static constexpr float kCurveLimit = 4.5f;
    static constexpr float kCabinetInputGain = 0.02f;
    static constexpr float kCabinetOutputGain = 2.7f;
    static constexpr std::size_t kCabinetHeadBlock = 128;
    static constexpr std::size_t kCabinetTailBlock = 4096;

    MDistortion();
    MDistortion(const MDistortion&) = delete;
    MDistortion& operator=(const MDistortion&) = delete;

    // Audio thread: the amp, in place.
    void process(float& x) noexcept;
    // Audio thread: the cabinet, in place, without latency.
    void processCabinet(float& x) noexcept;
    // Steps the tone ramp toward tone (held within 0..1) and redesigns the tone stage while it
    // moves. A tone or rate that is not finite (or a rate not above 0) is ignored.
    void setTone(float tone, double sampleRate) noexcept;
    // A value that is not finite is ignored; the wet share is held within 0..1.
    void setDrive(float drive) noexcept;
    void setMix(float wet) noexcept;
    // Host's prepare: designs the tone stage and the anti-alias filter for the rate and clears
    // the tone stage's memory.
    void prepare(double sampleRate) noexcept;
    // Audio thread: forgets what the amp and the cabinet were given so far; the settings stay.
    void clearMemory() noexcept;
    // Copies the stored cabinet impulse and loads it into the convolver. Allocates.
    void loadCabinetImpulse();

    // The curve at a tone-stage output y (held within +-4.5), interpolated between entries.
    static float readCurve(float y) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float getLastDesignedTone() const noexcept { return lastDesignedTone; }
    const std::array<float, kOversampling>& getSubSamples() const noexcept { return subSamples; }

private:
    void designToneStage(float tone, double rate) noexcept;
    float toneStage(float u) noexcept;

    float previousInput = 0.0f;
    float den0 = 1.0f, den1 = 0.0f, den2 = 0.0f;
    float num0 = 1.0f, num1 = 0.0f, num2 = 0.0f;
    float u1 = 0.0f, u2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    MOnePoleLowPass antiAlias;
    std::array<float, kOversampling> subSamples{};
    float lastDesignedTone = 0.99f;
    MSmoothedValue tone{0.0f, 0.99f};
    MSmoothedValue drive{0.0f, 1.0f};
    MSmoothedValue mix{0.0f, 1.0f};
    float sampleRate = 44100.0f;
    fftconvolver::ImprovConv cabinet;
    std::vector<float> cabinetImpulse;
};
