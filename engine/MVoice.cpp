#include "MVoice.h"

#include "MGroup.h"
#include "MInstrument.h"
#include "MRecordEnums.h"
#include "MSampleInterpolation.h"
#include "MSoundFile.h"
#include "MTables.h"
#include "MZone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kCentsPerSemitone = 100.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;
// Read positions are kept below this, so that every frame index fits in 64 bits with room
// for the neighbours the interpolation reads.
constexpr double kLastReadPosition = 4611686018427387904.0; // 2^62

// Audio thread: one gain step toward the target, or the target itself when it is closer.
double stepGain(double gain, double target) noexcept
{
    const double distance = target - gain;
    if (std::fabs(distance) < MVoice::kGainStep)
        return target;
    return distance > 0.0 ? gain + MVoice::kGainStep : gain - MVoice::kGainStep;
}

// Audio thread: the level in dB of a velocity, from floor up to floor + |top + floor|.
float velocityLevel(const MInstrumentSettings& s, std::uint8_t velocity) noexcept
{
    const auto span = static_cast<float>(std::llabs(static_cast<long long>(s.velocityTop) + s.velocityFloor));
    return velocityCurve(s.velocityCurve, velocity) * span + static_cast<float>(s.velocityFloor);
}
} // namespace

MVoice::MVoice() = default;
MVoice::~MVoice() = default;

MInstrument& MVoice::instrument() const noexcept
{
    return *zone->getOwner();
}

double MVoice::boundedReadPosition(double readPosition) noexcept
{
    return std::clamp(readPosition, 0.0, kLastReadPosition);
}

bool MVoice::start(MZone* newZone, std::uint8_t newNote, std::uint8_t velocity, std::uint8_t channelTag)
{
    if (newZone == nullptr)
        return false;
    if (pending)
    {
        pendingZone = newZone;
        pendingNote = newNote;
        pendingVelocity = velocity;
        pendingChannel = channelTag;
        return false;
    }
    previousFrameLeft = previousFrameRight = 0.0f;
    const bool fresh = !isActive();
    if (fresh)
        beginFresh(newZone, newNote, velocity);
    setUpGlide(fresh, newNote);
    channel = channelTag;
    sustained = false;
    fastReleased.store(false, std::memory_order_relaxed);
    released.store(false, std::memory_order_relaxed);
    active.store(true, std::memory_order_relaxed);
    updatePitch();
    return isActive();
}

// Takes the zone, the read position and the gains, and the note's interval from the root.
void MVoice::beginFresh(MZone* newZone, std::uint8_t newNote, std::uint8_t velocity)
{
    zone = newZone;
    const MInstrument& owner = instrument();
    const MInstrumentSettings& s = owner.settings;
    const MZoneSettings& z = zone->settings;
    mono = zone->isMono();
    streaming = s.activeStreaming != 0;
    bufferFrames = s.activeStreamBufferFrames;
    sixteenBit = s.active16BitBuffers != 0;
    interpolation = s.interpolation;

    position = static_cast<double>(z.start);
    envelopeLevel = 0.0f;
    increment = 1.0;
    attackPhase = true;
    note = firstNote = newNote;
    glideRatio = 1.0f;

    const MSoundFile* sound = zone->getSoundFile();
    const float soundRate = sound != nullptr ? static_cast<float>(sound->getSampleRate()) : 0.0f;
    const float rateRatio = soundRate / owner.getSampleRate();

    velocityGain = z.ignoreVelocity != 0 ? 1.0f : decibelsToGain(velocityLevel(s, velocity));
    gainLeft = zone->leftGain * zone->volumeGain * velocityGain;
    gainRight = zone->rightGain * zone->volumeGain * velocityGain;

    const MGroup* group = zone->getGroup();
    const float groupTune = group != nullptr ? group->settings.tune : 0.0f;
    float semitones = (groupTune * kCentsPerSemitone + z.fineTune) / kCentsPerSemitone;
    if (z.fixedPitch == 0)
        semitones += static_cast<float>(newNote) - static_cast<float>(z.rootKey);
    baseIncrement = semitonesToRatio(semitones) * rateRatio;
}

// A fresh voice starts at the previous note's pitch and glides to its own; a legato restart
// glides from where it is to the new note. Poly voices never glide.
void MVoice::setUpGlide(bool fresh, std::uint8_t newNote)
{
    const MInstrument& owner = instrument();
    const bool poly = owner.settings.voiceMode == toInt(MVoiceMode::poly);
    glideTime = poly ? 0.0f : owner.settings.glideTime;
    if (fresh)
    {
        glideRatio = semitonesToRatio(static_cast<float>(owner.getLastNote() - newNote));
        glideTarget = 1.0f;
    }
    else
    {
        glideTarget = semitonesToRatio(static_cast<float>(newNote - firstNote));
        note = newNote;
    }
    if (glideTime > 0.0f)
        glideStep = (glideTarget - glideRatio) / (glideTime * owner.getSampleRate() / kMillisecondsPerSecond);
    else
        glideRatio = glideTarget;
    if (poly)
        glideRatio = glideTarget = 1.0f;
}

void MVoice::updatePitch()
{
    const MInstrument& owner = instrument();
    float ratio = owner.getPitchBendRatio() * glideRatio;
    if (owner.settings.lfoTarget == toInt(MLFOTarget::pitch))
        ratio *= semitonesToRatio(owner.getLfoOutput());
    increment = static_cast<float>(baseIncrement) * ratio;
    // Nothing could say where such a voice reads next.
    if (!(increment >= 0.0 && increment <= kLastReadPosition))
    {
        increment = 0.0;
        stop();
    }
}

// Audio thread.
bool MVoice::renderFrame(float& left, float& right)
{
    if (!isActive())
        return false;
    left = right = 0.0f;
    interpolate(static_cast<float>(position), left, right);

    updateEnvelope();
    left *= envelopeLevel;
    right *= envelopeLevel;

    smoothGains();
    left = static_cast<float>(left * gainLeft);
    right = static_cast<float>(right * gainRight);

    const MInstrument& owner = instrument();
    bool pitchChanges = owner.isPitchBendMoving() || owner.settings.lfoDepth > 0.0f;
    if (glideTime > 0.0f)
    {
        stepGlide();
        pitchChanges = true;
    }
    if (pitchChanges)
        updatePitch();

    advance();
    return isActive();
}

// Audio thread.
void MVoice::smoothGains() noexcept
{
    gainLeft = stepGain(gainLeft, zone->volumeGain * zone->leftGain * velocityGain);
    gainRight = stepGain(gainRight, zone->volumeGain * zone->rightGain * velocityGain);
}

// Audio thread.
void MVoice::stepGlide() noexcept
{
    if (std::fabs(glideStep) > std::fabs(glideTarget - glideRatio))
        glideRatio = glideTarget;
    else
        glideRatio += glideStep;
}

// Audio thread: the next read position; the loop is [loopStart, loopEnd). The end point stops
// the voice.
void MVoice::advance() noexcept
{
    const MZoneSettings& z = zone->settings;
    if (z.playMode == toInt(MPlayMode::loop))
    {
        const auto loopStart = static_cast<double>(z.loopStart);
        const auto loopEnd = static_cast<double>(z.loopEnd);
        double overshoot = position + increment - loopEnd;
        if (overshoot >= 0.0)
        {
            // A step longer than the loop stays inside it too.
            const double loopLength = loopEnd - loopStart;
            if (overshoot >= loopLength && loopLength > 0.0)
                overshoot = std::fmod(overshoot, loopLength);
            position = loopStart + overshoot;
        }
        else
            position += increment;
    }
    else
        position += increment;
    if (position >= static_cast<double>(z.end))
        stop();
}

// Audio thread.
void MVoice::updateEnvelope()
{
    if (isReleased())
    {
        const float zoneRate = zone->releaseRate;
        if (zoneRate == 0.0f)
            envelopeLevel = 0.0f;
        else
        {
            const bool fast = pending || fastReleased.load(std::memory_order_relaxed);
            envelopeLevel -= (envelopeLevel + kReleaseUndershoot) * (fast ? kFastReleaseRate : zoneRate);
        }
        if (envelopeLevel <= 0.0f)
            stop();
    }
    else if (attackPhase)
    {
        envelopeLevel += (kAttackTarget - envelopeLevel) * zone->attackRate;
        if (envelopeLevel > 1.0f)
        {
            envelopeLevel = 1.0f;
            attackPhase = false;
        }
    }
    else if (zone->decayRate != 0.0f)
    {
        envelopeLevel += (zone->sustainGain - envelopeLevel) * zone->decayRate;
    }
}

// Audio thread. Linear interpolation needs only the two middle frames.
void MVoice::interpolate(double readPosition, float& left, float& right)
{
    const double p = boundedReadPosition(readPosition);
    const auto i = static_cast<std::uint64_t>(p);
    const auto t = static_cast<float>(p - static_cast<double>(i));
    if (t == 0.0f)
    {
        getFrame(i, left, right, false);
        return;
    }
    float previous[2] = {0.0f, 0.0f};
    float current[2];
    float next[2];
    float afterNext[2] = {0.0f, 0.0f};
    getFrame(i, current[0], current[1], false);
    getFrame(i + 1, next[0], next[1], false);
    if (interpolation != toInt(MInterpolation::low))
    {
        if (i > 0)
            getFrame(i - 1, previous[0], previous[1], false);
        getFrame(i + 2, afterNext[0], afterNext[1], false);
    }
    left = interpolateSample(t, previous[0], current[0], next[0], afterNext[0], interpolation);
    right = mono ? left : interpolateSample(t, previous[1], current[1], next[1], afterNext[1], interpolation);
}

// Audio thread.
void MVoice::getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer)
{
    (void)fromNextBuffer;
    zone->getFrame(frame, left, right);
}

void MVoice::noteOff() noexcept
{
    if (isActive())
        released.store(true, std::memory_order_relaxed);
}

void MVoice::fastRelease() noexcept
{
    if (isActive())
    {
        fastReleased.store(true, std::memory_order_relaxed);
        released.store(true, std::memory_order_relaxed);
    }
}

void MVoice::stop()
{
    active.store(false, std::memory_order_relaxed);
    fastReleased.store(false, std::memory_order_relaxed);
    if (!pending)
        return;
    pending = false;
    if (pendingZone != nullptr)
        start(pendingZone, pendingNote, pendingVelocity, pendingChannel);
}

// A voice that is already fading for a pending start keeps fading: the start the pool passes
// next replaces the waiting one, so the newest note is the one that begins.
void MVoice::steal()
{
    if (pending || !isActive())
        return;
    pending = true;
    noteOff();
}

void MVoice::clearPending() noexcept
{
    pending = false;
    pendingZone = nullptr;
}

bool MVoice::isPendingFor(std::uint8_t pendingForNote, std::uint8_t channelTag) const noexcept
{
    return pending && pendingNote == pendingForNote && (pendingChannel == channelTag || pendingChannel == 0);
}

void MVoice::silence()
{
    clearPending();
    stop();
}
