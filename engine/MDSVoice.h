#pragma once

#include "MSoundFile.h"
#include "MVoice.h"
#include "MZone.h"
#include "platform/EngineMutex.h"
#include "platform/ZeroedMemory.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A voice that streams its zone's sample: first the zone's preload (the first N frames from
// the start point), then two alternating half-buffers of N frames each. Entering one half asks
// the engine thread to refill the half just left with the next N frames of the sample, so the
// audio thread never reads a file. N is the frames of one half, which the pool takes from the
// same setting as the zones' preloads.
//
// The audio thread reads the half it plays without a lock; the engine thread fills only a half
// the voice has left. The voice's mutex guards the refill requests, the read position and the
// stream's generation, and neither thread holds it across a read from disk: the engine thread
// takes a request under it, fills without it, and hands the result back under it only when no
// fresh start came in between (which voids the refill). So a note never waits for the disk in
// real time, where a half whose refill comes late plays whatever it holds. When the host renders
// offline, the voice waits for the engine thread before it reads a half not yet refilled.
//
// The engine thread reads through a reader of the zone's sound that the voice keeps open from
// the first refill of a note to the first refill of a note on another zone.
//
// A zone that holds its whole sample (MZone::wholeSampleHeld) needs no stream: a note on it plays
// from the zone's memory as a memory voice does, and asks for no refill.
class MDSVoice : public MVoice
{
public:
    // currentHalf while the zone's preload plays.
    static constexpr std::int32_t kPreload = -1;
    // requestedHalf after a fresh start: half 0, then half 1.
    static constexpr std::int32_t kBothHalves = -1;

    MDSVoice() = default;
    ~MDSVoice() override = default;

    // Pool building (construction, or the load thread while suspended): both halves, zeroed,
    // of `frames` stereo frames each, 16-bit or float. False, with no halves, when frames is
    // below 1 or the memory cannot be had; such a voice plays silence.
    bool allocateBuffers(std::int32_t frames, bool sixteenBit);

    // Audio thread, or the load thread while suspended. A fresh start restarts the stream (a
    // refill of this voice in progress is voided, not waited for) and asks for both halves; a
    // legato restart or a pending start leaves the stream alone.
    bool start(MZone* zone, std::uint8_t note, std::uint8_t velocity, std::uint8_t channelTag) override;
    // Audio thread: the frame at the stream position (the read position passed in is not used:
    // it only decides the loop and the end), then the stream moves on by the increment.
    void interpolate(double readPosition, float& left, float& right) override;
    // Audio thread: as MVoice's, with the frames read from the stream.
    int renderRun(const MVoiceRun& run, int first, float* left, float* right) override;
    // Audio thread: frame f of the buffer played (the preload, through the zone, or a half), or
    // with fromNextBuffer of the half played after it. An index past a half reads its last frame.
    void getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer) override;

    // Audio thread: one refill request for half 0 or 1, or kBothHalves, and one wake-up of the
    // engine thread (given when the engine's block ends, inside one). A wake-up the engine
    // semaphore refuses leaves the request counted, to be served at a later wake-up. Other
    // values are ignored.
    void requestRefill(std::int32_t half);
    // Engine thread: serves one pending request of a sounding voice, if any. The mutex is held
    // only to take the request and to hand back its result. True when the sounding voice still
    // has a request after this one.
    bool serviceRefill();
    // Load thread while suspended, or the voice's owner: closes the reader of the last zone.
    void dropStreamReader() noexcept { reader.reset(); }

    struct StreamState
    {
        std::int32_t currentHalf;
        std::int32_t requestedHalf;
        std::int32_t pendingRequests;
        std::uint64_t readPosition;
    };
    // Any thread; takes the mutex.
    StreamState getStreamState() const;
    // Frames of each half (N); 0 without halves.
    std::int32_t getHalfFrames() const noexcept { return halfFrames; }
    // Audio thread: the note sounding plays its zone's whole sample from memory.
    bool playsFromMemory() const noexcept { return fromMemory; }

private:
    // The frames of the buffer played; last is the index of its last frame.
    struct PlayedFrames
    {
        const std::int16_t* shorts;
        const float* floats;
        std::int64_t last;
    };

    template <typename Kernel> struct StreamReader;
    struct SilentReader;
    template <typename Visitor> void visitStreamReader(Visitor&& visit);
    void restartStream(MZone& newZone);
    void playBuffer(const MZone& source, std::int32_t buffer);
    void changeHalf();
    void interpolateAcrossBuffers(std::int64_t i, float t, float& left, float& right);
    // Audio thread, before the stream reads the half after the buffer played: offline, waits for
    // its refill; in real time the half plays whatever it holds.
    void awaitNextHalf();
    MStreamBuffer halfView(std::int32_t half) const noexcept;
    std::uint64_t fillHalf(MZone& source, std::int32_t half, std::uint64_t position);

    // Set by a fresh start on a zone that holds its whole sample; audio thread only.
    bool fromMemory = false;
    double streamPosition = 0.0;
    // The audio thread's view of the buffer played (set with currentHalf): its frames, the stream
    // position at which it begins and the one at which the next buffer begins.
    PlayedFrames played{nullptr, nullptr, -1};
    std::int64_t playedStart = 0;
    double nextChange = 0.0;
    std::uint64_t readPosition = 0;
    // Written by the audio thread only; atomic so that other threads may report it.
    std::atomic<std::int32_t> currentHalf{kPreload};
    // Two channels of N frames each, int16 or float; untouched pages until a refill writes.
    platform::ZeroedMemory halves[2];
    bool sixteenBitHalves = true;
    // Changed under the mutex; read without it only to pass by a voice with nothing to serve.
    std::atomic<std::int32_t> pendingRequests{0};
    std::int32_t requestedHalf = kBothHalves;
    mutable platform::EngineMutex mutex;
    // The zone of the last fresh start, which refills read. Set under the mutex before the
    // start asks for a refill, so the engine thread never reads the voice's own zone field.
    MZone* streamZone = nullptr;
    // One more with every fresh start, under the mutex: a refill taken under an older one is void.
    std::uint32_t streamGeneration = 0;
    // Engine thread only (and whoever deletes the voice): the open reader of one zone.
    std::unique_ptr<MSoundFile> reader;
    std::uint64_t readerZoneSerial = 0;
    std::int32_t halfFrames = 0;
    // Counts finished refills. The engine thread releases it after each fill and the audio
    // thread acquires it before reading a frame, so a half filled in time is seen whole.
    std::atomic<std::uint32_t> completedFills{0};
};
