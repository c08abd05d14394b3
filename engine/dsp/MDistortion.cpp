/*
 * Distorts one sample at a time: the step from the last input to this one is cut into
 * kOversampling sub-samples, each scaled by the smoothed drive, passed through the op-amp tone
 * filter, shaped by interpolating the wave-shaper table and filtered against aliasing. Only the
 * last sub-sample becomes the wet signal that the smoothed mix blends with the dry input.
 * designToneStage sets sampleRate, which the anti-alias design then reads, so prepare designs the
 * tone first.
 */
#include "MDistortion.h"

#include "../MSampleInterpolation.h"
#include "resources/CabinetImpulse.h"
#include "resources/WaveShaperTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kInitialTone = 0.9f;
constexpr double kInitialRate = 44100.0;

// Op-amp tone stage: a non-inverting amplifier whose feedback branch is R2 parallel to C2 and
// whose ground branch is R (set by the tone) in series with C1.
constexpr float kToneMinOhms = 4700.0f;
constexpr float kToneRangeOhms = 1000000.0f;
constexpr double kC1 = 0.047e-6;
constexpr double kR2 = 1000000.0;
constexpr double kC2 = 10e-12;

// The curve's table: x = (k - kCurveCentre) / kCurveScale.
constexpr float kCurveScale = 1000.0f;
constexpr float kCurveCentre = 5000.0f;
constexpr int kCurveLast = kWaveShaperTableSize - 1;

// Audio thread.
float curveEntry(int k) noexcept
{
    // Clamping lets the four-point reads at the table's ends repeat the edge entries.
    return kWaveShaperTable[std::clamp(k, 0, kCurveLast)];
}
} // namespace

MDistortion::MDistortion()
{
    setTone(kInitialTone, kInitialRate);
    antiAlias.setup(sampleRate / 2.0f, kOversampling * sampleRate);
    loadCabinetImpulse();
}

// Audio thread.
void MDistortion::process(float& x) noexcept
{
    const float step = (x - previousInput) / static_cast<float>(kOversampling);
    for (int i = 1; i <= kOversampling; ++i)
    {
        // For i = kOversampling, s equals x, so the sub-samples end on the new input.
        const float s = previousInput + step * static_cast<float>(i);
        const float u = drive.next() * kDriveInputGain * s;
        subSamples[i - 1] = antiAlias.process(readCurve(toneStage(u)));
    }
    previousInput = x;
    const float wet = subSamples[kOversampling - 1] * kWetGain;
    const float m = mix.next();
    x = (1.0f - m) * x + m * wet * kWetLevel;
}

// Audio thread. Memory that stops being finite is cleared.
float MDistortion::toneStage(float u) noexcept
{
    // The coefficients are left unnormalized, so each output is divided by den0; a non-finite
    // result zeroes the stored input and output as well as the past ones.
    float y = (num0 * u + num1 * u1 + num2 * u2 - den1 * y1 - den2 * y2) / den0;
    if (!std::isfinite(y))
    {
        u = y = 0.0f;
        u1 = u2 = y1 = y2 = 0.0f;
    }
    u2 = u1;
    u1 = u;
    y2 = y1;
    y1 = y;
    return y;
}

// Audio thread.
float MDistortion::readCurve(float y) noexcept
{
    // NaN is caught first because clamping passes it through. For y = 0.00125, p = 5001.25, so k =
    // 5001, f = 0.25 and entries 5000 to 5003 are interpolated.
    const float c = std::isnan(y) ? 0.0f : std::clamp(y, -kCurveLimit, kCurveLimit);
    const float p = c * kCurveScale + kCurveCentre;
    const int k = std::clamp(static_cast<int>(std::floor(p)), 0, kCurveLast);
    const float f = p - static_cast<float>(k);
    if (f == 0.0f)
        return kWaveShaperTable[k];
    return interpolation::optimalFourPoint(f, curveEntry(k - 1), curveEntry(k), curveEntry(k + 1),
                                           curveEntry(k + 2));
}

// Audio thread.
void MDistortion::processCabinet(float& x) noexcept
{
    juce::FloatVectorOperations::multiply(&x, kCabinetInputGain, 1);
    cabinet.process(&x, &x, 1);
    juce::FloatVectorOperations::multiply(&x, kCabinetOutputGain, 1);
}

// Audio thread.
void MDistortion::setTone(float newTone, double rate) noexcept
{
    if (!std::isfinite(newTone) || !std::isfinite(rate) || !(rate > 0.0))
        return;
    newTone = std::clamp(newTone, 0.0f, 1.0f);
    tone.setTarget(newTone);
    const float v = tone.next();
    // One smoothing step is taken per call, and the filter is redesigned only when that step moves
    // the tone value.
    if (v == lastDesignedTone)
        return;
    lastDesignedTone = v;
    designToneStage(newTone, rate);
}

// Audio thread.
void MDistortion::designToneStage(float newTone, double rate) noexcept
{
    sampleRate = static_cast<float>(rate);
    // r runs from 4.7 kOhm at tone 1 to 1004.7 kOhm at tone 0; at 0.9 it is 104.7 kOhm.
    const double r = kToneMinOhms + (1.0f - newTone) * kToneRangeOhms;
    // These give H(s) = (1 + a1 s + a2 s^2) / (1 + b1 s + a2 s^2), unity gain at DC; the shared a2
    // makes den1 equal num1.
    const double a1 = kC1 * kR2 + kC1 * r + kC2 * kR2;
    const double b1 = kC1 * r + kC2 * kR2;
    const double a2 = kC1 * kC2 * r * kR2;
    // Bilinear transform at the oversampled rate, without prewarping.
    const double k = 2.0 * (kOversampling * rate);
    const double k2 = k * k;
    num0 = static_cast<float>(1.0 + a1 * k + a2 * k2);
    num1 = static_cast<float>(2.0 - 2.0 * a2 * k2);
    num2 = static_cast<float>(1.0 - a1 * k + a2 * k2);
    den0 = static_cast<float>(1.0 + b1 * k + a2 * k2);
    den1 = num1;
    den2 = static_cast<float>(1.0 - b1 * k + a2 * k2);
}

// Audio thread.
void MDistortion::setDrive(float value) noexcept
{
    if (std::isfinite(value))
        drive.setTarget(value);
}

// Audio thread.
void MDistortion::setMix(float wet) noexcept
{
    if (std::isfinite(wet))
        mix.setTarget(std::clamp(wet, 0.0f, 1.0f));
}

void MDistortion::prepare(double rate) noexcept
{
    // A rate that is not valid keeps the previous design and sampleRate; only the tone filter's
    // memory is cleared here.
    if (std::isfinite(rate) && rate > 0.0)
        designToneStage(tone.getTarget(), rate);
    antiAlias.setup(sampleRate / 2.0f, kOversampling * sampleRate);
    u1 = u2 = y1 = y2 = 0.0f;
}

// Audio thread.
void MDistortion::clearMemory() noexcept
{
    previousInput = 0.0f;
    u1 = u2 = y1 = y2 = 0.0f;
    antiAlias.clearMemory();
    subSamples.fill(0.0f);
    cabinet.clearMemory();
}

void MDistortion::loadCabinetImpulse()
{
    // The impulse is copied into owned storage and the convolver reset first, so an impulse that
    // trims to nothing leaves the cabinet silent.
    cabinetImpulse.assign(kCabinetImpulse, kCabinetImpulse + kCabinetImpulseSize);
    cabinet.reset();
    const std::size_t length = fftconvolver::trimmedLength(cabinetImpulse.data(), cabinetImpulse.size());
    if (length > 0)
        cabinet.init(kCabinetHeadBlock, kCabinetTailBlock, cabinetImpulse.data(), length);
}
