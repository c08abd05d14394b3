#pragma once

#include "engine/MInstrument.h"
#include "plugin/CEditorLink.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

// The audio processor of one plug-in instance: owns the engine, the settings file, the load
// pool and the link to its editor, and hands every host block to the engine.
class CKJX : public juce::AudioProcessor, public ZUQDelegate
{
public:
    static constexpr int kNumOutputBuses = 16;
    // Channels with a slot of their own in peakLevels; slots 32 and 33 hold the largest
    // left (even) and right (odd) channel peaks.
    static constexpr int kNumMeteredChannels = 32;
    static constexpr int kLeftPeakSlot = 32;
    static constexpr int kRightPeakSlot = 33;
    static constexpr int kNumPeakSlots = 34;
    // Longest the destructor waits for a running load job.
    static constexpr int kLoadJobStopTimeoutMs = 5000;
    // Settings file: written this long after a change, and when the processor goes.
    static constexpr int kSettingsSaveDelayMs = 3000;

    // Host's constructing thread (normally the message thread).
    CKJX();
    // Message thread.
    ~CKJX() override;

    // ---- juce::AudioProcessor ---------------------------------------------------------------

    const juce::String getName() const override { return pluginName; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    // Audio thread.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // Host's thread: releases every sounding voice, unless a load or state job holds the engine.
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int index) override {}
    const juce::String getProgramName(int index) override { return {}; }
    void changeProgramName(int index, const juce::String& newName) override {}
    void getStateInformation(juce::MemoryBlock& destData) override {}
    void setStateInformation(const void* data, int sizeInBytes) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // ---- ZUQDelegate ------------------------------------------------------------------------

    bool loadingProgress(float fraction, const std::string& groupName,
                         const std::string& sampleName) override;
    bool reservedQuery() override { return true; }
    void groupsChanged() override;
    void locateMissingSample(const std::string& samplePath, char* answer) override {}
    void parametersChanged() override;
    void reservedNotification() override {}

    // ---- Levels -----------------------------------------------------------------------------

    void clearPeakLevels() noexcept;
    // Slot 0 to 33; any other slot reads 0.
    float getPeakLevel(int slot) const noexcept;
    // Audio thread: raises the slots from the block; nothing while the host renders offline.
    void meterBlock(const juce::AudioBuffer<float>& buffer) noexcept;

    // ---- Instrument folders and settings ----------------------------------------------------

    // Takes the search path; scanning it and loading the first instrument come with the
    // instrument list.
    void buildInstrumentList(const juce::String& folders);
    const juce::String& getInstrumentFolders() const noexcept { return instrumentFolders; }
    // Settings key of the search path: the plug-in code as a signed decimal, then ".instruments".
    static juce::String instrumentFoldersKey();
    // The per-user settings file, shared by both formats.
    static juce::File settingsFile();
    static juce::PropertiesFile::Options settingsOptions();

    CEditorLink& getEditorLink() noexcept { return editorLink; }

    MInstrument instrument;
    // Written only by load and state jobs; read anywhere.
    std::atomic<bool> isLoading{false};
    std::atomic<bool> lastLoadSucceeded{true};
    // Raised by the audio thread, read and zeroed by the editor's meters.
    std::array<std::atomic<float>, kNumPeakSlots> peakLevels;

private:
    // "Output 1" to "Output 16", each stereo and active; no input.
    static BusesProperties outputBuses();
    // Audio thread.
    void queueMidiMessage(const juce::uint8* data, int numBytes, int samplePosition, bool echo) noexcept;
    // Audio thread.
    void readPlayHead() noexcept;
    // Audio thread.
    void raisePeakLevel(int slot, float magnitude) noexcept;

    const juce::String pluginName;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::String instrumentFolders;
    CEditorLink editorLink;
    juce::ThreadPool loadPool{1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKJX)
};

// Full path of the module file holding the plug-in (the test program when linked into one);
// empty when unknown.
juce::String getPluginFilePath();
