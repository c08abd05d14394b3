#include "MVoice.h"

#include "MGroup.h"
#include "MInstrument.h"
#include "MInterleavedFrames.h"
#include "MRecordEnums.h"
#include "MTables.h"
#include "MZone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kCentsPerSemitone = 100.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;

// Audio thread: a frame number of the zone as a read position. Frame numbers of a sample fit
// in 63 bits; a larger one reads as negative, which ends a voice instead of letting it run on.
double framePosition(std::uint64_t frame) noexcept
{
    return static_cast<double>(static_cast<std::int64_t>(frame));
}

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

// Audio thread, or the load thread while suspended.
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
    const bool fresh = !isActive();
    if (fresh)
    {
        // A legato restart keeps them: a streaming voice may be inside a buffer that needs them.
        previousFrameLeft = previousFrameRight = 0.0f;
        beginFresh(newZone, newNote, velocity);
    }
    setUpGlide(fresh, newNote);
    channel = channelTag;
    sustained = false;
    fastReleased.store(false, std::memory_order_relaxed);
    released.store(false, std::memory_order_relaxed);
    active.store(true, std::memory_order_relaxed);
    updatePitch();
    return isActive();
}

// Audio thread: takes the zone, the read position and the gains, and the note's interval from
// the root.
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

    const float rateRatio = static_cast<float>(zone->getSampleRate()) / owner.getSampleRate();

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

// Audio thread. A fresh voice starts at the previous note's pitch and glides to its own; a legato restart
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

// Audio thread.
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

// Audio thread: the envelope step, called directly by renderFrame.
inline void MVoice::stepEnvelope()
{
    if (released.load(std::memory_order_relaxed))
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

// Audio thread. Mostly the gains sit on their targets.
inline void MVoice::smoothGains() noexcept
{
    const double targetLeft = zone->volumeGain * zone->leftGain * velocityGain;
    const double targetRight = zone->volumeGain * zone->rightGain * velocityGain;
    if (gainLeft != targetLeft)
        gainLeft = stepGain(gainLeft, targetLeft);
    if (gainRight != targetRight)
        gainRight = stepGain(gainRight, targetRight);
}

// Audio thread.
inline void MVoice::stepGlide() noexcept
{
    if (std::fabs(glideStep) > std::fabs(glideTarget - glideRatio))
        glideRatio = glideTarget;
    else
        glideRatio += glideStep;
}

// Audio thread: the next read position; the loop is [loopStart, loopEnd). The end point stops
// the voice.
inline void MVoice::advance()
{
    const MZoneSettings& z = zone->settings;
    if (z.playMode == toInt(MPlayMode::loop))
    {
        const double loopStart = framePosition(z.loopStart);
        const double loopEnd = framePosition(z.loopEnd);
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
    if (!(position < framePosition(z.end)))
        stop();
}

// Audio thread.
bool MVoice::renderFrame(float& left, float& right)
{
    if (!active.load(std::memory_order_relaxed))
        return false;
    // Locals, not the outputs: the compiler need not reload fields after every store.
    float l = 0.0f;
    float r = 0.0f;
    interpolate(static_cast<float>(position), l, r);

    stepEnvelope();
    l *= envelopeLevel;
    r *= envelopeLevel;

    smoothGains();
    left = static_cast<float>(l * gainLeft);
    right = static_cast<float>(r * gainRight);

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
    return active.load(std::memory_order_relaxed);
}

// Audio thread.
void MVoice::updateEnvelope()
{
    stepEnvelope();
}

// Audio thread. The memory is read directly, by sample type and channel count.
void MVoice::interpolate(double readPosition, float& left, float& right)
{
    const ReadPoint point = readPointOf(readPosition);
    interpolateInterleaved(zone->shortFrames(), zone->floatFrames(), MZone::kShortSampleScale, zone->isMono(),
                           static_cast<std::int64_t>(zone->framesHeld()) - 1, point.frame, point.fraction,
                           interpolation, left, right);
}

// Audio thread.
void MVoice::getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer)
{
    (void)fromNextBuffer;
    zone->getFrame(frame, left, right);
}

// Any thread.
void MVoice::noteOff() noexcept
{
    if (isActive())
        released.store(true, std::memory_order_relaxed);
}

// Any thread.
void MVoice::fastRelease() noexcept
{
    if (isActive())
    {
        fastReleased.store(true, std::memory_order_relaxed);
        released.store(true, std::memory_order_relaxed);
    }
}

// Audio thread, or the load thread while suspended.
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

// Audio thread. A voice that is already fading for a pending start keeps fading: the start the pool passes
// next replaces the waiting one, so the newest note is the one that begins.
void MVoice::steal()
{
    if (pending || !isActive())
        return;
    pending = true;
    noteOff();
}

// Audio thread.
void MVoice::clearPending() noexcept
{
    pending = false;
    pendingZone = nullptr;
}

// Audio thread.
bool MVoice::isPendingFor(std::uint8_t pendingForNote, std::uint8_t channelTag) const noexcept
{
    return pending && pendingNote == pendingForNote && (pendingChannel == channelTag || pendingChannel == 0);
}

// Load thread while suspended, or the audio thread.
void MVoice::silence()
{
    clearPending();
    stop();
}
