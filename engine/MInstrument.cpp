#include "MInstrument.h"

#include "MEngineThread.h"
#include "MGroup.h"
#include "MPanLaw.h"
#include "MRecordEnums.h"
#include "MTables.h"
#include "MVoice.h"
#include "MZone.h"
#include "resources/DefaultLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// The instrument whose block the current thread is rendering, if any.
thread_local const MInstrument* tRenderingInstrument = nullptr;

// One step of a ramp: kRampStep toward the target, or the target itself when it is closer.
float stepToward(float value, float target) noexcept
{
    const float distance = target - value;
    if (std::fabs(distance) < MInstrument::kRampStep)
        return target;
    return distance > 0.0f ? value + MInstrument::kRampStep : value - MInstrument::kRampStep;
}

float clip(float sample) noexcept
{
    return std::clamp(sample, -MInstrument::kClipLimit, MInstrument::kClipLimit);
}

void copyCoefficients(MBiquadRecord& to, const MBiquadRecord& from) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

// The output pair a voice is heard on: its zone's group's pair when that exists, else pair 0.
int outputPairOf(const MVoice& voice, int pairs) noexcept
{
    const MZone* zone = voice.getZone();
    const MGroup* group = zone != nullptr ? zone->getGroup() : nullptr;
    if (group == nullptr)
        return 0;
    const int pair = group->settings.output;
    return pair >= 0 && pair < pairs ? pair : 0;
}
} // namespace

MInstrument::MInstrument()
{
    resetInstrumentSettings(settings);
    setDefaults();
    std::memset(lastVelocity, 127, sizeof(lastVelocity));
    std::fill(std::begin(noteOnTime), std::end(noteOnTime), 0.0);
    std::memset(controllerValues, 0, sizeof(controllerValues));
    createVoices();
    createDefault();
    registerThreadClient(this);
    startEngineThread();
}

MInstrument::~MInstrument()
{
    setSuspended(true);
    unregisterThreadClient(this);
    stopEngineThread();
    clear();
    deleteVoices();
}

void MInstrument::setDefaults()
{
    setInstrumentSettingsDefaults(settings);
    title = "Untitled";
    vendor = "Vennadrix";
    std::vector<std::uint8_t>().swap(image);
    layoutXml = kDefaultLayoutXml;
}

void MInstrument::clear()
{
    deleteAllGroups();
    if (embeddedFile != nullptr)
    {
        std::fclose(embeddedFile);
        embeddedFile = nullptr;
    }
    std::vector<std::uint8_t>().swap(image);
    info.clear();
    stringList.clear();
}

void MInstrument::createDefault()
{
    clear();
    activateGroup(addGroup("Default Group"));
    setCurrentGroup(0);
    setDefaults();
    updateParameters();
}

void MInstrument::applyEngineSettings()
{
    settings.activeStreamBufferFrames = settings.streamBufferFrames;
    settings.active16BitBuffers = settings.use16BitBuffers;
    settings.activeStreaming = settings.streaming;
    settings.activePolyphony = settings.polyphony;
}

void MInstrument::setSampleRate(float newSampleRate)
{
    sampleRate.store(newSampleRate, std::memory_order_relaxed);
    audioClock.setSampleRate(newSampleRate);
    effectsRack.setSampleRate(newSampleRate);
    effectsRack.setTempo(hostTempo, timeSignatureDenominator);
    lfo.setSampleRate(newSampleRate);
    // A job replacing the groups or the settings holds the structure guard (or is about to,
    // the engine suspended): the zones and the parameters it derives meanwhile may take the old
    // rate, so it derives them all again at its end.
    platform::EngineMutexTryLock guard(structureGuard);
    if (!guard.owns() || suspended.load())
    {
        sampleRateChangedDuringJob.store(true);
        return;
    }
    for (auto* group : groups)
        group->updateZones();
    // The LFO increment, the filter and the effects depend on the rate: the next block
    // adopts them at the new one.
    updateParameters();
}

void MInstrument::setSuspended(bool shouldBeSuspended)
{
    suspended.store(shouldBeSuspended);
    if (!shouldBeSuspended)
        return;
    // A block that began before the flag was set may still be running; wait for its end
    // (never from inside a block, which would wait for itself).
    while (rendering.load() > 0 && !onAudioThread())
        std::this_thread::yield();
    passEngineThreadBarrier();
}

// Audio thread. The count is raised before the flag is read, and a suspension sets the flag
// before it reads the count: one of the two always sees the other.
bool MInstrument::beginHostBlock() noexcept
{
    rendering.fetch_add(1);
    if (!suspended.load())
        return true;
    rendering.fetch_sub(1);
    return false;
}

// Audio thread.
void MInstrument::endHostBlock() noexcept
{
    rendering.fetch_sub(1);
}

bool MInstrument::onAudioThread() const noexcept
{
    return tRenderingInstrument == this;
}

MDerivedParameters MInstrument::deriveParameters() const
{
    MDerivedParameters derived;
    const float gain = std::pow(10.0f, settings.masterVolume / 20.0f);
    derived.outputGainTarget = gain >= kSilenceGainFloor ? gain : 0.0f;
    const MPanGains pan = panLaw(settings.masterPan);
    derived.panGainLeft = pan.left;
    derived.panGainRight = pan.right;
    // From the engine's own rate: the host's prepare may set the LFO's while a job derives.
    derived.lfoIncrement = MLFO::incrementFor(settings.lfoRate, getSampleRate());
    derived.lfoTableValid = MLFO::fillTable(settings.lfoShape, derived.lfoTable);
    // Filter types beyond the last design type leave the filter off.
    if (settings.filterType > 0)
    {
        const float cutoff = std::trunc(settings.filterCutoff * kCutoffSpan + kCutoffLowest);
        derived.filterDesigned = designFilter(derived.filter, settings.filterType - 1, cutoff,
                                              getSampleRate(), kMasterFilterQ, 0.0f);
    }
    derived.effects = settings;
    return derived;
}

// Audio thread.
void MInstrument::applyDerived(const MDerivedParameters& derived)
{
    outputGainTarget = derived.outputGainTarget;
    panGainLeft = derived.panGainLeft;
    panGainRight = derived.panGainRight;
    lfo.setIncrement(derived.lfoIncrement);
    if (derived.lfoTableValid)
        lfo.setTable(derived.lfoTable);
    masterFilterOn = derived.filterDesigned;
    if (masterFilterOn)
        for (auto& channel : masterFilter)
            copyCoefficients(channel, derived.filter);
    effectsRack.setParameters(derived.effects);
}

void MInstrument::updateParameters()
{
    if (onAudioThread())
    {
        // A set published earlier by another thread is older than this one: drop it.
        derivedExchange.discard();
        applyDerived(deriveParameters());
    }
    else
    {
        derivedExchange.publish(deriveParameters());
    }
    if (delegate != nullptr)
        delegate->parametersChanged();
}

// Audio thread, at the start of a block.
void MInstrument::adoptBlockParameters()
{
    effectsRack.setTempo(hostTempo, timeSignatureDenominator);
    if (const auto* derived = derivedExchange.consume())
        applyDerived(*derived);
    if (pitchBendSet.exchange(false, std::memory_order_acquire))
        pitchBendTarget = semitonesToRatio(static_cast<float>(pitchBendRange) * getPitchBend());
}

// Audio thread.
void MInstrument::renderBlock(float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr)
        numChannels = 0;
    for (int c = 0; c < numChannels; ++c)
        std::fill_n(channels[c], std::max(numSamples, 0), 0.0f);

    rendering.fetch_add(1);
    soundingPairs = 0;
    refillWaitStarted = false;
    if (!suspended.load() && numSamples > 0)
    {
        if (numChannels >= 2)
            soundingPairs = pairBit(0);
        const MInstrument* outer = tRenderingInstrument;
        tRenderingInstrument = this;
        beginSettingsBlock();
        adoptBlockParameters();
        const int voiceCount = std::clamp(settings.activePolyphony, 0, static_cast<int>(voiceSlots.size()));
        for (int i = 0; i < numSamples;)
        {
            processEvents(i, i == numSamples - 1);
            const MVoiceRun run = prepareRun(runFrames(i, numSamples));
            mixVoices(run, channels, numChannels, i, voiceCount);
            processPairs(channels, numChannels, i, run.frames);
            i += run.frames;
        }
        endSettingsBlock();
        for (; blockWakeUps > 0; --blockWakeUps)
            signalEngineThread();
        tRenderingInstrument = outer;
    }
    audioClock.advance(numSamples);
    rendering.fetch_sub(1);
}

// Audio thread.
void MInstrument::clearFilterAndEffectMemory() noexcept
{
    for (MBiquadRecord& channel : masterFilter)
        channel.y1 = channel.y2 = channel.x1 = channel.x2 = 0.0f;
    effectsRack.clearMemory();
}

// Audio thread: the samples from this one on that no event dispatch interrupts. Only the next
// event of the block can be due before the last sample; at the last sample whatever is left is
// dispatched, and the block's group changes are applied.
int MInstrument::runFrames(int sample, int numSamples) const noexcept
{
    const int lastSample = numSamples - 1;
    int next = numSamples;
    if (blockEventIndex < static_cast<std::int32_t>(blockEvents.size()))
    {
        const auto due =
            static_cast<std::uint32_t>(blockEvents[static_cast<size_t>(blockEventIndex)].sampleOffset);
        next = static_cast<int>(std::min(due, static_cast<std::uint32_t>(lastSample)));
    }
    else if (dispatchingBlock.load(std::memory_order_relaxed))
        next = lastSample;
    return std::clamp(next - sample, 1, kMaxRunFrames);
}

// Audio thread: steps the ramps and the LFO through the run's samples and keeps what the voices
// and the mix read at each.
MVoiceRun MInstrument::prepareRun(int frames) noexcept
{
    RunBuffers& b = runBuffers;
    bool bendHolds = true;
    for (int k = 0; k < frames; ++k)
    {
        stepRamps();
        applyLfo();
        b.bendRatio[k] = pitchBendRatio;
        b.bendMoving[k] = pitchBendMoving;
        bendHolds = bendHolds && !pitchBendMoving;
        b.lfoOutput[k] = getLfoOutput();
        b.outputGain[k] = outputGain;
        b.panGainLeft[k] = panGainLeft;
        b.panGainRight[k] = panGainRight;
    }
    // The LFO's pitch ratio of each frame, once for all voices.
    const bool lfoPitch = settings.lfoTarget == toInt(MLFOTarget::pitch);
    if (lfoPitch)
        for (int k = 0; k < frames; ++k)
            b.lfoRatio[k] = semitonesToRatio(b.lfoOutput[k]);
    return {frames, b.bendRatio, b.bendMoving, b.lfoOutput, bendHolds, lfoPitch ? b.lfoRatio : nullptr};
}

// Audio thread.
void MInstrument::stepRamps() noexcept
{
    pitchBendMoving = pitchBendRatio != pitchBendTarget;
    if (pitchBendMoving)
        pitchBendRatio = stepToward(pitchBendRatio, pitchBendTarget);
    if (outputGain != outputGainTarget)
        outputGain = stepToward(outputGain, outputGainTarget);
}

// Audio thread.
void MInstrument::applyLfo() noexcept
{
    lfoValue = lfo.tick();
    switch (settings.lfoTarget)
    {
    case toInt(MLFOTarget::expression):
        // Replaces the smoothed gain: master volume and expression do not reach the output.
        outputGain = std::fabs(lfoValue * settings.lfoDepth * 0.5f + 0.5f);
        break;
    case toInt(MLFOTarget::pan):
    {
        settings.masterPan = lfoValue * settings.lfoDepth;
        const MPanGains pan = panLaw(settings.masterPan);
        panGainLeft = pan.left;
        panGainRight = pan.right;
        break;
    }
    default: // pitch is read by the voices; other values do nothing
        break;
    }
}

// Audio thread. Voice by voice in slot order, each adding its frames to its output pair, so that
// every sample sums the voices in the same order as frame by frame. A voice that stopped within
// the run and began a pending start goes on from the frame after the stop; the stop frame
// itself sounds on the new start's pair.
void MInstrument::mixVoices(const MVoiceRun& run, float* const* channels, int numChannels, int offset,
                            int voiceCount)
{
    const int pairs = numChannels / 2;
    for (int j = 0; j < voiceCount; ++j)
    {
        MVoice* voice = voiceSlots[static_cast<size_t>(j)];
        if (voice == nullptr)
            continue;
        for (int k = 0; k < run.frames && voice->isActive();)
        {
            const int pair = outputPairOf(*voice, pairs);
            const int end = voice->renderRun(run, k, runBuffers.voiceLeft, runBuffers.voiceRight);
            if (end <= k)
                break;
            if (pairs > 0)
            {
                mixFrames(channels, pair, offset, k, end - 1);
                if (voice->isActive())
                    mixFrames(channels, outputPairOf(*voice, pairs), offset, end - 1, end);
            }
            k = end;
        }
    }
}

// Audio thread: voice frames [from, to) of the run into a pair, at the run's output gain and
// master pan of each sample.
void MInstrument::mixFrames(float* const* channels, int pair, int offset, int from, int to) noexcept
{
    const RunBuffers& b = runBuffers;
    soundingPairs |= pairBit(pair);
    float* left = channels[2 * pair] + offset;
    float* right = channels[2 * pair + 1] + offset;
    for (int k = from; k < to; ++k)
    {
        left[k] += b.voiceLeft[k] * b.outputGain[k] * b.panGainLeft[k];
        right[k] += b.voiceRight[k] * b.outputGain[k] * b.panGainRight[k];
    }
}

// Audio thread.
void MInstrument::processPairs(float* const* channels, int numChannels, int offset, int frames) noexcept
{
    const int pairs = numChannels / 2;
    if (pairs == 0)
        return;
    // The first pair passes the master filter, then the effects; the filter of each channel
    // depends on nothing but its own input, so the stages can take the run one after the other.
    float* const left = channels[0] + offset;
    float* const right = channels[1] + offset;
    if (masterFilterOn)
        for (int k = 0; k < frames; ++k)
        {
            left[k] = processFilter(masterFilter[0], left[k]);
            right[k] = processFilter(masterFilter[1], right[k]);
        }
    effectsRack.process(left, right, frames);
    // A pair that no voice reached holds zeros, which clipping leaves as they are.
    if (settings.clipOutput != 0)
        for (int c = 0; c < 2 * pairs; ++c)
            if (mayHaveSound(c / 2))
                for (int k = 0; k < frames; ++k)
                    channels[c][offset + k] = clip(channels[c][offset + k]);
}

void MInstrument::setPitchBend(float position) noexcept
{
    if (!std::isfinite(position))
        return;
    pitchBend.store(position, std::memory_order_relaxed);
    pitchBendSet.store(true, std::memory_order_release);
}
