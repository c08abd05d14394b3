#include "CKJX.h"

#include "editor/CKJXGUI.h"
#include "engine/MVoice.h"
#include "platform/Files.h"
#include "plugin/FiniteSamples.h"
#include "plugin/InstrumentFolders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// The factory raises the process's limit of open files to this, for streamed samples.
constexpr int kOpenFileLimit = 2048;

constexpr const char* kSettingsApplicationName = "pluginsettings";
constexpr const char* kSettingsFileSuffix = "dat";
constexpr const char* kSettingsFolderName = "Tarvo Sampler Player";
constexpr const char* kSettingsMacLibraryFolder = "Application Support";

// Messages longer than this (system exclusive and the like) are not played.
constexpr int kLongestPlayedMessage = 3;

bool isEchoedKind(juce::uint8 status) noexcept
{
    const int kind = status & midi::kKindMask;
    return kind == midi::kNoteOff || kind == midi::kNoteOn || kind == midi::kController ||
           kind == midi::kPitchBend;
}
} // namespace

CKJX::BusesProperties CKJX::outputBuses()
{
    BusesProperties buses;
    for (int bus = 1; bus <= kNumOutputBuses; ++bus)
        buses = buses.withOutput("Output " + juce::String(bus), juce::AudioChannelSet::stereo(), true);
    return buses;
}

CKJX::CKJX() : CKJX(std::make_unique<CSystemDialogs>()) {}

CKJX::CKJX(std::unique_ptr<CDialogs> userDialogs)
    : juce::AudioProcessor(outputBuses()), pluginName(JucePlugin_Name), dialogs(std::move(userDialogs))
{
    settings = std::make_unique<juce::PropertiesFile>(settingsFile(), settingsOptions());
    sampleLookup = std::make_unique<CMissingSampleLookup>(*settings, *dialogs);
    clearPeakLevels();
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);
    const juce::String saved = settings->getValue(instrumentFoldersKey());
    const juce::String folders =
        initialInstrumentFolders(saved, defaultInstrumentFolder(getPluginFilePath()));
    makeLookAndFeelDefault();
    instrument.setDelegate(this);
    lastLoadSucceeded.store(true);
    editorLink.setLoadFinishedHandler([this](bool succeeded, const juce::String& path)
                                      { instrumentLoadFinished(succeeded, path); });
    writeEngineState(); // no job exists yet: nothing else reads or writes the answer
    buildInstrumentList(folders);
    createParameters();
}

// A lookup waiting for the user's folder gives up first, then the running job is asked to
// stop: a load ends at its next progress report instead of the pool waiting out its time-out.
// The lookup goes before the settings it refers to.
CKJX::~CKJX()
{
    sampleLookup->abort();
    loadPool.removeAllJobs(true, kLoadJobStopTimeoutMs);
    instrument.setDelegate(nullptr);
    sampleLookup.reset();
    settings->saveIfNeeded();
    settings.reset();
}

// Every component without a look-and-feel of its own then draws with this instance's, until a
// newer instance makes its own the default; when that one goes, this one's is the default again.
// The framework is told on the message thread: later, for a host that constructs off it.
void CKJX::makeLookAndFeelDefault()
{
    lookAndFeel.makeDefault();
}

void CKJX::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    instrument.setSampleRate(static_cast<float>(sampleRate));
}

namespace
{
// Audio thread: whether every sample the engine may have written into the block is a finite
// number. The channels of the pairs that it reports silent hold the zeros it cleared them to.
bool renderedSamplesFinite(const MInstrument& engine, const float* const* channels, int numChannels,
                           int numSamples) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
        if (engine.mayHaveSound(channel / 2) && !allSamplesFinite(channels[channel], numSamples))
            return false;
    return true;
}
} // namespace

// Audio thread. While a load or state job holds the engine the block is silent and its events
// are dropped, as they were while processing is suspended in the framework's client. The jobs
// do not suspend processing there: the client would then not call this at all, and an offline
// block could not wait for them. Waiting holds the client's callback lock, which nothing of the
// jobs takes.
void CKJX::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    followVst2ProcessLevel();
    const bool offline = isNonRealtime();
    if (offline)
        awaitJobsOffline();
    if (!instrument.beginHostBlock())
    {
        buffer.clear();
        midiMessages.clear();
        instrument.passSilentBlock(buffer.getNumSamples());
        return;
    }
    instrument.setRenderingOffline(offline);
    const bool echo = !offline && editorLink.wantsNoteEchoes();
    for (const auto metadata : midiMessages)
        queueMidiMessage(metadata.data, metadata.numBytes, metadata.samplePosition, echo);
    midiMessages.clear();
    readPlayHead();
    float* const* channels = buffer.getArrayOfWritePointers();
    instrument.renderBlock(channels, buffer.getNumChannels(), buffer.getNumSamples());
    // The last line of defence: a sample that is not a finite number poisons every bus and
    // effect after this plug-in, and at an integer output it is a full-scale blast. Such a block
    // goes out silent, and the filter and effects start the next one from silence.
    if (!renderedSamplesFinite(instrument, channels, buffer.getNumChannels(), buffer.getNumSamples()))
    {
        buffer.clear();
        instrument.clearFilterAndEffectMemory();
    }
    meterBlock(buffer);
    instrument.endHostBlock();
}

// Audio thread.
void CKJX::followVst2ProcessLevel() noexcept
{
    constexpr juce::int32 kGetCurrentProcessLevel = 23;
    constexpr juce::pointer_sized_int kProcessLevelOffline = 4;
    if (vst2Host)
        setNonRealtime(vst2Host(kGetCurrentProcessLevel, 0, 0, nullptr, 0.0f) == kProcessLevelOffline);
}

void CKJX::handleVstHostCallbackAvailable(std::function<VstHostCallbackType>&& callback)
{
    vst2Host = std::move(callback);
}

// Audio thread, offline only: sleeps a millisecond at a time while a job is queued or running.
void CKJX::awaitJobsOffline() noexcept
{
    using Clock = std::chrono::steady_clock;
    if (!isLoading() || newestJobSerial.load() == abandonedJobSerial)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kOfflineLoadWaitMs);
    while (isLoading())
    {
        if (Clock::now() >= deadline)
        {
            abandonedJobSerial = newestJobSerial.load();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Audio thread.
void CKJX::queueMidiMessage(const juce::uint8* data, int numBytes, int samplePosition, bool echo) noexcept
{
    if (numBytes < 1 || numBytes > kLongestPlayedMessage)
        return;
    const juce::uint8 status = data[0];
    if (echo && isEchoedKind(status))
        editorLink.pushNoteEcho(data, numBytes, samplePosition);
    instrument.queueMidiEvent(status & midi::kKindMask, status & midi::kChannelMask,
                              numBytes > 1 ? data[1] : 0, numBytes > 2 ? data[2] : 0, samplePosition);
}

// Audio thread. Fields the host leaves out, and values no engine could use, keep the last ones.
void CKJX::readPlayHead() noexcept
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm) && *bpm > 0.0)
        instrument.hostTempo = static_cast<float>(*bpm);
    if (const auto signature = position->getTimeSignature();
        signature.hasValue() && signature->denominator > 0)
        instrument.timeSignatureDenominator = signature->denominator;
}

void CKJX::reset()
{
    instrument.releaseAllVoicesFromOutside(false);
}

juce::AudioProcessorEditor* CKJX::createEditor()
{
    return new CKJXGUI(*this);
}

bool CKJX::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// Load thread.
bool CKJX::loadingProgress(float fraction, const std::string&, const std::string&)
{
    editorLink.setLoadingProgress(fraction);
    const CLoadJob* job = CLoadJob::current();
    return job == nullptr || !job->shouldExit();
}

// Load thread.
void CKJX::locateMissingSample(const std::string& samplePath, char* answer)
{
    sampleLookup->locateMissingSample(samplePath, answer);
}

void CKJX::groupsChanged()
{
    editorLink.requestRefresh();
}

void CKJX::parametersChanged()
{
    editorLink.requestRefresh();
}

void CKJX::clearPeakLevels() noexcept
{
    for (auto& level : peakLevels)
        level.store(0.0f, std::memory_order_relaxed);
}

float CKJX::getPeakLevel(int slot) const noexcept
{
    if (slot < 0 || slot >= kNumPeakSlots)
        return 0.0f;
    return peakLevels[static_cast<size_t>(slot)].load(std::memory_order_relaxed);
}

// Audio thread.
void CKJX::meterBlock(const juce::AudioBuffer<float>& buffer) noexcept
{
    if (isNonRealtime())
        return;
    float left = 0.0f;
    float right = 0.0f;
    const int channels = std::min(buffer.getNumChannels(), kNumMeteredChannels);
    for (int channel = 0; channel < channels; ++channel)
    {
        // A silent channel raises no slot: only the pairs the engine may have filled are read.
        if (!instrument.mayHaveSound(channel / 2))
            continue;
        const float magnitude = buffer.getMagnitude(channel, 0, buffer.getNumSamples());
        raisePeakLevel(channel, magnitude);
        float& side = (channel % 2 == 0) ? left : right;
        side = std::max(side, magnitude);
    }
    raisePeakLevel(kLeftPeakSlot, left);
    raisePeakLevel(kRightPeakSlot, right);
}

// Audio thread.
void CKJX::raisePeakLevel(int slot, float magnitude) noexcept
{
    auto& level = peakLevels[static_cast<size_t>(slot)];
    if (magnitude > level.load(std::memory_order_relaxed))
        level.store(magnitude, std::memory_order_relaxed);
}

juce::String CKJX::instrumentFoldersKey()
{
    return juce::String(static_cast<juce::int32>(JucePlugin_PluginCode)) + ".instruments";
}

// The per-user configuration folder (~/.config on Linux, the roaming application data on
// Windows) rather than JUCE's Linux default, a visible folder in the home folder.
juce::File CKJX::settingsFile()
{
    const auto options = settingsOptions();
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile(options.folderName)
        .getChildFile(options.applicationName)
        .withFileExtension(options.filenameSuffix);
}

juce::PropertiesFile::Options CKJX::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = kSettingsApplicationName;
    options.filenameSuffix = kSettingsFileSuffix;
    options.folderName = kSettingsFolderName;
    options.osxLibrarySubFolder = kSettingsMacLibraryFolder;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = kSettingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    options.processLock = nullptr;
    return options;
}

juce::String getPluginFilePath()
{
    return juce::String::fromUTF8(
        platform::moduleFilePath(reinterpret_cast<const void*>(&createPluginFilter)).c_str());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    platform::raiseOpenFileLimit(kOpenFileLimit);
    return new CKJX();
}
