#include "MVoice.h"

#include "MGroup.h"
#include "MInstrument.h"
#include "MInterleavedFrames.h"
#include "MRecordEnums.h"
#include "MTables.h"
#include "MVoiceRender.h"
#include "MZone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kCentsPerSemitone = 100.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;

// Audio thread: the level in dB of a velocity, from floor up to floor + |top + floor|.
float velocityLevel(const MInstrumentSettings& s, std::uint8_t velocity) noexcept
{
    const auto span = static_cast<float>(std::llabs(static_cast<long long>(s.velocityTop) + s.velocityFloor));
    return velocityCurve(s.velocityCurve, velocity) * span + static_cast<float>(s.velocityFloor);
}

// Reads a zone's memory at the full read position (the frame as a 64-bit integer, the fraction
// from the double), with one kernel: a long sample plays as cleanly at its end as at its start.
template <typename Kernel> struct MemoryReader
{
    Kernel kernel;

    // A block reads at the read positions themselves (see MVoice::renderBlockFrames).
    static constexpr bool kReadsAtPosition = true;

    // Audio thread.
    bool read(double position, double, float& left, float& right) const noexcept
    {
        const MVoice::ReadPoint point = MVoice::readPointOf(position);
        kernel(point.frame, point.fraction, left, right);
        return false;
    }

    // Audio thread.
    static void beginBlock() noexcept {}
    // Audio thread: the point read reads at, for frame j of a block.
    static bool notePoint(MBlockPoints& points, int j, double position, double) noexcept
    {
        const MVoice::ReadPoint point = MVoice::readPointOf(position);
        points.frame[j] = point.frame;
        points.fraction[j] = point.fraction;
        return false;
    }
    // Audio thread: reads count (at most kFrameBlock) frames at once, each channel multiplied by
    // its gain, into both arrays.
    void readGainedBlock(const MBlockPoints& points, int count, const MChannelGains& gains, float* left,
                         float* right) const noexcept
    {
        kernel.readBlock(points.frame, points.fraction, count, left, right, points.growing, &gains);
    }
    // Audio thread: memory is one buffer.
    static void changeBuffer() noexcept {}
};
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
    const PitchInputs inputs =
        framePitch != nullptr ? *framePitch : PitchInputs{owner.getPitchBendRatio(), owner.getLfoOutput()};
    increment = voiceframes::pitchIncrement(static_cast<float>(baseIncrement), glideRatio, inputs.bendRatio,
                                            semitonesToRatio(inputs.lfoOutput),
                                            owner.settings.lfoTarget == toInt(MLFOTarget::pitch));
    if (!voiceframes::isPlayableIncrement(increment))
    {
        increment = 0.0;
        stop();
    }
}

// Audio thread.
void MVoice::stopInFrame(PlayState state, const MVoiceRun& run, int k)
{
    setPlayState(state);
    const PitchInputs inputs{run.bendRatio[k], run.lfoOutput[k]};
    framePitch = &inputs;
    stop();
    framePitch = nullptr;
}

// Audio thread.
bool MVoice::renderFrame(float& left, float& right)
{
    if (!isActive())
        return false;
    const MInstrument& owner = instrument();
    const float bendRatio = owner.getPitchBendRatio();
    const bool bendMoving = owner.isPitchBendMoving();
    const float lfoOutput = owner.getLfoOutput();
    renderRun(MVoiceRun{1, &bendRatio, &bendMoving, &lfoOutput}, 0, &left, &right);
    return isActive();
}

// Audio thread: the kernel is chosen once for the run.
int MVoice::renderRun(const MVoiceRun& run, int first, float* left, float* right)
{
    if (!isActive())
        return first;
    int end = first;
    visitFrameKernel(zone->shortFrames(), zone->floatFrames(), MZone::kShortSampleScale, zone->isMono(),
                     static_cast<std::int64_t>(zone->framesHeld()) - 1, interpolation,
                     [&](const auto& kernel)
                     {
                         MemoryReader<std::decay_t<decltype(kernel)>> reader{kernel};
                         end = renderFrames(reader, run, first, left, right);
                     });
    return end;
}

// Audio thread.
void MVoice::updateEnvelope()
{
    bool settled = false;
    if (stepEnvelope(envelopeLevel, attackPhase, settled, frameTerms()))
        stop();
}

// Audio thread. The memory is read directly, by sample type and channel count.
void MVoice::interpolate(double readPosition, float& left, float& right)
{
    const ReadPoint point = readPointOf(readPosition);
    visitFrameKernel(zone->shortFrames(), zone->floatFrames(), MZone::kShortSampleScale, zone->isMono(),
                     static_cast<std::int64_t>(zone->framesHeld()) - 1, interpolation,
                     [&](const auto& kernel) { kernel(point.frame, point.fraction, left, right); });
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
