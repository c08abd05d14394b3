#include "MInstrument.h"

#include "MEngineThread.h"
#include "MGroup.h"
#include "MVoice.h"
#include "resources/DefaultLayout.h"

#include <algorithm>
#include <thread>

#include <cstring>

namespace
{
// The instrument whose block the current thread is rendering, if any.
thread_local const MInstrument* tRenderingInstrument = nullptr;
} // namespace

MInstrument::MInstrument()
{
    std::memset(lastVelocity, 127, sizeof(lastVelocity));
    std::fill(std::begin(noteOnTime), std::end(noteOnTime), 0.0);
    std::memset(controllerValues, 0, sizeof(controllerValues));
    resetInstrumentSettings(settings);
    setDefaults();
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
    image.clear();
    layoutXml = kDefaultLayoutXml;
}

void MInstrument::clear()
{
    currentGroup = nullptr;
    activeGroups.clear();
    for (auto* group : groups)
        delete group;
    groups.clear();
    if (embeddedFile != nullptr)
    {
        std::fclose(embeddedFile);
        embeddedFile = nullptr;
    }
    image.clear();
    info.clear();
    stringList.clear();
}

void MInstrument::createDefault()
{
    clear();
    activateGroup(addGroup("Default Group"));
    currentGroup = groups.empty() ? nullptr : groups.front();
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
    sampleRate = newSampleRate;
    updateParameters();
}

void MInstrument::setSuspended(bool shouldBeSuspended)
{
    suspended.store(shouldBeSuspended);
    if (shouldBeSuspended)
    {
        while (rendering.load())
            std::this_thread::yield();
        passEngineThreadBarrier();
    }
}

bool MInstrument::onAudioThread() const noexcept { return tRenderingInstrument == this; }

MDerivedParameters MInstrument::deriveParameters() const
{
    MDerivedParameters derived;
    derived.effects = settings;
    return derived;
}

// Audio thread.
void MInstrument::applyDerived(const MDerivedParameters& derived)
{
    outputGainTarget = derived.outputGainTarget;
    panGainLeft = derived.panGainLeft;
    panGainRight = derived.panGainRight;
}

void MInstrument::updateParameters()
{
    if (onAudioThread())
    {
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

// Audio thread.
void MInstrument::renderBlock(float* const* channels, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        std::fill(channels[c], channels[c] + (numSamples > 0 ? numSamples : 0), 0.0f);

    rendering.store(true);
    if (suspended.load() || numSamples < 1)
    {
        rendering.store(false);
        return;
    }

    const MInstrument* previous = tRenderingInstrument;
    tRenderingInstrument = this;
    if (const auto* derived = derivedExchange.consume())
        applyDerived(*derived);

    for (int i = 0; i < numSamples; ++i)
        renderSample(channels, numChannels, i);

    tRenderingInstrument = previous;
    rendering.store(false);
}

// Audio thread.
void MInstrument::renderSample(float* const* channels, int numChannels, int sample)
{
    (void)channels;
    (void)numChannels;
    (void)sample;
}

void MInstrument::setPitchBend(float position) { pitchBend = position; }
