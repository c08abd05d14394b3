#include "MDSVoice.h"

#include "MEngineThread.h"
#include "MInterleavedFrames.h"
#include "MRecordEnums.h"
#include "MSampleInterpolation.h"
#include "MStreamStats.h"
#include "MVoiceRender.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The sample frame after the preload: start + N, wrapped into the loop the way the zone's
// preload wrapped. An empty or inverted loop never wraps.
std::uint64_t firstRefillPosition(const MZoneSettings& z, std::uint64_t frames) noexcept
{
    const std::uint64_t next = z.start <= std::numeric_limits<std::uint64_t>::max() - frames
                                   ? z.start + frames
                                   : std::numeric_limits<std::uint64_t>::max();
    const bool loops = z.playMode == toInt(MPlayMode::loop) && z.loopStart < z.loopEnd;
    if (!loops || next <= z.loopEnd)
        return next;
    return z.loopStart + (next - z.loopEnd) % (z.loopEnd - z.loopStart);
}

// Audio thread: the half played after a buffer (the preload and half 1 are followed by half 0).
std::int32_t halfAfter(std::int32_t buffer) noexcept
{
    return buffer == 0 ? 1 : 0;
}
} // namespace

bool MDSVoice::allocateBuffers(std::int32_t frames, bool sixteenBit)
{
    halfFrames = 0;
    sixteenBitHalves = sixteenBit;
    for (auto& half : halves)
        half = platform::ZeroedMemory();
    if (frames < 1)
        return false;
    // Every half holds two channels whatever the zone's channel count; a mono zone uses the
    // first N elements.
    const std::size_t bytes =
        2 * static_cast<std::size_t>(frames) * (sixteenBit ? sizeof(std::int16_t) : sizeof(float));
    for (auto& half : halves)
    {
        half = platform::ZeroedMemory(bytes);
        if (half.empty())
            return allocateBuffers(0, sixteenBit);
    }
    halfFrames = frames;
    return true;
}

// Audio thread, or the load thread while suspended.
bool MDSVoice::start(MZone* newZone, std::uint8_t newNote, std::uint8_t velocity, std::uint8_t channelTag)
{
    const bool fresh = newZone != nullptr && !pending && !isActive();
    if (fresh)
    {
        restartStream(*newZone);
        fromMemory = newZone->wholeSampleHeld();
    }
    const bool started = MVoice::start(newZone, newNote, velocity, channelTag);
    // Asked for only once the voice sounds: the engine thread serves sounding voices only, so a
    // wake-up that came earlier could pass this voice by and leave the request unserved.
    if (fresh && started && !fromMemory)
        requestRefill(kBothHalves);
    return started;
}

// Audio thread: drops what was asked for the previous note; a refill of it that is in progress
// finds the generation changed and hands nothing back.
void MDSVoice::restartStream(MZone& newZone)
{
    const std::uint64_t firstRefill =
        firstRefillPosition(newZone.settings, static_cast<std::uint64_t>(halfFrames));
    const platform::EngineMutexLock lock(mutex);
    ++streamGeneration;
    pendingRequests.store(0, std::memory_order_relaxed);
    streamPosition = 0.0;
    playBuffer(newZone, kPreload);
    readPosition = firstRefill;
    streamZone = &newZone;
}

// Audio thread: the buffer played from now on, where it begins in the stream and where the next
// one begins.
void MDSVoice::playBuffer(const MZone& source, std::int32_t buffer)
{
    currentHalf.store(buffer, std::memory_order_relaxed);
    const auto n = static_cast<std::int64_t>(halfFrames);
    if (buffer == kPreload)
    {
        played = {source.shortFrames(), source.floatFrames(),
                  static_cast<std::int64_t>(source.framesHeld()) - 1};
        playedStart = 0;
    }
    else
    {
        const MStreamBuffer half = halfView(buffer);
        played = {half.shorts, half.floats, n - 1};
        playedStart = (1 + buffer) * n;
    }
    nextChange = static_cast<double>(playedStart + n);
}

// Reads the stream of a voice with halves: the buffer played with one kernel, or across buffers
// at its ends. The stream moves on by the increment with every read.
template <typename Kernel> struct MDSVoice::StreamReader
{
    MDSVoice& voice;
    Kernel kernel;

    // Audio thread: true when the stream entered another buffer.
    bool read(double, double increment, float& left, float& right)
    {
        static_cast<void>(voice.completedFills.load(std::memory_order_acquire));
        const ReadPoint point = readPointOf(voice.streamPosition);
        // The stream position lies in the buffer played: [playedStart, playedStart + N).
        const std::int64_t i = point.frame - voice.playedStart;
        if (point.fraction == 0.0f || (i >= 1 && i + 2 < voice.halfFrames))
            kernel(i, point.fraction, left, right);
        else
            voice.interpolateAcrossBuffers(i, point.fraction, left, right);
        voice.streamPosition += increment;
        if (voice.streamPosition < voice.nextChange)
            return false;
        voice.changeHalf();
        return true;
    }

    // The stream position and the buffer played, held here while the points of a block are noted.
    double stream = 0.0;
    std::int64_t playedStart = 0;
    std::int64_t halfFrames = 0;
    double nextChange = 0.0;
    // Stream positions from heldBegin up to heldEnd read all their neighbours in the buffer played.
    double heldBegin = 0.0;
    double heldEnd = 0.0;

    // Audio thread: the frames of a block are read after the refills completed so far.
    void beginBlock() noexcept
    {
        static_cast<void>(voice.completedFills.load(std::memory_order_acquire));
        stream = voice.streamPosition;
        playedStart = voice.playedStart;
        halfFrames = voice.halfFrames;
        nextChange = voice.nextChange;
        heldBegin = static_cast<double>(playedStart + 1);
        heldEnd = static_cast<double>(playedStart + halfFrames - 2);
    }
    // Audio thread: the point of frame j in the buffer played, from the stream's own position, or
    // at the ends of the buffer the frame itself, read across buffers (a whole position reads
    // the stored frame there).
    void noteFrame(MBlockPoints& points, int j)
    {
        const ReadPoint point = readPointOf(stream);
        const std::int64_t i = point.frame - playedStart;
        if (i >= 1 && i + 2 < halfFrames)
        {
            points.frame[j] = i;
            points.fraction[j] = point.fraction;
            return;
        }
        const int a = points.across++;
        if (point.fraction == 0.0f)
            voice.getFrame(static_cast<std::uint64_t>(i), points.acrossLeft[a], points.acrossRight[a], false);
        else
            voice.interpolateAcrossBuffers(i, point.fraction, points.acrossLeft[a], points.acrossRight[a]);
        points.acrossAt[a] = j;
        // The read is replaced by the one across buffers; this point keeps the frames growing.
        points.frame[j] = j > 0 ? points.frame[j - 1] : 1;
        points.fraction[j] = 0.0f;
    }
    // Audio thread: the points of up to `most` frames, the stream moving on by steps[j] (or the
    // one step) after frame j. Runs of frames whose neighbours all lie in the buffer played are
    // noted together. Sets changed, and ends there, when the stream enters another buffer.
    int notePoints(MBlockPoints& points, int most, const double* steps, double step, bool& changed)
    {
        int count = 0;
        changed = false;
        while (count < most && !changed)
        {
            if (stream >= heldBegin && stream < heldEnd)
            {
                count +=
                    steps != nullptr
                        ? voiceframes::noteGrowingStreamPoints<true>(points, count, most - count, stream,
                                                                     steps + count, 0.0, heldEnd, playedStart)
                        : voiceframes::noteGrowingStreamPoints<false>(points, count, most - count, stream,
                                                                      nullptr, step, heldEnd, playedStart);
                continue;
            }
            points.streamAt[count] = stream;
            noteFrame(points, count);
            stream += steps != nullptr ? steps[count] : step;
            ++count;
            changed = !(stream < nextChange);
        }
        points.streamAt[count] = stream;
        return count;
    }
    // Audio thread: notePoints for the one frame j.
    bool notePoint(MBlockPoints& points, int j, double, double increment)
    {
        bool changed = false;
        points.streamAt[j] = stream;
        noteFrame(points, j);
        stream += increment;
        changed = !(stream < nextChange);
        points.streamAt[j + 1] = stream;
        return changed;
    }
    // Audio thread: only the first `count` frames noted are read; the stream goes on after them.
    void cutBlock(MBlockPoints& points, int count) noexcept
    {
        stream = points.streamAt[count];
        while (points.across > 0 && points.acrossAt[points.across - 1] >= count)
            --points.across;
    }
    // Audio thread: hands the stream position back to the voice and reads the frames of a block
    // in the buffer played with the kernel, each channel multiplied by its gain, into both arrays.
    void readGainedBlock(const MBlockPoints& points, int count, const MChannelGains& gains, float* left,
                         float* right) noexcept
    {
        voice.streamPosition = stream;
        kernel.readBlock(points.frame, points.fraction, count, left, right, true, &gains);
        // A single channel reads as the left one; across buffers its right channel is the same.
        for (int a = 0; a < points.across; ++a)
        {
            const int j = points.acrossAt[a];
            left[j] = points.acrossLeft[a] * gains.leftOf(j);
            right[j] = points.acrossRight[a] * gains.rightOf(j);
        }
    }
    // Audio thread: only once the block is read, since entering the other half asks for a refill
    // of the one left.
    void changeBuffer() { voice.changeHalf(); }
};

// Without halves the voice plays silence, and its stream stands still.
struct MDSVoice::SilentReader
{
    // Audio thread.
    bool read(double, double, float& left, float& right) const noexcept
    {
        left = right = 0.0f;
        return false;
    }
    // Audio thread.
    static void beginBlock() noexcept {}
    // Audio thread.
    static int notePoints(MBlockPoints&, int most, const double*, double, bool& changed) noexcept
    {
        changed = false;
        return most;
    }
    // Audio thread.
    static bool notePoint(MBlockPoints&, int, double, double) noexcept { return false; }
    // Audio thread.
    static void cutBlock(MBlockPoints&, int) noexcept {}
    // Audio thread.
    static void readGainedBlock(const MBlockPoints&, int count, const MChannelGains&, float* left,
                                float* right) noexcept
    {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
    }
    // Audio thread.
    static void changeBuffer() noexcept {}
};

// Audio thread: calls visit with the reader of the buffer played.
template <typename Visitor> void MDSVoice::visitStreamReader(Visitor&& visit)
{
    if (halfFrames == 0)
    {
        SilentReader reader;
        visit(reader);
        return;
    }
    visitFrameKernel(played.shorts, played.floats, MZone::kShortSampleScale, mono, played.last, interpolation,
                     [&](const auto& kernel)
                     {
                         StreamReader<std::decay_t<decltype(kernel)>> reader{*this, kernel};
                         visit(reader);
                     });
}

// Audio thread.
void MDSVoice::interpolate(double readPosition, float& left, float& right)
{
    if (fromMemory)
        MVoice::interpolate(readPosition, left, right);
    else
        visitStreamReader([&](auto& reader) { reader.read(0.0, increment, left, right); });
}

// Audio thread: the kernel is chosen again whenever the stream enters another buffer.
int MDSVoice::renderRun(const MVoiceRun& run, int first, float* left, float* right)
{
    if (fromMemory)
        return MVoice::renderRun(run, first, left, right);
    if (!isActive())
        return first;
    int end = first;
    visitStreamReader([&](auto& reader) { end = renderFrames(reader, run, first, left, right); });
    return end;
}

// Audio thread: a fractional position whose neighbours lie in the buffer before (the last frame
// of the buffer left) or in the buffer after this one.
void MDSVoice::interpolateAcrossBuffers(std::int64_t i, float t, float& left, float& right)
{
    const std::int64_t n = halfFrames;
    float l[4]; // y-1, y0, y1, y2
    float r[4];
    if (i == 0)
    {
        l[0] = previousFrameLeft;
        r[0] = previousFrameRight;
    }
    else
        getFrame(static_cast<std::uint64_t>(i - 1), l[0], r[0], false);
    if (i + 2 >= n)
        awaitNextHalf();
    for (int k = 0; k < 3; ++k)
    {
        const std::int64_t f = i + k;
        if (f < n)
            getFrame(static_cast<std::uint64_t>(f), l[k + 1], r[k + 1], false);
        else
            getFrame(static_cast<std::uint64_t>(f - n), l[k + 1], r[k + 1], true);
    }
    left = interpolateSample(t, l[0], l[1], l[2], l[3], interpolation);
    right = mono ? left : interpolateSample(t, r[0], r[1], r[2], r[3], interpolation);
}

// Audio thread: the stream position has left the buffer played; entering the other half asks
// for the one left.
void MDSVoice::changeHalf()
{
    const double n = halfFrames;
    // Kept within the preload and the two halves that follow it: whole multiples of 2N leave
    // both the half and the index within it unchanged.
    if (streamPosition >= 3.0 * n)
        streamPosition = n + std::fmod(streamPosition - n, 2.0 * n);
    const std::int32_t half = streamPosition >= 2.0 * n ? 1 : 0;
    const std::int32_t leaving = currentHalf.load(std::memory_order_relaxed);
    // A step of more than one half can land in the half played.
    if (half == leaving)
        return;
    getFrame(static_cast<std::uint64_t>(halfFrames - 1), previousFrameLeft, previousFrameRight, false);
    awaitNextHalf();
    // The half left is asked for only once the voice plays the other one, so that whoever sees
    // the request sees the voice out of that half. Leaving the preload asks for nothing: the
    // start asked for both halves.
    playBuffer(*zone, half);
    if (leaving != kPreload)
        requestRefill(leaving);
}

// Audio thread. The only request that can be outstanding while the voice plays a buffer is the
// one for the half after it (asked for when the voice last left that half, or by the start), so
// waiting until none is outstanding makes that half hold its frames.
void MDSVoice::awaitNextHalf()
{
    MInstrument* const owner = zone->getOwner();
    if (owner != nullptr && owner->isRenderingOffline())
        owner->awaitRefills(pendingRequests);
}

// Audio thread.
void MDSVoice::getFrame(std::uint64_t frame, float& left, float& right, bool fromNextBuffer)
{
    if (fromMemory)
    {
        MVoice::getFrame(frame, left, right, fromNextBuffer);
        return;
    }
    const std::int32_t playing = currentHalf.load(std::memory_order_relaxed);
    const std::int32_t buffer = fromNextBuffer ? halfAfter(playing) : playing;
    if (buffer == kPreload)
    {
        zone->getFrame(frame, left, right);
        return;
    }
    const MStreamBuffer half = halfView(buffer);
    const std::uint64_t f = std::min(frame, static_cast<std::uint64_t>(halfFrames) - 1);
    const std::uint64_t element = mono ? f : 2 * f;
    if (half.shorts != nullptr)
    {
        left = static_cast<float>(half.shorts[element]) * MZone::kShortSampleScale;
        right = mono ? left : static_cast<float>(half.shorts[element + 1]) * MZone::kShortSampleScale;
    }
    else if (half.floats != nullptr)
    {
        left = half.floats[element];
        right = mono ? left : half.floats[element + 1];
    }
    else
        left = right = 0.0f;
}

// Audio or engine thread.
MStreamBuffer MDSVoice::halfView(std::int32_t half) const noexcept
{
    void* const memory = halves[half].data();
    if (sixteenBitHalves)
        return {static_cast<std::int16_t*>(memory), nullptr};
    return {nullptr, static_cast<float*>(memory)};
}

// Audio thread.
void MDSVoice::requestRefill(std::int32_t half)
{
    if (half != 0 && half != 1 && half != kBothHalves)
        return;
    {
        const platform::EngineMutexLock lock(mutex);
        pendingRequests.fetch_add(1, std::memory_order_relaxed);
        requestedHalf = half;
    }
    if (zone != nullptr)
        zone->getOwner()->wakeEngineThread();
    else
        signalEngineThread();
}

// Engine thread.
bool MDSVoice::serviceRefill()
{
    // Most voices have nothing to serve: they are passed by without their mutex, and without
    // reading the voice state that the audio thread writes every frame.
    if (pendingRequests.load(std::memory_order_relaxed) <= 0 || !isActive())
        return false;
    std::uint32_t generation = 0;
    MZone* source = nullptr;
    std::uint64_t position = 0;
    std::int32_t half = 0;
    {
        const platform::EngineMutexLock lock(mutex);
        const std::int32_t pending = pendingRequests.load(std::memory_order_relaxed);
        if (pending <= 0 || streamZone == nullptr)
            return false;
#ifdef ZUQ_STREAM_STATS
        if (pending > 1)
            ++streamStats().lateRefills;
#endif
        generation = streamGeneration;
        source = streamZone;
        position = readPosition;
        half = requestedHalf;
    }
    // The zone outlives the pass: zones go only while the engine is suspended, after the pass.
    if (half == kBothHalves)
    {
        position = fillHalf(*source, 0, position);
        position = fillHalf(*source, 1, position);
    }
    else
        position = fillHalf(*source, half, position);
    completedFills.fetch_add(1, std::memory_order_release);

    const platform::EngineMutexLock lock(mutex);
    // A restart in between asked for its own refill.
    if (generation != streamGeneration)
        return false;
    readPosition = position;
    // Released: an offline block that sees the count reach 0 reads the filled halves.
    return pendingRequests.fetch_sub(1, std::memory_order_release) > 1;
}

// Engine thread: fills half 0 or 1 from position, through the reader of the zone (opened on the
// zone's first refill); returns the position after it.
std::uint64_t MDSVoice::fillHalf(MZone& source, std::int32_t half, std::uint64_t position)
{
    // A zone whose stream buffers differ in size from the halves would not fit them.
    if ((half != 0 && half != 1) || halfFrames == 0 ||
        source.streamFrames() != static_cast<std::uint64_t>(halfFrames))
        return position;
    if (reader == nullptr || readerZoneSerial != source.getSerial())
    {
        reader = source.openStreamReader();
        readerZoneSerial = source.getSerial();
    }
    if (reader == nullptr)
        return position;
    const std::uint64_t next = source.fillStreamBuffer(*reader, position, halfView(half));
#ifdef ZUQ_STREAM_STATS
    ++streamStats().refills;
    if (currentHalf.load(std::memory_order_relaxed) == half)
        ++streamStats().lateRefills;
#endif
    return next;
}

// Any thread.
MDSVoice::StreamState MDSVoice::getStreamState() const
{
    const platform::EngineMutexLock lock(mutex);
    return {currentHalf.load(std::memory_order_relaxed), requestedHalf,
            pendingRequests.load(std::memory_order_relaxed), readPosition};
}
