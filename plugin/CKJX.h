#pragma once

#include "editor/CLookAndFeel.h"
#include "engine/MInstrument.h"
#include "plugin/CDialogs.h"
#include "plugin/CEditorLink.h"
#include "plugin/CKJXState.h"
#include "plugin/CLoadJob.h"
#include "plugin/CMissingSampleLookup.h"
#include "plugin/InstrumentList.h"
#include "plugin/OfflineLoadWait.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The audio processor of one plug-in instance: owns the engine, the settings file, the load
// pool and the link to its editor, and hands every host block to the engine. It lists the
// instruments of its search path as the host's programs, loads them in the background,
// exposes the 93 host parameters and saves and restores its state.
class CKJX : public juce::AudioProcessor, public juce::VSTCallbackHandler, public ZUQDelegate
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
    // Longest a load request waits for a running job before it queues its own.
    static constexpr int kRequestWaitMs = 1000;
    // The editor shows its loading overlay only when a load still runs this much later.
    static constexpr int kLoadingOverlayDelayMs = 1000;
    static constexpr int kNumGroupParameterSets = 10;
    // Text of the alert after a failed load; the path of that load follows.
    static constexpr const char* kLoadFailedText = "Unable to load this instrument: ";

    // What a load request queued.
    enum class LoadRequest
    {
        none,
        load,        // a load job, which applies the state block after a successful load
        restoreOnly, // a state-only job for the instrument last requested
    };

    // Host's constructing thread (normally the message thread). The plug-in asks and tells the
    // user through the system's dialogs.
    CKJX();
    // As above, through `dialogs` instead: tests answer in the user's place.
    explicit CKJX(std::unique_ptr<CDialogs> dialogs);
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
    // Programs: the instrument list. Host threads.
    int getNumPrograms() override;
    // The first entry whose full path is the loaded path exactly; 0 when none is.
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    // The title of the entry; empty outside the list.
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    // Host's state thread. Never waits for a load or state job, nor for the message thread.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Host's state thread: queues the load of the state's instrument, or a state-only job.
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // ---- juce::VSTCallbackHandler: the VST2 client ------------------------------------------

    juce::pointer_sized_int handleVstManufacturerSpecific(juce::int32, juce::pointer_sized_int, void*,
                                                          float) override
    {
        return 0;
    }
    // Host's constructing thread, before any block: what tells the processor, block by block,
    // whether the host renders offline.
    void handleVstHostCallbackAvailable(std::function<VstHostCallbackType>&& callback) override;

    // ---- ZUQDelegate ------------------------------------------------------------------------

    // Load thread. False, cancelling the load, once the pool asks the job to stop.
    bool loadingProgress(float fraction, const std::string& groupName,
                         const std::string& sampleName) override;
    bool reservedQuery() override { return true; }
    void groupsChanged() override;
    // Load thread: searches the sample's folder tree, the remembered "missing folder", and last
    // asks the user, waiting for the answer.
    void locateMissingSample(const std::string& samplePath, char* answer) override;
    void parametersChanged() override;
    void reservedNotification() override {}

    // ---- Levels -----------------------------------------------------------------------------

    void clearPeakLevels() noexcept;
    // Slot 0 to 33; any other slot reads 0.
    float getPeakLevel(int slot) const noexcept;
    // Audio thread: raises the slots from the block; nothing while the host renders offline.
    void meterBlock(const juce::AudioBuffer<float>& buffer) noexcept;

    // ---- Instrument list and loading --------------------------------------------------------

    // Constructing thread or message thread: lists the instruments below the search path and,
    // when there are any, requests the first and stores the search path in the settings.
    void buildInstrumentList(const juce::String& folders);
    juce::String getInstrumentFolders() const;
    // Any thread: the list's files and the title of each, taken together.
    void getInstrumentList(juce::Array<juce::File>& files, juce::StringArray& titles) const;
    // Resolves the list index and the path (a path given wins; the index is then looked up as
    // the file system compares names: exactly on Linux, without regard to case on Windows) and
    // queues a load job, or a state-only job when the path is the one last requested and a
    // state is given with `restore`. Message thread or a host thread, never
    // the audio thread; may wait up to kRequestWaitMs for a running job.
    LoadRequest loadInstrument(int index, juce::String path, juce::MemoryBlock state, bool restore);
    // Any thread: a load or state job is queued or running.
    bool isLoading() const noexcept { return queuedJobs.load() > 0; }
    juce::String getLoadedInstrumentPath() const;
    int getLoadedInstrumentIndex() const;
    juce::String getRequestedInstrumentPath() const;
    // Settings key of the search path: the plug-in code as a signed decimal, then ".instruments".
    static juce::String instrumentFoldersKey();
    // The per-user settings file, shared by both formats.
    static juce::File settingsFile();
    static juce::PropertiesFile::Options settingsOptions();

    // ---- Settings changes: host parameters and editor actions --------------------------------
    //
    // The one road by which anything but the engine's own MIDI changes an instrument or group
    // setting. The render reads the settings records without a lock, so no other thread may
    // write them while a block renders: a change is handed to the engine
    // (MInstrument::changeSetting), which writes it at once when no block renders and no load or
    // state job holds the engine, and otherwise keeps the newest value of each field until the
    // block (or the job) has ended. For every caller, host parameter or editor control alike:
    // - values: the field takes the value given, in the record's own units (the glide time
    //   parameter converts seconds to milliseconds before it calls);
    // - when they apply: from the next block on; an instrument setting's derived values
    //   (updateParameters) are adopted whole at that block's start, a group's zones
    //   (updateZones) are recomputed before it; a group index without a group changes nothing;
    // - the refresh: the editor's asynchronous refresh is requested at once, and again by the
    //   engine (parametersChanged) when the change applies, so a refresh shows what applied.
    // Any thread, the audio thread included (hosts set parameters there before a block); the
    // editor calls them on the message thread for every control that changes a setting. No
    // allocation; the structure guard is only tried, the event mutex held only while a change
    // is written. What they wrote is read back, as the state writer does, through
    // MInstrument::copySettings (structure guard held), never from the records directly: the
    // audio thread's own controllers write them during a block.
    void writeInstrumentSetting(float MInstrumentSettings::*field, float value) noexcept;
    void writeInstrumentSetting(std::int32_t MInstrumentSettings::*field, std::int32_t value) noexcept;
    void writeGroupSetting(int groupIndex, float MGroupSettings::*field, float value) noexcept;
    void writeGroupSetting(int groupIndex, std::int32_t MGroupSettings::*field, std::int32_t value) noexcept;

    CEditorLink& getEditorLink() noexcept { return editorLink; }
    // Message thread: the per-user settings file, where the editor keeps what it remembers.
    juce::PropertiesFile& getSettings() noexcept { return *settings; }
    // Message thread: every window the plug-in or its editor opens goes through these.
    CDialogs& getDialogs() noexcept { return *dialogs; }
    // This instance's own look-and-feel, for the message thread: it keeps its instrument's
    // popup-menu highlight for the time it is the default.
    CLookAndFeel& getInstanceLookAndFeel() noexcept { return lookAndFeel; }
    // Any thread: changes whenever a load job begins or ends changing the engine and whenever
    // the instrument list is rebuilt. A menu of the groups or of the list answers only while it
    // is the one it was built at.
    std::uint64_t getInstrumentGeneration() const noexcept { return instrumentGeneration.load(); }

    MInstrument instrument;
    // The result of the last load; written by load jobs.
    std::atomic<bool> lastLoadSucceeded{true};
    // Raised by the audio thread, read and zeroed by the editor's meters.
    std::array<std::atomic<float>, kNumPeakSlots> peakLevels;

private:
    // "Output 1" to "Output 16", each stereo and active; no input.
    static BusesProperties outputBuses();
    // Constructor: the 93 host parameters in their three groups.
    void createParameters();
    // Constructor.
    void makeLookAndFeelDefault();
    // Audio thread.
    void queueMidiMessage(const juce::uint8* data, int numBytes, int samplePosition, bool echo) noexcept;
    // Audio thread.
    void readPlayHead() noexcept;
    // Audio thread: a VST2 host tells whether it renders offline only when asked for its process
    // level, which it may change between any two blocks; the client asks only when processing
    // resumes.
    void followVst2ProcessLevel() noexcept;
    // Audio thread, host rendering offline: waits for the jobs queued or running, at most
    // kOfflineLoadWaitMs; a job that outlasts the limit is not waited for again by later blocks,
    // until another is requested.
    void awaitJobsOffline() noexcept;
    // Audio thread.
    void raisePeakLevel(int slot, float magnitude) noexcept;

    // A job counted as queued; with a restored state, that state becomes the writer's answer.
    std::unique_ptr<CLoadJob> makeJob(const juce::String& name, CLoadJob::Body body,
                                      const juce::MemoryBlock* restoredState, const juce::String& path,
                                      std::uint64_t serial);
    // The request's colour and overlay for the editor, if one is open.
    void showLoadRequest(juce::uint32 colour);
    // Load thread.
    void loadJob(CLoadJob& job, const juce::String& path, int index, const juce::MemoryBlock& state,
                 std::uint64_t serial);
    // Load thread.
    void restoreStateJob(const juce::String& path, const juce::MemoryBlock& state, std::uint64_t serial);
    // Any thread: hands one settings change to the engine and asks the editor for a refresh.
    void writeSetting(const MSettingChange& change) noexcept;
    // Message thread: hides the overlay and refreshes editor and host, or reports the failure
    // of the load of `path`.
    void instrumentLoadFinished(bool succeeded, const juce::String& path);

    // Load thread, structure guard held: applies a saved state's settings part.
    void applyState(const juce::MemoryBlock& settingsPart);
    // Load thread, structure guard held: a job is about to change the engine; the writer
    // answers the engine's state as it stands now, unless a restored state is pending.
    void beginEngineChange();
    // Load thread, structure guard held: the job of `serial` changed the engine. After a
    // success the engine holds the session (and any restored state up to this job);
    // after a failure the writer keeps its answer.
    void endEngineChange(bool succeeded, std::uint64_t serial);
    // stateLock and the structure guard held.
    void writeEngineState();

    const juce::String pluginName;
    // Made the process's default look-and-feel; outlives the settings.
    CLookAndFeel lookAndFeel;
    std::unique_ptr<juce::PropertiesFile> settings;
    CEditorLink editorLink;

    // The instrument list and the loading fields, under listLock.
    mutable juce::CriticalSection listLock;
    juce::String instrumentFolders;
    juce::Array<juce::File> instrumentFiles;
    InstrumentTitles instrumentTitles{kInstrumentTitleSlots};
    juce::String loadedInstrumentPath;
    int loadedInstrumentIndex = -1;
    juce::String requestedInstrumentPath;

    // Serialises load requests, which may come from two kinds of thread.
    juce::CriticalSection requestLock;
    std::uint64_t nextJobSerial = 1; // under requestLock

    // What the state writer answers while it cannot read the engine, under stateLock: the
    // engine's state before the running job changed it, or a restored state that was not
    // applied (yet, or at all because its load failed), so that a host saving meanwhile keeps
    // the path and settings of the session.
    juce::CriticalSection stateLock;
    juce::MemoryBlock stateAnswer;
    bool restorePending = false;
    std::uint64_t pendingRestoreSerial = 0;
    bool engineHoldsSession = true; // false after a failed load
    bool engineChanging = false;    // a load job is between its start and its end

    std::atomic<int> queuedJobs{0};
    // The serial of the job queued last, and (audio thread only) the last one an offline block
    // gave up waiting for.
    std::atomic<std::uint64_t> newestJobSerial{0};
    std::uint64_t abandonedJobSerial = 0;
    std::function<VstHostCallbackType> vst2Host;
    std::atomic<std::uint64_t> instrumentGeneration{0};
    // Declared before the lookup, which asks through them.
    std::unique_ptr<CDialogs> dialogs;
    // Declared before the pool, so that it outlives the pool's jobs; it refers to settings.
    std::unique_ptr<CMissingSampleLookup> sampleLookup;
    juce::ThreadPool loadPool{1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKJX)
};

// Full path of the module file holding the plug-in (the test program when linked into one);
// empty when unknown.
juce::String getPluginFilePath();
