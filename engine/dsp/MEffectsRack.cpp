/*
 * Runs each stereo frame through the amp (or the cabinet), the delay, the chorus and the reverb in
 * that order, each behind its own switch. setParameters takes the switches from the instrument
 * settings and keeps those settings in lastSettings, so that setSampleRate and setTempo can apply
 * them again later. Settings reach a stage only while its switch is on, so a stage that is
 * switched on later gets the settings of that call. The reverb is a juce::Reverb held through a
 * pointer to a private struct.
 */
#include "MEffectsRack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kSecondsPerMinute = 60.0;
// The number of divisions, 10: sync values 1..10 pick a division, and any other value uses the
// free time.
constexpr int kDivisionCount = static_cast<int>(sizeof(kDelayDivisions) / sizeof(kDelayDivisions[0]));

// Audio thread. A reverb setting held within 0..1; one that is not finite keeps the previous value.
float unitOr(float value, float previous) noexcept
{
    // Example: 1.4 gives 1.0, -0.2 gives 0.0, and NaN gives previous.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : previous;
}

// Audio thread.
float finiteOrSilence(float x) noexcept
{
    // Keeps NaN and infinity out of the memory of every stage that follows.
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

// Wraps juce::Reverb so the header does not need to include JUCE.
struct MEffectsRack::Reverb
{
    juce::Reverb stage;
};

MEffectsRack::MEffectsRack() : reverb(std::make_unique<Reverb>()) {}
MEffectsRack::~MEffectsRack() = default;

// Audio thread.
void MEffectsRack::process(float& left, float& right) noexcept
{
    // With every stage off, the frame is left as it came, even if it is not finite.
    if (!(ampOn || delayOn || chorusOn || reverbOn))
        return;
    left = finiteOrSilence(left);
    right = finiteOrSilence(right);
    if (ampOn)
    {
        // The cabinet replaces the amp rather than following it. Each channel has its own
        // MDistortion, so the memories of the two channels stay apart.
        if (cabinet)
        {
            amp[0].processCabinet(left);
            amp[1].processCabinet(right);
        }
        else
        {
            amp[0].process(left);
            amp[1].process(right);
        }
    }
    if (delayOn)
    {
        delay.process(left, right);
        // The frame takes the delay's two outputs after the delay has processed it.
        left = delay.outputLeft();
        right = delay.outputRight();
    }
    if (chorusOn)
        chorus.process(left, right);
    if (reverbOn)
        reverb->stage.processStereo(&left, &right, 1);
}

// Audio thread.
void MEffectsRack::process(float* left, float* right, int frames) noexcept
{
    // The same check skips the whole loop when every stage is off.
    if (!(ampOn || delayOn || chorusOn || reverbOn))
        return;
    for (int k = 0; k < frames; ++k)
        process(left[k], right[k]);
}

// Audio thread at a block boundary.
void MEffectsRack::setParameters(const MInstrumentSettings& s) noexcept
{
    // Stored before anything is applied, so setSampleRate and setTempo can replay exactly these
    // settings.
    lastSettings = s;
    ampOn = s.distortionOn != 0;
    delayOn = s.delayOn != 0;
    chorusOn = s.chorusOn != 0;
    reverbOn = s.reverbOn != 0;
    if (ampOn)
        applyAmp(s);
    if (delayOn)
        applyDelay(s);
    if (chorusOn)
        applyChorus(s);
    if (reverbOn)
        applyReverb(s);
}

// Audio thread.
void MEffectsRack::applyAmp(const MInstrumentSettings& s) noexcept
{
    for (MDistortion& stage : amp)
    {
        stage.setTone(s.distortionTone, sampleRate);
        stage.setDrive(s.distortionDrive);
        stage.setMix(s.distortionMix);
    }
    // The cabinet choice is only updated while the amp is on; otherwise the previous choice stays.
    cabinet = s.cabinetOn != 0;
}

// Audio thread.
void MEffectsRack::applyDelay(const MInstrumentSettings& s) noexcept
{
    const auto rate = static_cast<float>(sampleRate);
    // Times the line cannot take (not finite, above 8 s) leave its time and length as they were.
    const double left = delaySeconds(s.delaySyncLeft, s.delayTime);
    // A NaN time fails this comparison, so it is skipped as well.
    if (left <= MDelay::kMaxSeconds)
        delay.setTimeLeft(static_cast<float>(left), rate);
    const double right = delaySeconds(s.delaySyncRight, s.delayTime);
    if (right <= MDelay::kMaxSeconds)
        delay.setTimeRight(static_cast<float>(right), rate);
    delay.setFeedback(s.delayFeedback);
    delay.setMix(s.delayMix);
}

// Audio thread.
void MEffectsRack::applyChorus(const MInstrumentSettings& s) noexcept
{
    chorus.setRate(s.chorusRate);
    chorus.setDepth(s.chorusDepth);
    chorus.setMix(s.chorusMix);
}

// Audio thread.
void MEffectsRack::applyReverb(const MInstrumentSettings& s) noexcept
{
    juce::Reverb::Parameters p = reverb->stage.getParameters();
    p.roomSize = unitOr(s.reverbSize, p.roomSize);
    p.damping = unitOr(s.reverbDamping, p.damping);
    p.wetLevel = unitOr(s.reverbMix, p.wetLevel);
    // Dry follows wet so that the two sum to 1. Example: wet 0.3 gives dry 0.7.
    p.dryLevel = 1.0f - p.wetLevel;
    p.width = unitOr(s.reverbWidth, p.width);
    // Freeze is kept off whatever the settings hold.
    p.freezeMode = 0.0f;
    reverb->stage.setParameters(p);
}

// Audio thread.
void MEffectsRack::clearMemory() noexcept
{
    for (MDistortion& stage : amp)
        stage.clearMemory();
    delay.clear();
    chorus.clearMemory();
    reverb->stage.reset();
}

// Audio thread.
double MEffectsRack::delaySeconds(std::int32_t sync, float freeTime) const noexcept
{
    // A division applies only for sync 1..10 and a tempo above 0. Example: 120 bpm, denominator 4
    // and sync 3 (division 4) give 4 x 60 / 120 / 4 = 0.5 s. A NaN tempo fails the test and falls
    // back to the free time.
    if (sync >= 1 && sync <= kDivisionCount && hostTempo > 0.0f)
        return static_cast<double>(timeSignatureDenominator) * kSecondsPerMinute /
               static_cast<double>(hostTempo) / kDelayDivisions[sync - 1];
    return freeTime;
}

void MEffectsRack::setSampleRate(double hz)
{
    // A NaN rate gives 48000 Hz, and a rate of 500 Hz is held at 1000 Hz.
    sampleRate = std::isfinite(hz) ? std::clamp(hz, kMinSampleRate, kMaxSampleRate) : kDefaultSampleRate;
    reverb->stage.setSampleRate(sampleRate);
    chorus.setSampleRate(static_cast<float>(sampleRate));
    for (MDistortion& stage : amp)
        stage.prepare(sampleRate);
    delay.prepare(sampleRate);
    reverb->stage.reset();
    // This must come after every prepare: it redesigns the tone stages and sets the delay times at
    // the new rate.
    setParameters(lastSettings);
}

// Audio thread at a block boundary.
void MEffectsRack::setTempo(float beatsPerMinute, int denominator) noexcept
{
    // Exact comparison: an unchanged tempo and denominator skip the recomputation.
    if (beatsPerMinute == hostTempo && denominator == timeSignatureDenominator)
        return;
    hostTempo = beatsPerMinute;
    timeSignatureDenominator = denominator;
    if (delayOn)
        applyDelay(lastSettings);
}
