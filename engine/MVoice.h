#pragma once

#include "MInterleavedFrames.h"
#include "MZone.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

class MInstrument;

// What the voices read from the engine for each frame of a run of output samples, frame k at
// index k: the pitch-bend ratio, whether it moved in that sample, and the LFO output (the LFO
// value times its depth), which modulates the pitch when the LFO is aimed there.
struct MVoiceRun
{
    int frames = 0;
    const float* bendRatio = nullptr;
    const bool* bendMoving = nullptr;
    const float* lfoOutput = nullptr;
    // True when the pitch bend moves in no frame of the run.
    bool bendHolds = false;
    // The pitch ratio of the LFO output in each frame (semitonesToRatio of it), when the engine
    // worked it out once for all voices; voices work it out themselves without it.
    const float* lfoRatio = nullptr;

    // Audio thread.
    float lfoRatioAt(int k) const noexcept;
};

// Where the frames of a block are read: whole frame and fraction. A streaming voice reads the
// frames at the ends of its buffer one by one: those are listed apart, with what they read (their
// points name a frame read anyway, so that the points still grow), and it keeps the stream
// position of each frame and the one after the last.
struct MBlockPoints
{
    std::int64_t frame[kFrameBlock];
    float fraction[kFrameBlock];
    // The frames only grow from the first point to the last.
    bool growing = false;
    int across = 0;
    int acrossAt[kFrameBlock];
    float acrossLeft[kFrameBlock];
    float acrossRight[kFrameBlock];
    double streamAt[kFrameBlock + 1];
};

// One voice playing one zone from memory: a pitch increment and two channel gains from the
// note, an exponential attack, decay, sustain and release envelope, glide, pitch bend and the
// pitch LFO, interpolation at a fractional read position, looping and the end of the zone.
// The voice pool owns it; the render loop has it render runs of frames between the samples at
// which events are dispatched.
//
// A stolen voice fades at the fast rate and keeps the start it was stolen for as its pending
// start, which begins in the frame in which the fade ends.
class MVoice
{
public:
    // The attack aims above full level and is cut at 1; the release aims below silence and
    // ends when it crosses 0. Both therefore end in finite time.
    static constexpr float kAttackTarget = 1.5873016f;      // 1 / 0.63
    static constexpr float kReleaseUndershoot = 0.5873016f; // 0.37 / 0.63
    // Release rate of a fast release and of a stolen voice's fade.
    static constexpr float kFastReleaseRate = 0.02242f;
    // Channel gains move this much per frame toward their targets, and snap to a target
    // closer than that.
    static constexpr double kGainStep = static_cast<double>(0.01f);

    // Read positions are kept below this, so that every frame index the interpolation reads
    // fits in 63 bits.
    static constexpr double kLastReadPosition = 4611686018427387904.0; // 2^62

    // The whole frame and the fraction of a read position kept between 0 and kLastReadPosition.
    struct ReadPoint
    {
        std::int64_t frame;
        float fraction;
    };
    // Audio thread.
    static ReadPoint readPointOf(double readPosition) noexcept
    {
        const double p = readPosition > 0.0 ? std::min(readPosition, kLastReadPosition) : 0.0;
        const auto frame = static_cast<std::int64_t>(p);
        return {frame, static_cast<float>(p - static_cast<double>(frame))};
    }

    MVoice();
    virtual ~MVoice();
    MVoice(const MVoice&) = delete;
    MVoice& operator=(const MVoice&) = delete;

    // Audio thread (dispatch), or the load thread while suspended. A fresh start on a silent
    // voice, a legato restart (new note, same zone and envelope) on a sounding one, or, while
    // a start is pending, the new pending start. True when the voice sounds the start now.
    virtual bool start(MZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag);
    // Audio thread: one frame, a run of one with the engine's current pitch bend and LFO. False
    // when the voice is silent after this frame (outputs then unusable).
    virtual bool renderFrame(float& left, float& right);
    // Audio thread: renders frames first, first + 1, ... of a run into left[k] and right[k] until
    // the run ends, or until a frame in which the voice stopped (a pending start may have begun
    // in it) or a streaming voice changed buffers, and returns the index after the last frame
    // rendered. The frames before that one sounded on the zone the voice played at the call; the
    // last one sounded if the voice is active now, on the zone it plays now. A silent voice
    // renders nothing and returns first.
    virtual int renderRun(const MVoiceRun& run, int first, float* left, float* right);
    virtual MZone* getZone() const noexcept { return zone; }
    // Any thread.
    virtual bool isActive() const noexcept { return active.load(std::memory_order_relaxed); }
    virtual bool isReleased() const noexcept { return released.load(std::memory_order_relaxed); }
    // Any thread: the flags are read when the next run of frames begins.
    virtual void noteOff() noexcept;
    virtual void fastRelease() noexcept;
    // Audio thread, or the load thread while suspended: silent at once; a pending start begins.
    virtual void stop();
    // Audio thread: the voice fades at the fast rate and the next start waits for the fade.
    virtual void steal();
    // Audio thread.
    virtual void clearPending() noexcept;
    virtual std::uint8_t getNote() const noexcept { return note; }
    virtual std::uint8_t getChannel() const noexcept { return channel; }
    virtual double getStartTime() const noexcept { return startTime; }
    virtual void setStartTime(double milliseconds) noexcept { startTime = milliseconds; }
    virtual bool isSustained() const noexcept { return sustained; }
    virtual void setSustained(bool isHeld) noexcept { sustained = isHeld; }
    virtual bool isPendingFor(std::uint8_t pendingForNote, std::uint8_t channelTag) const noexcept;
    // Audio thread: one envelope step; stops the voice when the release ends.
    virtual void updateEnvelope();
    // Audio thread: the frame at a fractional read position of the zone in memory, which it
    // reads directly (a streaming voice replaces both this and getFrame).
    virtual void interpolate(double readPosition, float& left, float& right);
    // Audio thread: one frame of the zone in memory (the index is clamped to the last frame).
    virtual void getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer);

    // Audio thread: the increment from the base increment, glide, pitch bend and pitch LFO (the
    // engine's current values, or those of the frame being rendered when a stop inside a run
    // begins a pending start). An increment that is not a finite number at or above 0 stops the
    // voice.
    void updatePitch();
    // Load thread while suspended, or the audio thread: stops at once and drops a pending start
    // instead of beginning it (zone deletion).
    void silence();

protected:
    // The state that changes from frame to frame, held in locals while a run renders.
    struct PlayState
    {
        double position;
        double increment;
        double gainLeft;
        double gainRight;
        float envelopeLevel;
        float glideRatio;
        bool attackPhase;
    };
    // What the frames read but do not change while the voice plays one start: the zone's
    // envelope coefficients, gain targets and points, the glide and the engine's LFO settings
    // (which only events change, and no event is dispatched inside a run).
    struct FrameTerms
    {
        float attackRate;
        float decayRate;
        float releaseRate;
        bool released;
        bool fastRelease;
        float sustainGain;
        double targetLeft;
        double targetRight;
        bool loops;
        double loopStart;
        double loopEnd;
        double end;
        bool gliding;
        float glideStep;
        float glideTarget;
        float baseIncrement;
        bool lfoPitch;
        bool pitchEveryFrame;
    };
    // The pitch inputs of one frame.
    struct PitchInputs
    {
        float bendRatio;
        float lfoOutput;
    };

    // The engine the zone belongs to; only while a zone is set.
    MInstrument& instrument() const noexcept { return *zone->getOwner(); }

    // Audio thread: the frames of a run from first on, read through reader, which is called as
    // reader.read(position, increment, left, right) for a single frame and returns true when the
    // frames after this one need another reader. A voice whose gains hold reads blocks of frames
    // instead:
    // reader.beginBlock(); the points of the block: a reader that reads at the read positions
    // (kReadsAtPosition) has them noted from the positions; a stream notes its own with
    // reader.notePoints(points, most, steps, step, changed), true in changed when the frames after
    // the last one need another reader (which ends the block), and reader.cutBlock(points, count)
    // keeps the first count of them; for a single frame, reader.notePoint(points, j, position,
    // increment) does the same. Then reader.readGainedBlock(points, count, gains, left, right),
    // and after a block that ended so, reader.changeBuffer(). Defined in MVoiceRender.h for the
    // readers of MVoice and MDSVoice.
    template <typename Reader>
    int renderFrames(Reader& reader, const MVoiceRun& run, int first, float* left, float* right);
    template <typename Reader>
    static bool renderBlockFrames(Reader& reader, const MVoiceRun& run, const FrameTerms& terms,
                                  PlayState& state, bool& settled, int& k, float* left, float* right);
    // Audio thread: the envelope levels of up to `most` frames from the state's, each frame's
    // level, attack and settled flags at index j, stopping before a frame whose step would end
    // the release and after one from which the level holds. Returns the frames stepped; the
    // state is left as it was.
    static int stepLevels(const FrameTerms& terms, const PlayState& state, bool settled, int most,
                          float* levels, bool* attacks, bool* settles) noexcept;
    // Audio thread: the increment each of up to `most` frames from frame `from` of the run moves
    // on by, and the glide after it, as the frames' pitch updates give them, stopping before a
    // frame whose increment no voice could play. Returns the frames stepped; the state is left as
    // it was.
    static int stepIncrements(const FrameTerms& terms, const MVoiceRun& run, int from, const PlayState& state,
                              int most, double* increments, float* glides) noexcept;
    PlayState playState() const noexcept;
    static MChannelGains channelGains(const PlayState& state) noexcept;
    void setPlayState(const PlayState& state) noexcept;
    FrameTerms frameTerms() const noexcept;
    // Audio thread: one envelope step on a level; true when a release has ended. settled says
    // that the decay no longer moves the level (false when unknown).
    static bool stepEnvelope(float& level, bool& attack, bool& settled, const FrameTerms& terms) noexcept;
    // Audio thread: stops the voice in frame k of a run, from the state in locals; a pending start
    // that begins takes its pitch from that frame. The rest of the frame goes on from the fields.
    void stopInFrame(PlayState state, const MVoiceRun& run, int k);

    MZone* zone = nullptr;
    bool mono = false;
    bool streaming = false;
    bool sixteenBit = true;
    std::int32_t bufferFrames = 0;
    std::int32_t interpolation = 0;
    std::atomic<bool> active{false};
    std::atomic<bool> released{false};
    bool attackPhase = false;
    bool sustained = false;
    double startTime = 0.0;
    bool pending = false;
    std::atomic<bool> fastReleased{false};
    MZone* pendingZone = nullptr;
    std::uint8_t pendingNote = 0;
    std::uint8_t pendingVelocity = 0;
    std::uint8_t pendingChannel = 0;
    double increment = 1.0;
    double baseIncrement = 1.0;
    double position = 0.0;
    std::uint8_t note = 0;
    std::uint8_t firstNote = 0;
    std::uint8_t channel = 0;
    double gainLeft = 0.0;
    double gainRight = 0.0;
    float envelopeLevel = 0.0f;
    float velocityGain = 1.0f;
    float glideRatio = 1.0f;
    float glideTarget = 1.0f;
    float glideStep = 0.0f;
    float glideTime = 0.0f;
    float previousFrameLeft = 0.0f;
    float previousFrameRight = 0.0f;

private:
    void beginFresh(MZone* newZone, std::uint8_t newNote, std::uint8_t velocity);
    void setUpGlide(bool fresh, std::uint8_t newNote);

    // Set only while stopInFrame stops the voice.
    const PitchInputs* framePitch = nullptr;
};
