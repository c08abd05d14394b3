#pragma once

#include "MAudioClock.h"
#include "MGroupSettings.h"
#include "MInstrumentSettings.h"
#include "MLFO.h"
#include "MMidiEvent.h"
#include "MParameterExchange.h"
#include "MSettingChange.h"
#include "ZUQDelegate.h"
#include "ZUQThreadClient.h"
#include "dsp/MEffectsRack.h"
#include "dsp/MMasterFilter.h"
#include "platform/EngineMutex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MGroup;
class MVoice;
struct MVoiceRun;
class MZone;

// Everything MInstrument::updateParameters derives from the settings. It is built whole on
// the calling thread and adopted whole by the audio thread at a block boundary.
struct MDerivedParameters
{
    float outputGainTarget = 1.0f;
    float panGainLeft = 1.0f;
    float panGainRight = 1.0f;
    std::uint32_t lfoIncrement = 0;
    bool lfoTableValid = false; // false: the shape is unknown and the table stays as it was
    MLFO::Table lfoTable{};
    bool filterDesigned = false;   // false: the master filter is off and keeps its coefficients
    MBiquadRecord filter{};        // coefficients of both channels (the memory is not used)
    MInstrumentSettings effects{}; // the settings the effects rack takes its parameters from
};

// The engine of one plug-in instance: the loaded instrument, the voice pool, the MIDI event
// queues, the LFO, the master filter and the effects rack.
class MInstrument : public ZUQThreadClient
{
public:
    // Pitch-bend ratio and output gain move this much per sample toward their targets.
    static constexpr float kRampStep = 0.01f;
    // Sample rate until the host prepares playback.
    static constexpr float kDefaultSampleRate = 44100.0f;
    // An output gain target below this is silence.
    static constexpr float kSilenceGainFloor = 0.000001f;
    // Master filter cutoff: kCutoffLowest + kCutoffSpan x the 0..1 setting, in whole hertz.
    static constexpr float kCutoffLowest = 20.0f;
    static constexpr float kCutoffSpan = 19980.0f;
    static constexpr float kMasterFilterQ = 1.0f;
    // Every output sample is clamped to +-kClipLimit when the instrument asks for clipping.
    static constexpr float kClipLimit = 1.0f;
    // The voices render runs of at most this many samples between event dispatches.
    static constexpr int kMaxRunFrames = 256;

    MInstrument();
    ~MInstrument();
    MInstrument(const MInstrument&) = delete;
    MInstrument& operator=(const MInstrument&) = delete;

    // ---- Engine object and render loop ------------------------------------------------------

    // setDefaults, clear and createDefault: constructor or load thread, while suspended.
    void setDefaults();
    void clear();
    void createDefault();
    void applyEngineSettings();
    // Host's prepare thread, never while a block renders. Derives every parameter again.
    void setSampleRate(float sampleRate);
    // Load thread. Setting the flag returns only once no block is being rendered, nor any host
    // block between beginHostBlock and endHostBlock.
    void setSuspended(bool shouldBeSuspended);
    bool isSuspended() const noexcept { return suspended.load(); }
    // Audio thread: brackets all that a host block does with the engine (its events, the play
    // head, the render and what is read after it), so that a suspension waits for the whole
    // block. False, with nothing bracketed, while the engine is suspended: the block must then
    // leave the engine alone. Each true is followed by one endHostBlock.
    bool beginHostBlock() noexcept;
    void endHostBlock() noexcept;
    // Audio thread, before a block: whether the host renders it offline. Offline, a streaming
    // voice that is about to read a half whose refill has not been served waits for the engine
    // thread (awaitRefills), and refill requests wake the thread at once.
    void setRenderingOffline(bool offline) noexcept { renderingOffline = offline; }
    bool isRenderingOffline() const noexcept { return renderingOffline; }
    // Any thread; from the audio thread (controllers) the result applies at once.
    void updateParameters();
    // Audio thread. Moves the engine's clock by the block's length, also while suspended.
    void renderBlock(float* const* channels, int numChannels, int numSamples);
    // Audio thread: a host block that leaves the engine alone (while it is suspended) still moves
    // its clock, which only the audio thread reads and writes.
    void passSilentBlock(int numSamples) noexcept { audioClock.advance(numSamples); }
    // Audio thread, between blocks: the master filter and every effect forget what they were
    // given so far, so that the next block starts from silence. The settings, the voices and
    // what they play stay. Allocates nothing.
    void clearFilterAndEffectMemory() noexcept;
    // Audio thread, after renderBlock: whether output pair p may hold anything but silence in the
    // block rendered last: a voice was mixed into it, or it is the first pair, which the master
    // filter and the effects (with their tails) fill without voices too. Every other pair, and
    // every channel of no pair, was left silent.
    bool mayHaveSound(int pair) const noexcept { return pair >= 0 && (soundingPairs & pairBit(pair)) != 0; }
    // Once, before any other thread uses the engine.
    void setDelegate(ZUQDelegate* newDelegate) noexcept { delegate = newDelegate; }
    ZUQDelegate* getDelegate() const noexcept { return delegate; }

    // Any thread: the host's prepare sets it while a load job may read it.
    float getSampleRate() const noexcept { return sampleRate.load(std::memory_order_relaxed); }
    int getLastNote() const noexcept { return lastNote; }
    float getLfoOutput() const noexcept { return lfoValue * settings.lfoDepth; }
    bool isPitchBendMoving() const noexcept { return pitchBendMoving; }
    float getPitchBendRatio() const noexcept { return pitchBendRatio; }
    // Any thread.
    float getPitchBend() const noexcept { return pitchBend.load(std::memory_order_relaxed); }
    // Any thread (the editor's bend control): the next block aims the ratio at the position's
    // pitch, and the render loop moves the ratio there.
    void setPitchBend(float position) noexcept;

    // ---- Settings changed by other threads --------------------------------------------------
    //
    // Host parameters and editor actions change instrument and group settings only through
    // changeSetting: the render reads the settings records without a lock, so no other thread
    // writes them while a block renders.
    // - A change made while no block renders and no load or state job holds the structure guard
    //   is applied at once on the calling thread. One made meanwhile waits (the newest value of
    //   each field) and is applied by the audio thread at the end of that block, or, after a
    //   job, at the job's end (applyWaitingSettingChanges), the end of the next block or the
    //   next change, whichever comes first. Changes apply in the order they were made.
    // - Applying writes the fields, recomputes the zones of every group changed (updateZones)
    //   and, when an instrument setting changed, derives the parameters again
    //   (updateParameters, adopted whole at the start of the next block); ZUQDelegate::
    //   parametersChanged reports every applied batch, so a refresh shows what applied.
    // - A group index outside the group list when the change applies changes nothing.
    // So every change takes effect from the next block on, whichever thread makes it.

    // Changes that may wait at once; more are dropped and counted (a newer change of a waiting
    // field takes its place and counts as none).
    static constexpr size_t kSettingChangeCapacity = 256;

    // Any thread but the audio thread inside a block (the audio thread before or after a block
    // included): no allocation; tries the structure guard and holds the event mutex while it
    // applies.
    void changeSetting(const MSettingChange& change) noexcept;
    // Load thread at the end of a job, structure guard held: applies the changes that waited,
    // after deriving the zones and the parameters again if the host prepared another sample
    // rate meanwhile.
    void applyWaitingSettingChanges() noexcept;
    // Any thread but the audio thread, structure guard held (so that the groups stay): copies
    // the instrument's settings and every group's as they stand between two blocks, so that
    // what the audio thread itself writes (controllers, the LFO on the pan) is never read half
    // way through a block. With no block rendering the copy is made at once; else the audio
    // thread makes it at the end of the block in progress, which the call waits for.
    void copySettings(MInstrumentSettings& instrumentSettings, std::vector<MGroupSettings>& groupSettings);
    // Any thread.
    std::uint64_t getDroppedSettingChangeCount() const noexcept
    {
        return droppedSettingChanges.load(std::memory_order_relaxed);
    }

    // ---- MIDI event queue and dispatch ------------------------------------------------------

    // Events the queue holds between two blocks. It never grows: past this, each new event
    // takes the place of the oldest one waiting, which is dropped and counted.
    static constexpr size_t kEventQueueReserve = 4096;

    // Any thread; takes the event mutex only to append, and never allocates. Data bytes are cut
    // to 7 bits; the offset kMidiOffsetNow means the first sample of the next block.
    void queueMidiEvent(int status, int channel, int data1, int data2, int sampleOffset);
    // Any thread: events dropped so far because the queue was full.
    std::uint64_t getDroppedEventCount() const noexcept
    {
        return droppedEvents.load(std::memory_order_relaxed);
    }
    void queueMidiMessage(std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2, int sampleOffset);
    // Audio thread, once per sample before anything else of it.
    void processEvents(int sampleIndex, bool lastSample);
    // Any thread: queues a zero value for every controller that a reset clears.
    void resetAllControllers();

    // ---- Groups -----------------------------------------------------------------------------

    // Changes of the active-group list apply at once on the audio thread (dispatch) and
    // whenever no block is dispatching events (between blocks, while suspended, before the
    // first block). A change asked for from another thread while a block dispatches is
    // applied by the audio thread at the end of that block. groupsChanged is reported on
    // the thread that applies the change.

    // Load thread while suspended, or construction.
    MGroup* addGroup(const std::string& name);
    void deleteAllGroups();
    int getNumGroups() const noexcept { return static_cast<int>(groups.size()); }
    MGroup* getGroup(int index) const noexcept;
    // The current group is written under the structure guard (the editor's selection, a load,
    // a state restore) and may be read on any thread; the group itself stays only while the
    // reader holds the guard.
    MGroup* getCurrentGroup() const noexcept { return currentGroup.load(std::memory_order_acquire); }
    void setCurrentGroup(int index) noexcept;
    int getCurrentGroupIndex() const noexcept;
    // Any thread.
    bool isGroupActive(const MGroup* group) const noexcept;
    // Any thread; inside a block's dispatch the change waits for the block's end.
    void activateGroup(MGroup* group);
    void deactivateGroup(MGroup* group);
    void deactivateAllGroups();
    // Audio thread, first step of every dispatched event.
    void updateGroupActivation(const MMidiEvent& event);
    // Audio thread (dispatch): the controller or program test of one group.
    void updateGroupTrigger(MGroup* group);

    // ---- Voice pool -------------------------------------------------------------------------

    // Construction, destruction, or the load thread while suspended. createVoices builds
    // activePolyphony voices (bounded to the record's range): streaming voices with their
    // halves when activeStreaming is on, memory voices otherwise. The slot array and the voice
    // list always agree in size, also when an allocation fails. False when a streaming voice's
    // halves could not be allocated (that voice plays silence).
    bool createVoices();
    void deleteVoices();
    // Audio thread (dispatch).
    void noteOn(MGroup* group, const MMidiEvent& event);
    void chokeExclusiveGroup(std::int32_t id);
    // Never null: a silent voice, or the stolen oldest one.
    MVoice* allocateVoice();
    MVoice* findVoiceForNoteOff(std::uint8_t note, std::uint8_t channelTag);
    // Audio thread, or the load thread while suspended: pending starts begin.
    void stopAllVoices();
    // Audio thread (controllers). Nothing while suspended.
    void releaseAllVoices(bool onlySustained, bool fast);
    // Any thread but the audio thread (the processor's reset, the editor's panic): releases
    // every sounding voice, fast or at its own rate. Skipped, with false, while a load or state
    // job holds the structure guard or the engine is suspended.
    bool releaseAllVoicesFromOutside(bool fast);
    // Load thread while suspended: stops every voice at once and drops pending starts (zones
    // being deleted).
    void silenceAllVoices();
    int getNumVoices() const noexcept { return static_cast<int>(voices.size()); }
    MVoice* getVoice(int index) const noexcept;

    // ---- Engine thread ----------------------------------------------------------------------

    // Engine thread, under the client-list lock: serves at most one pending refill request
    // of every sounding streaming voice. Nothing while suspended or not streaming.
    void threadCallback() override;
    // Any thread: one wake-up of the engine thread for one refill request, made before the call.
    // Inside this engine's block rendered in real time the wake-ups are kept and given together
    // when the block ends: the thread then wakes once for all the block's requests, and the audio
    // thread pays for waking a sleeping thread once per block, not once per request. Offline
    // they are given at once, so that the refill runs while the block goes on.
    void wakeEngineThread() noexcept;

    // A block rendered offline waits for the engine thread's refills this long in all. A pass
    // that serves 256 voices of the largest stream buffers takes tens of milliseconds here; only
    // a disk that stalls comes near this.
    static constexpr int kOfflineRefillWaitMs = 5000;
    // Audio thread, offline: waits until a streaming voice's count of refill requests not yet
    // served (`pending`) reaches 0. True when it did; false when the engine is suspended (the
    // engine thread then serves none of its voices, and the job waits for this block), when the
    // block's kOfflineRefillWaitMs are spent, or when an earlier block spent them and the engine
    // thread has not completed a pass since (a stalled disk costs one such wait, not one per
    // half). Takes no lock the engine thread holds across a read.
    bool awaitRefills(const std::atomic<std::int32_t>& pending);

    // ---- Instrument file --------------------------------------------------------------------

    // Load thread, while suspended; an engine the caller left running is suspended for the
    // load, so that no refill of the engine thread overlaps it. Takes the structure guard
    // itself and lets it go while the delegate locates a missing sample (which may wait for the
    // message thread), so the caller must not hold the guard. An allocation that fails ends the
    // load with false.
    bool load(const std::string& path);
    // Any thread; touches no engine state. Returns the colour, or 0 when the head is refused.
    static std::int32_t readInfo(const std::string& path, std::string& text, bool wantVendor);

    // ---- Structure guard --------------------------------------------------------------------

    // Held by a load or state job while it replaces groups, zones or voices. Other threads
    // only try it; the audio thread never takes it.
    platform::EngineMutex& getStructureGuard() noexcept { return structureGuard; }

    // ---- Fields -----------------------------------------------------------------------------

    MInstrumentSettings settings;
    std::string title;
    std::string vendor;
    std::vector<std::uint8_t> image;
    std::string info;
    std::string layoutXml;
    std::vector<MGroup*> groups; // owned
    std::vector<MVoice*> voices; // owned
    std::vector<std::string> stringList;

    float hostTempo = 120.0f;         // written by the processor's audio callback
    int timeSignatureDenominator = 4; // written by the processor's audio callback

private:
    friend class MInstrumentTestAccess;
    friend class MInstrumentReader;

    void applyDerived(const MDerivedParameters& derived);
    MDerivedParameters deriveParameters() const;
    bool onAudioThread() const noexcept;
    void adoptBlockParameters();
    void beginSettingsBlock() noexcept;
    void endSettingsBlock() noexcept;
    void waitSettingChange(const MSettingChange& change) noexcept;
    void applySettingChanges() noexcept;
    struct SettingsCopy
    {
        MInstrumentSettings* instrument;
        MGroupSettings* groups;
        size_t groupCount;
        std::atomic<bool> made{false};
    };
    void makeSettingsCopy(SettingsCopy& copy) const noexcept;
    int runFrames(int sample, int numSamples) const noexcept;
    MVoiceRun prepareRun(int frames) noexcept;
    void stepRamps() noexcept;
    void applyLfo() noexcept;
    void mixVoices(const MVoiceRun& run, float* const* channels, int numChannels, int offset, int voiceCount);
    void mixFrames(float* const* channels, int pair, int offset, int from, int to) noexcept;
    void processPairs(float* const* channels, int numChannels, int offset, int frames) noexcept;

    // MIDI dispatch.
    static std::vector<MMidiEvent> makeEventQueue();
    static std::uint8_t releaseVelocity(std::uint8_t noteOnVelocity, double heldMilliseconds,
                                        float releaseDecay) noexcept;
    void takePendingEvents();
    void dispatchDueEvents(int sampleIndex, bool lastSample);
    void dispatchEvent(const MMidiEvent& event);
    void startNote(const MMidiEvent& event);
    void triggerReleases(const MMidiEvent& event);
    void releaseNote(std::uint8_t note, std::uint8_t channelTag);
    void applyController(std::uint8_t number, std::uint8_t value);
    void setGroupScales(float MGroupSettings::*scale, float value);
    void applyPitchBend(std::uint8_t low, std::uint8_t high);

    // Voice pool. makeVoice is the one place that decides the kind of voice.
    std::unique_ptr<MVoice> makeVoice() const;
    void startZone(MZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag);

    // Active-group list.
    enum class GroupChange : std::uint8_t
    {
        activate,
        deactivate,
        deactivateAll,
    };
    struct GroupCommand
    {
        GroupChange change;
        MGroup* group;
    };
    static constexpr size_t kGroupCommandReserve = 64;
    static std::vector<GroupCommand> makeCommandQueue();
    void requestGroupChange(GroupChange change, MGroup* group);
    bool applyGroupChange(GroupChange change, MGroup* group);
    void setGroupListed(MGroup* group, bool shouldBeListed);
    void finishBlockGroupChanges();
    void switchGroup(MGroup* group, bool on);
    void reportGroupsChanged(int count);

    std::vector<MMidiEvent> pendingEvents = makeEventQueue(); // under eventMutex
    // Once the queue is full it is a ring: the index of its oldest event, under eventMutex.
    size_t pendingOldest = 0;
    std::atomic<std::uint64_t> droppedEvents{0};
    std::vector<MMidiEvent> blockEvents = makeEventQueue();
    std::vector<MGroup*> activeGroups; // capacity kept at the group count
    // Group changes asked for while a block dispatches, under eventMutex. The block's last
    // sample applies them, so none waits between blocks (and none outlives its group).
    std::vector<GroupCommand> groupCommands = makeCommandQueue();
    // True from the first sample of a block with events to its last sample; set and
    // cleared by the audio thread under eventMutex.
    std::atomic<bool> dispatchingBlock{false};
    std::FILE* embeddedFile = nullptr; // owned while an embedded-samples instrument is loaded
    std::vector<MVoice*> voiceSlots;
    // The pool holds MDSVoice voices. Set while the pool is built, which the engine thread
    // never overlaps (suspension, or construction before registration).
    bool streamingPool = false;
    std::uint8_t lastVelocity[128];
    double noteOnTime[128]; // engine milliseconds (audioClock)
    std::uint8_t controllerValues[128];
    std::uint8_t program = 0;
    std::int32_t blockEventIndex = 0;
    std::atomic<MGroup*> currentGroup{nullptr};
    std::atomic<bool> suspended{false};
    // Blocks in progress on the audio thread: a host block and the render inside it.
    std::atomic<int> rendering{0};
    // Written by the audio thread before each block, read by it and its voices.
    bool renderingOffline = false;
    // When the current offline block stops waiting for refills; none before its first wait.
    std::chrono::steady_clock::time_point refillWaitDeadline{};
    bool refillWaitStarted = false;
    // The engine thread's completed passes when an offline block last spent its wait, if one did.
    bool refillWaitsStalled = false;
    std::uint64_t stalledAtPass = 0;
    // Wake-ups of the engine thread asked for inside the block being rendered (audio thread only).
    int blockWakeUps = 0;
    // Set with every refill request and taken by the engine thread's pass, which puts it back
    // when a voice still has a request after the pass: a pass that finds it clear has nothing to
    // serve (a block's wake-ups after the first, mostly) and looks at no voice.
    std::atomic<bool> refillsAsked{false};
    bool sustainPedal = false;
    // The audio the engine has been asked for, audio thread only (and the host's prepare, which
    // never overlaps a block); and its time at the sample whose events are being dispatched.
    MAudioClock audioClock{kDefaultSampleRate};
    double eventTime = 0.0;
    std::int32_t lastNote = 60;
    platform::EngineMutex eventMutex;
    ZUQDelegate* delegate = nullptr;
    MLFO lfo;
    float lfoValue = 0.0f;
    MBiquadRecord masterFilter[2]{};
    bool masterFilterOn = false; // a valid design for the current filter type is in place
    MEffectsRack effectsRack;
    float pitchBendRatio = 1.0f;
    float pitchBendTarget = 1.0f;
    bool pitchBendMoving = false;
    std::atomic<float> pitchBend{0.0f};
    std::atomic<bool> pitchBendSet{false}; // the next block aims the ratio at pitchBend
    std::int32_t pitchBendRange = 2;
    float panGainLeft = 1.0f;
    float panGainRight = 1.0f;
    float outputGain = 1.0f;
    float outputGainTarget = 1.0f;
    std::atomic<float> sampleRate{kDefaultSampleRate};
    // The host prepared another rate while a job held the structure guard: the job's end
    // derives the zones and the parameters again.
    std::atomic<bool> sampleRateChangedDuringJob{false};
    // A bit for every output pair that may not be silent in the current block (mayHaveSound); the
    // last bit stands for all the pairs from its own on. Before the first block nothing is known.
    std::uint32_t soundingPairs = ~0u;
    static constexpr std::uint32_t pairBit(int pair) noexcept { return 1u << std::min(pair, 31); }

    // The samples of one run: what the voices read and the mix applies for each, and the frames
    // of the voice being mixed.
    struct RunBuffers
    {
        float bendRatio[kMaxRunFrames];
        bool bendMoving[kMaxRunFrames];
        float lfoOutput[kMaxRunFrames];
        float lfoRatio[kMaxRunFrames];
        float outputGain[kMaxRunFrames];
        float panGainLeft[kMaxRunFrames];
        float panGainRight[kMaxRunFrames];
        float voiceLeft[kMaxRunFrames];
        float voiceRight[kMaxRunFrames];
    };
    RunBuffers runBuffers{};

    MParameterExchange<MDerivedParameters> derivedExchange;
    platform::EngineMutex structureGuard;

    // Settings changes that wait, in the order made, and whether a block reads the settings;
    // both under eventMutex.
    std::array<MSettingChange, kSettingChangeCapacity> waitingSettingChanges{};
    size_t waitingSettingChangeCount = 0;
    bool blockReadsSettings = false;
    std::atomic<std::uint64_t> droppedSettingChanges{0};
    // A copy asked for while a block renders, which the block's end makes; under eventMutex.
    SettingsCopy* settingsCopyRequest = nullptr;
    std::mutex settingsCopiers; // one copy asked for at a time
};
