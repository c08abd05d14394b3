#include "MZone.h"

#include "MEmbeddedSoundFile.h"
#include "MGroup.h"
#include "MInstrument.h"
#include "MPanLaw.h"
#include "MRecordEnums.h"
#include "MWaveFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// A group at or below this volume silences its zones.
constexpr float kSilentGroupVolume = -30.0f;
// Decibels added to every sustain level per unit of the group's sustainScale above 1.
constexpr float kSustainScaleDecibels = 30.0f;
// Decay time given to a zone with a sustain below 0 dB and no decay, and release time given
// to a zone that is not one-shot and has none.
constexpr float kShortestEnvelopeMs = 1.0f;
// Release time of a zone before the instrument file's record replaces its defaults.
constexpr float kDefaultReleaseMs = 100.0f;
// Frames after the one at a read position that the four-point interpolation reads.
constexpr std::uint64_t kInterpolationReach = 2;

std::atomic<std::uint64_t> gNextZoneSerial{1};

// Per-sample coefficient that covers about the given time at the sample rate.
float envelopeRate(float milliseconds, float sampleRate) noexcept
{
    return 1.0f - std::exp(-1.0f / (milliseconds * sampleRate / 1000.0f));
}

float decibelsToLinear(float decibels) noexcept
{
    return std::pow(10.0f, decibels / 20.0f);
}

template <typename Sample> std::unique_ptr<Sample[]> zeroedArray(std::uint64_t count)
{
    return std::unique_ptr<Sample[]>(new (std::nothrow) Sample[count]());
}

template <typename Sample>
void frameAt(const Sample* data, std::uint64_t frame, bool mono, float scale, float& left,
             float& right) noexcept
{
    if (mono)
    {
        left = right = static_cast<float>(data[frame]) * scale;
        return;
    }
    left = static_cast<float>(data[2 * frame]) * scale;
    right = static_cast<float>(data[2 * frame + 1]) * scale;
}

// Continues the elements [from, from + period) periodically up to `end`.
template <typename Sample>
void repeatElements(Sample* data, std::uint64_t from, std::uint64_t period, std::uint64_t end) noexcept
{
    for (std::uint64_t e = from + period; e < end; ++e)
        data[e] = data[e - period];
}
} // namespace

MZone::MZone(MInstrument* ownerInstrument, const std::string& samplePath, std::FILE* instrumentFile,
             std::uint64_t bytePosition)
    : serial(gNextZoneSerial.fetch_add(1, std::memory_order_relaxed)), owner(ownerInstrument),
      streaming(ownerInstrument->settings.activeStreaming != 0),
      sixteenBit(ownerInstrument->settings.active16BitBuffers != 0),
      bufferFrames(ownerInstrument->settings.activeStreamBufferFrames)
{
    std::memset(&settings, 0, sizeof(settings));
    openSound(samplePath, instrumentFile, bytePosition);
}

MZone::~MZone()
{
    owner->silenceAllVoices();
}

std::uint64_t MZone::streamFrames() const noexcept
{
    return bufferFrames > 0 ? static_cast<std::uint64_t>(bufferFrames) : 0;
}

std::uint64_t MZone::preloadFrames() const noexcept
{
    const std::uint64_t frames = sound != nullptr ? sound->getNumFrames() : 0;
    if (holdsWholeSample())
        return frames;
    if (wrapsAtLoop(settings.start) || settings.start >= frames)
        return streamFrames();
    // A voice ends before the end of the sample; past it, the stream reads silence.
    return std::min(streamFrames(), frames - settings.start + kInterpolationReach);
}

bool MZone::openSound(const std::string& path, std::FILE* instrumentFile, std::uint64_t bytePosition)
{
    std::unique_ptr<MSoundFile> source;
    if (instrumentFile != nullptr)
        source.reset(new (std::nothrow) MEmbeddedSoundFile());
    else
        source.reset(new (std::nothrow) MWaveFile());
    return openSound(std::move(source), path, instrumentFile, bytePosition);
}

bool MZone::openSound(std::unique_ptr<MSoundFile> source, const std::string& path, std::FILE* instrumentFile,
                      std::uint64_t bytePosition)
{
    loaded = false;
    memory = SampleMemory();
    sound = std::move(source);
    if (sound == nullptr)
        return false;

    const bool opened = sound->open(path, instrumentFile, bytePosition);
    mono = sound->getNumChannels() == 1;
    sampleRate = sound->getSampleRate();
    if (!opened)
        return false;
    takeSoundDefaults();
    clampRecordPoints();
    if (!(streaming ? preloadStream() : loadToMemory()))
        return false;
    update();
    loaded = true;
    return true;
}

void MZone::takeSoundDefaults()
{
    auto& s = settings;
    s.end = sound->getNumFrames() - 1;
    s.playMode = toInt(MPlayMode::normal);
    s.attack = 0.0f;
    s.decay = 0.0f;
    s.sustain = 0.0f;
    s.release = kDefaultReleaseMs;
    if (sound->hasLoop())
    {
        s.playMode = toInt(MPlayMode::loop);
        s.loopStart = static_cast<std::uint64_t>(sound->getLoopStart());
        s.loopEnd = static_cast<std::uint64_t>(sound->getLoopEnd());
    }
    else
    {
        s.loopStart = 0;
        s.loopEnd = s.end;
    }
    if (sound->hasSamplerInfo())
        s.rootKey = sound->getRootNote();
}

// Any thread that changes settings, the audio thread included (controllers): no allocation.
void MZone::update() noexcept
{
    const MGroupSettings* const g = group != nullptr ? &group->settings : nullptr;
    const float sampleRate = owner->getSampleRate();
    const float attack = (g != nullptr ? g->attackScale : 1.0f) * settings.attack;
    float decay = (g != nullptr ? g->decayScale : 1.0f) * settings.decay;
    float release = (g != nullptr ? g->releaseScale : 1.0f) * settings.release;
    const float sustainOffset = g != nullptr ? (g->sustainScale - 1.0f) * kSustainScaleDecibels : 0.0f;
    const float sustainLevel = std::min(0.0f, settings.sustain + sustainOffset);

    if (sustainLevel < 0.0f && decay == 0.0f)
        decay = kShortestEnvelopeMs;
    // A one-shot zone keeps a release of 0, so that a fast release silences it at once.
    if (release <= 0.0f && settings.playMode != toInt(MPlayMode::oneShot))
        release = kShortestEnvelopeMs;

    attackRate = attack > 0.0f ? envelopeRate(attack, sampleRate) : 1.0f;
    decayRate = decay > 0.0f ? envelopeRate(decay, sampleRate) : 0.0f;
    releaseRate = release > 0.0f ? envelopeRate(release, sampleRate) : 0.0f;
    sustainGain = decibelsToLinear(sustainLevel);

    float pan = settings.pan;
    if (g != nullptr)
    {
        volumeGain = g->volume <= kSilentGroupVolume ? 0.0f : decibelsToLinear(g->volume + settings.volume);
        pan += g->pan;
    }
    else
        volumeGain = decibelsToLinear(settings.volume);
    const MPanGains gains = panLaw(std::clamp(pan, -1.0f, 1.0f));
    leftGain = gains.left;
    rightGain = gains.right;
}

void MZone::clampRecordPoints() noexcept
{
    const std::uint64_t frames = sound != nullptr ? sound->getNumFrames() : 0;
    if (frames == 0)
        return;
    auto& s = settings;
    if (s.end >= frames)
        s.end = frames - 1;
    if (s.start >= frames)
        s.start = frames - 1;
    if (s.end == 0)
        s.end = 1;
    if (s.start >= s.end)
        s.start = s.end - 1;
    if (s.loopEnd > s.end)
        s.loopEnd = s.end;
    if (s.loopStart < s.start)
        s.loopStart = s.start;
    // Nothing of the loop lies between start and end: the zone plays through.
    if (s.loopStart >= s.loopEnd)
    {
        if (s.playMode == toInt(MPlayMode::loop))
            s.playMode = toInt(MPlayMode::normal);
        s.loopStart = s.start;
        s.loopEnd = s.end;
    }
}

void MZone::clampPoints()
{
    clampRecordPoints();
    if (streaming)
        preloadStream();
}

MZone::SampleMemory MZone::allocateMemory(std::uint64_t frames) const
{
    SampleMemory fresh;
    const std::uint64_t elements = frames * channelCount();
    if (sixteenBit)
        fresh.shortBuffer = zeroedArray<std::int16_t>(elements);
    else
        fresh.floatBuffer = zeroedArray<float>(elements);
    fresh.frames = fresh.exists() ? frames : 0;
    return fresh;
}

bool MZone::wrapsAtLoop(std::uint64_t samplePosition) const noexcept
{
    // An empty or inverted loop never wraps.
    const auto& s = settings;
    return s.playMode == toInt(MPlayMode::loop) && s.loopStart < s.loopEnd &&
           (samplePosition >= s.loopEnd || streamFrames() > s.loopEnd - samplePosition);
}

bool MZone::holdsWholeSample() const noexcept
{
    const auto& s = settings;
    const std::uint64_t frames = sound != nullptr ? sound->getNumFrames() : 0;
    return s.playMode == toInt(MPlayMode::loop) && s.loopStart < s.loopEnd && frames > 0 &&
           frames <= streamFrames();
}

MZone::PreloadOrigin MZone::preloadOrigin() const noexcept
{
    const auto& s = settings;
    if (holdsWholeSample())
        return wholeSample();
    return wrapsAtLoop(s.start) ? PreloadOrigin{s.start, s.loopStart, s.loopEnd}
                                : PreloadOrigin{s.start, 0, 0};
}

bool MZone::preloadStream()
{
    // The same points would read the same frames again (the reader's clamp after the
    // constructor's preload, mostly): the preload in memory stays.
    const PreloadOrigin origin = preloadOrigin();
    if (memory.exists() && memory.preloadedFrom == origin)
        return true;
    if (sound == nullptr || !sound->reopen())
        return false;
    const std::uint64_t frames = preloadFrames();
    SampleMemory fresh = allocateMemory(frames);
    const bool allocated = fresh.exists();
    if (allocated)
    {
        // A preload shorter than a stream buffer holds a whole sample or a stream that never
        // wraps: the rest of the sample, in one read.
        const std::uint64_t first = origin.whole ? 0 : settings.start;
        if (frames < streamFrames() || origin.whole)
        {
            sound->seekFrame(first);
            readFrames(fresh.view(), sound->getNumFrames() - first, 0);
        }
        else
            fillStreamBuffer(*sound, settings.start, fresh.view());
        fresh.preloadedFrom = origin;
        memory = std::move(fresh);
    }
    sound->close();
    return allocated;
}

bool MZone::loadToMemory()
{
    if (sound == nullptr || !sound->isOpen())
        return false;
    SampleMemory fresh = allocateMemory(sound->getNumFrames());
    const bool allocated = fresh.exists();
    if (allocated)
    {
        sound->seekFrame(0);
        if (sixteenBit)
            sound->readFrames16(fresh.shortBuffer.get(), fresh.frames);
        else
            sound->readFramesFloat(fresh.floatBuffer.get(), fresh.frames);
        memory = std::move(fresh);
    }
    sound->close();
    return allocated;
}

// Audio thread.
void MZone::getFrame(std::uint64_t frame, float& left, float& right) const noexcept
{
    left = right = 0.0f;
    if (memory.frames == 0)
        return;
    frame = std::min(frame, memory.frames - 1);
    if (memory.shortBuffer != nullptr)
        frameAt(memory.shortBuffer.get(), frame, mono, kShortSampleScale, left, right);
    else if (memory.floatBuffer != nullptr)
        frameAt(memory.floatBuffer.get(), frame, mono, 1.0f, left, right);
}

std::uint64_t MZone::readFrames(const MStreamBuffer& buffer, std::uint64_t frameCount,
                                std::uint64_t frameOffset)
{
    return sound != nullptr ? readFrom(*sound, buffer, frameCount, frameOffset) : 0;
}

std::uint64_t MZone::readFrom(MSoundFile& source, const MStreamBuffer& buffer, std::uint64_t frameCount,
                              std::uint64_t frameOffset) const
{
    // A sound whose channels changed since the buffers were made would overrun them.
    const std::uint64_t capacity = streamFrames();
    if (static_cast<std::uint64_t>(source.getNumChannels()) != channelCount() || frameOffset >= capacity)
        return 0;
    const std::uint64_t frames = std::min(frameCount, capacity - frameOffset);
    const std::uint64_t element = frameOffset * channelCount();
    if (sixteenBit)
        return buffer.shorts != nullptr ? source.readFrames16(buffer.shorts + element, frames) : 0;
    return buffer.floats != nullptr ? source.readFramesFloat(buffer.floats + element, frames) : 0;
}

std::uint64_t MZone::fillStreamBuffer(std::uint64_t samplePosition, const MStreamBuffer& buffer)
{
    if (sound == nullptr || !sound->reopen())
        return samplePosition;
    const std::uint64_t next = fillStreamBuffer(*sound, samplePosition, buffer);
    sound->close();
    return next;
}

// Engine thread.
std::uint64_t MZone::fillStreamBuffer(MSoundFile& reader, std::uint64_t samplePosition,
                                      const MStreamBuffer& buffer)
{
    reader.seekFrame(samplePosition);
    return wrapsAtLoop(samplePosition) ? fillAcrossLoop(reader, samplePosition, buffer)
                                       : samplePosition + readFrom(reader, buffer, streamFrames(), 0);
}

// Engine thread.
std::unique_ptr<MSoundFile> MZone::openStreamReader() const
{
    return sound != nullptr ? sound->openStreamReader() : nullptr;
}

// The frames up to the loop end, then the loop over and over to the end of the buffer. The
// loop is read once and repeated in memory; a position at or past the loop end wraps at once.
std::uint64_t MZone::fillAcrossLoop(MSoundFile& source, std::uint64_t samplePosition,
                                    const MStreamBuffer& buffer)
{
    const auto& s = settings;
    const std::uint64_t head = samplePosition < s.loopEnd ? s.loopEnd - samplePosition : 0;
    if (head > 0)
        readFrom(source, buffer, head, 0);
    const std::uint64_t loopFrames = s.loopEnd - s.loopStart;
    const std::uint64_t rest = streamFrames() - head;
    source.seekFrame(s.loopStart);
    const std::uint64_t got = readFrom(source, buffer, std::min(loopFrames, rest), head);
    if (got < loopFrames)
        return s.loopStart + got;
    repeatLoop(buffer, head, loopFrames);
    return s.loopStart + rest % loopFrames;
}

void MZone::repeatLoop(const MStreamBuffer& buffer, std::uint64_t firstFrame,
                       std::uint64_t loopFrames) const noexcept
{
    const std::uint64_t channels = channelCount();
    const std::uint64_t end = streamFrames() * channels;
    if (sixteenBit && buffer.shorts != nullptr)
        repeatElements(buffer.shorts, firstFrame * channels, loopFrames * channels, end);
    else if (!sixteenBit && buffer.floats != nullptr)
        repeatElements(buffer.floats, firstFrame * channels, loopFrames * channels, end);
}
