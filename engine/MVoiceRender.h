#pragma once

// The frame loop of MVoice, included by the voices that instantiate it with their readers.

#include "MInstrument.h"
#include "MRecordEnums.h"
#include "MTables.h"
#include "MVoice.h"
#include "MZone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace voiceframes
{
// A reader whose blocks read at the voice's read positions themselves (a zone in memory), as
// opposed to a position of its own (a stream).
template <typename Reader, typename = void> struct ReadsAtPosition : std::false_type
{
};
template <typename Reader>
struct ReadsAtPosition<Reader, std::void_t<decltype(Reader::kReadsAtPosition)>>
    : std::bool_constant<Reader::kReadsAtPosition>
{
};

// Below this the frames of read positions fit in 32 bits: their points are taken several at a
// time.
constexpr double kNarrowPositions = 1073741824.0; // 2^30
// Added to a position below 2^51, rounds it to a whole frame held in the sum's low bits.
constexpr double kTwoTo52 = 4503599627370496.0;

// Audio thread: a double from its bits.
inline double doubleFromBits(std::uint64_t bits) noexcept
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Audio thread: position j of positions from `first` on, each the one before plus `step` rounded
// as a sum of doubles is, is first + j x stride exactly, for j from 0 to `frames`, when this
// gives true. That holds while they all lie in the binade of first (the doubles from 2^e up to
// 2^(e + 1), spaced alike): each sum then adds the same amount, step rounded to that spacing,
// unless step lies exactly halfway between two multiples of it (then the rounding of each sum
// depends on the position it adds to). So the positions need not wait for one another. first
// must not be negative.
inline bool positionStride(double first, double step, int frames, double& stride) noexcept
{
    constexpr int kMantissaBits = 52;
    constexpr std::uint64_t kHighestExponent = 0x7fe; // of the finite doubles
    std::uint64_t bits;
    std::memcpy(&bits, &first, sizeof bits);
    // Zero, tiny and huge positions (and negative ones: the sign bit lies above the exponent)
    // take the sums one by one.
    const std::uint64_t exponent = bits >> kMantissaBits;
    if (exponent <= static_cast<std::uint64_t>(kMantissaBits) || exponent >= kHighestExponent)
        return false;
    const double top = doubleFromBits((exponent + 1) << kMantissaBits);
    const double spacing = doubleFromBits((exponent - kMantissaBits) << kMantissaBits);
    const double next = first + step;
    if (!(next < top))
        return false;
    stride = next - first;
    const double rounding = step - stride;
    if (rounding == 0.5 * spacing || rounding == -0.5 * spacing)
        return false;
    return first + static_cast<double>(frames) * stride < top;
}

// Audio thread: how many of the positions first + j x stride (a stride that positionStride gave),
// j from 0 to most - 1, lie below limit: the first ones, as they only grow, and at least first.
inline int strideCount(double first, double stride, int most, double limit) noexcept
{
    if (first + static_cast<double>(most - 1) * stride < limit)
        return most;
    int count = 1;
    while (first + static_cast<double>(count) * stride < limit)
        ++count;
    return count;
}

// Audio thread: positions[0] = first and each next one the one before plus the step of the frame
// before it (steps[j], or the one step for every frame when they do not vary), while they stay
// below limit, until there are `most`. first must lie below limit and no step may be negative:
// the positions then only grow, so four of them lie below limit when the fourth does. Returns
// the positions noted and leaves `next` at the one after the last of them. One step whose sums
// all add the same stride (positionStride) gives every position at once, without waiting for the
// one before.
template <bool varying>
[[gnu::always_inline]] inline int growPositions(double* positions, int most, double first,
                                                const double* steps, double step, double limit,
                                                double& next) noexcept
{
    if constexpr (!varying)
    {
        double stride = 0.0;
        if (positionStride(first, step, most, stride))
        {
            for (int j = 0; j < most; ++j)
                positions[j] = first + static_cast<double>(j) * stride;
            const int count = strideCount(first, stride, most, limit);
            next = first + static_cast<double>(count) * stride;
            return count;
        }
    }
    const auto stepOf = [&](int j) noexcept
    {
        if constexpr (varying)
            return steps[j];
        else
            return step;
    };
    int count = 0;
    double at = first;
    for (;;)
    {
        if (count + 4 <= most)
        {
            const double a = at;
            const double b = a + stepOf(count);
            const double c = b + stepOf(count + 1);
            const double d = c + stepOf(count + 2);
            positions[count] = a;
            positions[count + 1] = b;
            positions[count + 2] = c;
            positions[count + 3] = d;
            if (d < limit)
            {
                at = d + stepOf(count + 3);
                count += 4;
                if (count == most || !(at < limit))
                    break;
                continue;
            }
            // The first of b, c, d at or past limit is the next position.
            const int noted = !(b < limit) ? 1 : !(c < limit) ? 2 : 3;
            at = noted == 1 ? b : noted == 2 ? c : d;
            count += noted;
            break;
        }
        positions[count] = at;
        at += stepOf(count);
        ++count;
        if (count == most || !(at < limit))
            break;
    }
    next = at;
    return count;
}

// Audio thread: the point of one position from 0 whose whole frame fits in Whole: that frame
// (counted from origin) and the fraction, taken from the double.
template <typename Whole>
inline void takePoint(double position, std::int64_t origin, std::int64_t& frame, float& fraction) noexcept
{
    const auto whole = static_cast<Whole>(position);
    frame = whole - origin;
    fraction = static_cast<float>(position - static_cast<double>(whole));
}

#ifdef ZUQ_STEREO_FRAMES
// Audio thread: the points of two positions from 0 below 2^51, stored at frames and fractions.
// Adding 2^52 rounds a position to the nearest whole frame and holds it in the low bits; one less
// is the whole frame when that lies above the position. The frames and fractions are exactly those
// of truncating each position, with no conversion between doubles and integers, which would
// compete with the interpolation for the same part of the processor. wholeOffset holds the bits
// of 2^52 plus the origin the frames are counted from.
[[gnu::always_inline]] inline void takeNarrowPair(__m128d at, __m128i wholeOffset, std::int64_t* frames,
                                                  float* fractions) noexcept
{
    const __m128d twoTo52 = _mm_set1_pd(kTwoTo52);
    const __m128d rounded = _mm_add_pd(at, twoTo52);
    const __m128d nearest = _mm_sub_pd(rounded, twoTo52);
    const __m128d above = _mm_cmpgt_pd(nearest, at); // all bits set: -1 as an integer
    const __m128i frame =
        _mm_add_epi64(_mm_sub_epi64(_mm_castpd_si128(rounded), wholeOffset), _mm_castpd_si128(above));
    const __m128d whole = _mm_sub_pd(nearest, _mm_and_pd(above, _mm_set1_pd(1.0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames), frame);
    _mm_storel_pi(reinterpret_cast<__m64*>(fractions), _mm_cvtpd_ps(_mm_sub_pd(at, whole)));
}

// Audio thread: the bits of 2^52 plus an origin (takeNarrowPair).
inline __m128i narrowWholeOffset(std::int64_t origin) noexcept
{
    return _mm_add_epi64(_mm_castpd_si128(_mm_set1_pd(kTwoTo52)), _mm_set1_epi64x(origin));
}

// Audio thread: takePoints for positions from 0 below 2^51, two at a time.
inline void takeNarrowPoints(const double* positions, int count, std::int64_t origin, std::int64_t* frames,
                             float* fractions) noexcept
{
    const __m128i wholeOffset = narrowWholeOffset(origin);
    int j = 0;
    for (; j + 1 < count; j += 2)
        takeNarrowPair(_mm_loadu_pd(positions + j), wholeOffset, frames + j, fractions + j);
    if (j < count)
        takePoint<std::int32_t>(positions[j], origin, frames[j], fractions[j]);
}

// Audio thread: the points of the positions first + j x stride (a stride that positionStride gave,
// so that each is the sum taken frame by frame), j from 0 to count - 1, from 0 below 2^51, as
// takeNarrowPoints takes them, without noting the positions first.
inline void takeStridePoints(double first, double stride, int count, std::int64_t* frames,
                             float* fractions) noexcept
{
    const __m128i wholeOffset = narrowWholeOffset(0);
    // Every sum of these lies in the binade of first, a whole number of its spacings: exact.
    const __m128d pairStride = _mm_set1_pd(2.0 * stride);
    __m128d at = _mm_setr_pd(first, first + stride);
    int j = 0;
    for (; j + 1 < count; j += 2)
    {
        takeNarrowPair(at, wholeOffset, frames + j, fractions + j);
        at = _mm_add_pd(at, pairStride);
    }
    if (j < count)
        takePoint<std::int32_t>(first + static_cast<double>(j) * stride, 0, frames[j], fractions[j]);
}
#endif

// Audio thread: the points of `count` positions below limit, none negative: each whole frame
// (counted from origin) and its fraction, taken from the double.
inline void takePoints(const double* positions, int count, double limit, std::int64_t origin,
                       std::int64_t* frames, float* fractions) noexcept
{
    if (limit <= kNarrowPositions)
    {
#ifdef ZUQ_STEREO_FRAMES
        takeNarrowPoints(positions, count, origin, frames, fractions);
#else
        for (int j = 0; j < count; ++j)
            takePoint<std::int32_t>(positions[j], origin, frames[j], fractions[j]);
#endif
        return;
    }
    for (int j = 0; j < count; ++j)
        takePoint<std::int64_t>(positions[j], origin, frames[j], fractions[j]);
}

// Audio thread: the points of frames at positions from `position` on, each the one before plus
// the increment that frame j moves on by (increments[j], or the one increment for every frame
// when they do not vary), while the next position stays below limit, until there are `most`.
// The frames only grow: the caller makes sure that 0 <= position < limit <=
// MVoice::kLastReadPosition and that no increment is negative, so no point needs bounding.
// Returns the points noted and leaves `position` at the last of them. The positions follow one
// another; their points are taken after, in a loop of their own.
template <bool varying>
int noteGrowingPoints(MBlockPoints& points, int most, double& position, const double* increments,
                      double increment, double limit) noexcept
{
    points.growing = true;
#ifdef ZUQ_STEREO_FRAMES
    if constexpr (!varying)
    {
        double stride = 0.0;
        if (limit <= kNarrowPositions && positionStride(position, increment, most, stride))
        {
            const int count = strideCount(position, stride, most, limit);
            takeStridePoints(position, stride, count, points.frame, points.fraction);
            position += static_cast<double>(count - 1) * stride;
            return count;
        }
    }
#endif
    double positions[kFrameBlock];
    double next = 0.0;
    const int count = growPositions<varying>(positions, most, position, increments, increment, limit, next);
    position = positions[count - 1];
    takePoints(positions, count, limit, 0, points.frame, points.fraction);
    return count;
}

// Audio thread: the points of a stream's frames at stream positions from `stream` on, each the
// one before plus the step of that frame (steps[j], or the one step for every frame when they do
// not vary), while the next stays below limit, until there are `most`; written from index `from`
// of points, frames counted from origin. The caller makes sure that stream < limit <=
// MVoice::kLastReadPosition and that no step is negative. Returns the points noted; `stream` is
// left at the position after the last of them, and every position is kept in points.streamAt.
template <bool varying>
int noteGrowingStreamPoints(MBlockPoints& points, int from, int most, double& stream, const double* steps,
                            double step, double limit, std::int64_t origin) noexcept
{
    double* const at = points.streamAt + from;
    const int count = growPositions<varying>(at, most, stream, steps, step, limit, stream);
    takePoints(at, count, limit, origin, points.frame + from, points.fraction + from);
    return count;
}

// Audio thread: a frame number of the zone as a read position. Frame numbers of a sample fit
// in 63 bits; a larger one reads as negative, which ends a voice instead of letting it run on.
inline double framePosition(std::uint64_t frame) noexcept
{
    return static_cast<double>(static_cast<std::int64_t>(frame));
}

// Audio thread: one gain step toward the target, or the target itself when it is closer.
inline double stepGain(double gain, double target) noexcept
{
    const double distance = target - gain;
    if (std::fabs(distance) < MVoice::kGainStep)
        return target;
    return distance > 0.0 ? gain + MVoice::kGainStep : gain - MVoice::kGainStep;
}

// Audio thread: one glide step; the last step lands on the target.
inline float stepGlide(float ratio, float step, float target) noexcept
{
    return std::fabs(step) > std::fabs(target - ratio) ? target : ratio + step;
}

// Audio thread: the increment for a base increment (taken in single precision), the glide, the
// pitch bend and, when it modulates the pitch, the LFO's pitch ratio (full depth is one
// semitone).
inline double pitchIncrement(float baseIncrement, float glideRatio, float bendRatio, float lfoRatio,
                             bool lfoPitch) noexcept
{
    float ratio = bendRatio * glideRatio;
    if (lfoPitch)
        ratio *= lfoRatio;
    return baseIncrement * ratio;
}

// Audio thread: nothing could say where a voice with another increment reads next.
inline bool isPlayableIncrement(double increment) noexcept
{
    return increment >= 0.0 && increment <= MVoice::kLastReadPosition;
}

// Audio thread: the read position after one step; a loop is [loopStart, loopEnd).
[[gnu::always_inline]] inline double advancedPosition(double position, double increment, bool loops,
                                                      double loopStart, double loopEnd) noexcept
{
    const double next = position + increment;
    if (!loops || next < loopEnd)
        return next;
    double overshoot = next - loopEnd;
    // A step longer than the loop stays inside it too.
    const double loopLength = loopEnd - loopStart;
    if (overshoot >= loopLength && loopLength > 0.0)
        overshoot = std::fmod(overshoot, loopLength);
    return loopStart + overshoot;
}

// Audio thread: moves a read position on by the increments of up to `count` frames (increments[j],
// or the one increment for every frame when they do not vary) while it stays below limit; the
// step that reaches limit is the last one taken, through advancedPosition (the loop's wrap).
// Returns the frames moved over. No increment is negative: a position past all of them that
// lies below limit was below it all the way.
template <bool varying>
int advanceBelow(double& position, int count, const double* increments, double increment, double limit,
                 bool loops, double loopStart, double loopEnd) noexcept
{
    double last = position;
    double stride = 0.0;
    if (!varying && position >= 0.0 && positionStride(position, increment, count, stride))
        last = position + static_cast<double>(count) * stride;
    else
        for (int j = 0; j < count; ++j)
            last += varying ? increments[j] : increment;
    if (last < limit)
    {
        position = last;
        return count;
    }
    for (int j = 0; j < count; ++j)
    {
        const double step = varying ? increments[j] : increment;
        const double next = position + step;
        if (!(next < limit))
        {
            position = advancedPosition(position, step, loops, loopStart, loopEnd);
            return j + 1;
        }
        position = next;
    }
    return count;
}
} // namespace voiceframes

// Audio thread.
inline float MVoiceRun::lfoRatioAt(int k) const noexcept
{
    return lfoRatio != nullptr ? lfoRatio[k] : semitonesToRatio(lfoOutput[k]);
}

// Audio thread: what a frame read is multiplied by, channel by channel: the envelope level times
// the channel gain, taken in single precision once (double would change no audible digit, and a
// steady block of frames takes one factor per channel at no cost).
inline MChannelGains MVoice::channelGains(const PlayState& state) noexcept
{
    return {static_cast<float>(state.envelopeLevel * state.gainLeft),
            static_cast<float>(state.envelopeLevel * state.gainRight)};
}

// Audio thread.
inline MVoice::PlayState MVoice::playState() const noexcept
{
    return {position, increment, gainLeft, gainRight, envelopeLevel, glideRatio, attackPhase};
}

// Audio thread.
inline void MVoice::setPlayState(const PlayState& state) noexcept
{
    position = state.position;
    increment = state.increment;
    gainLeft = state.gainLeft;
    gainRight = state.gainRight;
    envelopeLevel = state.envelopeLevel;
    glideRatio = state.glideRatio;
    attackPhase = state.attackPhase;
}

// Audio thread.
inline MVoice::FrameTerms MVoice::frameTerms() const noexcept
{
    using voiceframes::framePosition;
    const MInstrumentSettings& s = instrument().settings;
    const MZoneSettings& z = zone->settings;
    FrameTerms terms{};
    terms.attackRate = zone->attackRate;
    terms.decayRate = zone->decayRate;
    terms.releaseRate = zone->releaseRate;
    terms.released = released.load(std::memory_order_relaxed);
    terms.fastRelease = pending || fastReleased.load(std::memory_order_relaxed);
    terms.sustainGain = zone->sustainGain;
    terms.targetLeft = zone->volumeGain * zone->leftGain * velocityGain;
    terms.targetRight = zone->volumeGain * zone->rightGain * velocityGain;
    terms.loops = z.playMode == toInt(MPlayMode::loop);
    terms.loopStart = framePosition(z.loopStart);
    terms.loopEnd = framePosition(z.loopEnd);
    terms.end = framePosition(z.end);
    terms.gliding = glideTime > 0.0f;
    terms.glideStep = glideStep;
    terms.glideTarget = glideTarget;
    terms.baseIncrement = static_cast<float>(baseIncrement);
    terms.lfoPitch = s.lfoTarget == toInt(MLFOTarget::pitch);
    terms.pitchEveryFrame = s.lfoDepth > 0.0f;
    return terms;
}

// Audio thread.
inline bool MVoice::stepEnvelope(float& level, bool& attack, bool& settled, const FrameTerms& terms) noexcept
{
    if (terms.released)
    {
        if (terms.releaseRate == 0.0f)
            level = 0.0f;
        else
            level -=
                (level + kReleaseUndershoot) * (terms.fastRelease ? kFastReleaseRate : terms.releaseRate);
        return level <= 0.0f;
    }
    if (attack)
    {
        level += (kAttackTarget - level) * terms.attackRate;
        if (level > 1.0f)
        {
            level = 1.0f;
            attack = false;
        }
    }
    else if (!settled)
    {
        const float next = level + (terms.sustainGain - level) * terms.decayRate;
        // A decay step that leaves the level as it is leaves it so until the release.
        settled = next == level;
        level = next;
    }
    return false;
}

// Audio thread.
inline int MVoice::stepLevels(const FrameTerms& terms, const PlayState& state, bool settled, int most,
                              float* levels, bool* attacks, bool* settles) noexcept
{
    float level = state.envelopeLevel;
    bool attack = state.attackPhase;
    for (int j = 0; j < most; ++j)
    {
        if (stepEnvelope(level, attack, settled, terms))
            return j;
        levels[j] = level;
        attacks[j] = attack;
        settles[j] = settled;
        // From here on the level holds: the frames after take the steady way.
        if (settled && !attack && !terms.released)
            return j + 1;
    }
    return most;
}

// Audio thread.
inline int MVoice::stepIncrements(const FrameTerms& terms, const MVoiceRun& run, int from,
                                  const PlayState& state, int most, double* increments,
                                  float* glides) noexcept
{
    double increment = state.increment;
    float glide = state.glideRatio;
    for (int j = 0; j < most; ++j)
    {
        const int k = from + j;
        if (terms.gliding)
            glide = voiceframes::stepGlide(glide, terms.glideStep, terms.glideTarget);
        if (terms.gliding || terms.pitchEveryFrame || run.bendMoving[k])
        {
            increment =
                voiceframes::pitchIncrement(terms.baseIncrement, glide, run.bendRatio[k],
                                            terms.lfoPitch ? run.lfoRatioAt(k) : 1.0f, terms.lfoPitch);
            if (!voiceframes::isPlayableIncrement(increment))
                return j;
        }
        increments[j] = increment;
        glides[j] = glide;
    }
    return most;
}

// Audio thread: frames k, k + 1, ... of a voice whose gains hold, in blocks: the
// read points of a block first (each position follows from the one before), then, unless it
// holds, the envelope level of each frame, then the reads of the whole block, each multiplied by
// its level and gains. Until the run ends, the pitch bend moves, the envelope would end the
// voice in the next frame (which is left to the frame-by-frame path), the zone ends (the position
// is then at or past its end) or a streaming voice changes buffers (then true). k is left after
// the last frame rendered. Kept out of line with its own copies of everything it reads, so that
// they stay in registers.
template <typename Reader>
[[gnu::noinline]] bool MVoice::renderBlockFrames(Reader& sharedReader, const MVoiceRun& run,
                                                 const FrameTerms& terms, PlayState& state, bool& settled,
                                                 int& k, float* left, float* right)
{
    Reader reader = sharedReader;
    const bool loops = terms.loops;
    const double loopStart = terms.loopStart;
    const double loopEnd = terms.loopEnd;
    const double end = terms.end;
    double position = state.position;
    int frame = k;
    MBlockPoints points;
    bool ended = false;
    bool bufferChanged = false;
    // Below this a position neither wraps at the loop nor reaches the end.
    const double limit = loops ? std::min(loopEnd, end) : end;
    // The increment and glide after each frame of a block whose pitch moves, and the levels of
    // the frames of a block whose level moves, with the envelope's flags after each.
    double increments[kFrameBlock];
    float glides[kFrameBlock];
    float levels[kFrameBlock];
    bool attacks[kFrameBlock];
    bool settles[kFrameBlock];
    float frameGains[2 * kFrameBlock];
    while (frame < run.frames && !ended && !bufferChanged)
    {
        int most = std::min(kFrameBlock, run.frames - frame);
        const bool pitchMoves =
            terms.gliding || terms.pitchEveryFrame ||
            (!run.bendHolds && std::find(run.bendMoving + frame, run.bendMoving + frame + most, true) !=
                                   run.bendMoving + frame + most);
        if (pitchMoves)
            most = stepIncrements(terms, run, frame, state, most, increments, glides);
        const bool levelHolds = settled && !terms.released && !state.attackPhase;
        if (!levelHolds && most > 0)
            most = stepLevels(terms, state, settled, most, levels, attacks, settles);
        if (most == 0)
            break;
        const double increment = state.increment;
        int count = 0;
        points.across = 0;
        points.growing = false;
        reader.beginBlock();
        bool grown = false;
        const bool growable = position >= 0.0 && position < limit && limit <= kLastReadPosition;
        if constexpr (voiceframes::ReadsAtPosition<Reader>::value)
        {
            if (growable)
            {
                count = pitchMoves ? voiceframes::noteGrowingPoints<true>(points, most, position, increments,
                                                                          0.0, limit)
                                   : voiceframes::noteGrowingPoints<false>(points, most, position, nullptr,
                                                                           increment, limit);
                // The block ends at a wrap or the end: the next position is the one after it.
                position = voiceframes::advancedPosition(
                    position, pitchMoves ? increments[count - 1] : increment, loops, loopStart, loopEnd);
                ended = !(position < end);
                grown = true;
            }
        }
        else if (growable)
        {
            // A stream moves on by the increment before each frame's pitch update.
            double steps[kFrameBlock];
            if (pitchMoves)
            {
                steps[0] = increment;
                std::copy(increments, increments + most - 1, steps + 1);
            }
            count = reader.notePoints(points, most, pitchMoves ? steps : nullptr, increment, bufferChanged);
            // The read position decides only the loop and the end; the block ends at a wrap or
            // the end.
            const int moved = pitchMoves
                                  ? voiceframes::advanceBelow<true>(position, count, increments, 0.0, limit,
                                                                    loops, loopStart, loopEnd)
                                  : voiceframes::advanceBelow<false>(position, count, nullptr, increment,
                                                                     limit, loops, loopStart, loopEnd);
            if (moved < count)
            {
                reader.cutBlock(points, moved);
                count = moved;
                bufferChanged = false;
            }
            ended = !(position < end);
            grown = true;
        }
        while (!grown && count < most && !ended && !bufferChanged)
        {
            // A reader's own position moves on by the increment before this frame's pitch update,
            // the read position by the one after it.
            const double before = pitchMoves && count > 0 ? increments[count - 1] : increment;
            const double after = pitchMoves ? increments[count] : increment;
            bufferChanged = reader.notePoint(points, count++, position, before);
            position = voiceframes::advancedPosition(position, after, loops, loopStart, loopEnd);
            ended = !(position < end);
        }
        if (pitchMoves)
        {
            state.increment = increments[count - 1];
            state.glideRatio = glides[count - 1];
        }
        MChannelGains gains = channelGains(state);
        if (!levelHolds)
        {
            for (int j = 0; j < count; ++j)
            {
                frameGains[2 * j] = static_cast<float>(levels[j] * state.gainLeft);
                frameGains[2 * j + 1] = static_cast<float>(levels[j] * state.gainRight);
            }
            gains.perFrame = frameGains;
            state.envelopeLevel = levels[count - 1];
            state.attackPhase = attacks[count - 1];
            settled = settles[count - 1];
        }
        reader.readGainedBlock(points, count, gains, left + frame, right + frame);
        frame += count;
    }
    if (bufferChanged)
        reader.changeBuffer();
    k = frame;
    state.position = position;
    return bufferChanged;
}

// Audio thread. Each frame: read, envelope, channel gains, pitch, advance. The state lives in
// locals; a stop goes through the voice's fields (it may begin a pending start, which replaces
// state and terms), and the run is left after that frame.
template <typename Reader>
int MVoice::renderFrames(Reader& reader, const MVoiceRun& run, int first, float* left, float* right)
{
    using namespace voiceframes;
    const float* const bendRatio = run.bendRatio;
    const bool* const bendMoving = run.bendMoving;
    const int frames = run.frames;
    FrameTerms terms = frameTerms();
    PlayState state = playState();
    // Gains that sit on their targets stay there while the terms hold.
    bool gainsMoving = state.gainLeft != terms.targetLeft || state.gainRight != terms.targetRight;
    bool stopped = false;
    bool settled = false;
    const auto stopAt = [&](int k)
    {
        stopInFrame(state, run, k);
        state = playState();
        terms = frameTerms();
        gainsMoving = true;
        settled = false;
        stopped = true;
    };
    int k = first;
    while (k < frames)
    {
        if (!gainsMoving)
        {
            const int before = k;
            const bool bufferChanged = renderBlockFrames(reader, run, terms, state, settled, k, left, right);
            if (k > before)
            {
                if (!(state.position < terms.end))
                {
                    stopAt(k - 1);
                    break;
                }
                if (bufferChanged)
                    break;
                continue;
            }
            // The envelope or the pitch ends the voice in this frame: frame by frame.
        }
        float l = 0.0f;
        float r = 0.0f;
        const bool bufferChanged = reader.read(state.position, state.increment, l, r);

        if (stepEnvelope(state.envelopeLevel, state.attackPhase, settled, terms))
            stopAt(k);
        if (gainsMoving)
        {
            if (state.gainLeft != terms.targetLeft)
                state.gainLeft = stepGain(state.gainLeft, terms.targetLeft);
            if (state.gainRight != terms.targetRight)
                state.gainRight = stepGain(state.gainRight, terms.targetRight);
            gainsMoving = state.gainLeft != terms.targetLeft || state.gainRight != terms.targetRight;
        }
        const MChannelGains gains = channelGains(state);
        left[k] = l * gains.left;
        right[k] = r * gains.right;

        bool pitchChanges = bendMoving[k] || terms.pitchEveryFrame;
        if (terms.gliding)
        {
            state.glideRatio = stepGlide(state.glideRatio, terms.glideStep, terms.glideTarget);
            pitchChanges = true;
        }
        if (pitchChanges)
        {
            state.increment = pitchIncrement(terms.baseIncrement, state.glideRatio, bendRatio[k],
                                             terms.lfoPitch ? run.lfoRatioAt(k) : 1.0f, terms.lfoPitch);
            if (!isPlayableIncrement(state.increment))
            {
                state.increment = 0.0;
                stopAt(k);
            }
        }

        state.position =
            advancedPosition(state.position, state.increment, terms.loops, terms.loopStart, terms.loopEnd);
        if (!(state.position < terms.end))
            stopAt(k);
        ++k;
        if (stopped || bufferChanged)
            break;
    }
    setPlayState(state);
    return k;
}
