#pragma once

#include "MRecordEnums.h"
#include "MSampleInterpolation.h"
#include "MStereoFrame.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

// Interleaved frames of one (mono) or two channels in memory, read directly by voices: a
// zone's sample or preload, or a streaming voice's half-buffer. A frame index past the last
// frame reads the last frame.
template <typename Sample, int channels> struct MInterleavedFrames
{
    const Sample* data;
    std::int64_t last;
    // A power of two (2^-15 for 16-bit samples, 1 for floats): scaling before or after
    // interpolating gives the same digits.
    float scale;

    // Audio thread.
    float at(std::int64_t frame, int channel) const noexcept
    {
        return static_cast<float>(data[std::min(frame, last) * channels + channel]) * scale;
    }
    // Audio thread: the stored value of a channel of a frame, before scaling.
    Sample raw(std::int64_t frame, int channel) const noexcept
    {
        return data[std::min(frame, last) * channels + channel];
    }
    // Audio thread: the same for a frame known to be held (0 to last).
    float heldAt(std::int64_t frame, int channel) const noexcept
    {
        return static_cast<float>(data[frame * channels + channel]) * scale;
    }
};

// Quality of a kernel for interpolation values that name no known quality: silence between
// frames.
constexpr std::int32_t kNoInterpolation = -1;

// Audio thread: each channel at frame i plus fraction t by an interpolation quality fixed at
// compile time. A whole position reads the stored frame; no frame lies before the first one (0
// is read instead). Linear interpolation reads only the two middle frames. Always inlined: the
// frame loops that call it are large, and a call per frame would cost more than the reading.
template <std::int32_t quality, typename Sample, int channels>
[[gnu::always_inline]] inline void interpolateFramesAs(const MInterleavedFrames<Sample, channels>& frames,
                                                       std::int64_t i, float t, float& left,
                                                       float& right) noexcept
{
    float out[channels];
    // Mostly every neighbour is held, and no index needs bounding.
    constexpr std::int64_t after = quality == toInt(MInterpolation::low) ? 1 : 2;
    if (t != 0.0f && i >= 1 && i <= frames.last - after)
    {
        for (int c = 0; c < channels; ++c)
        {
            if constexpr (quality == toInt(MInterpolation::low))
                out[c] = interpolation::linear(t, frames.heldAt(i, c), frames.heldAt(i + 1, c));
            else if constexpr (quality == toInt(MInterpolation::mid))
                out[c] = interpolation::catmullRom(t, frames.heldAt(i - 1, c), frames.heldAt(i, c),
                                                   frames.heldAt(i + 1, c), frames.heldAt(i + 2, c));
            else if constexpr (quality == toInt(MInterpolation::high))
                out[c] = interpolation::optimalFourPoint(t, frames.heldAt(i - 1, c), frames.heldAt(i, c),
                                                         frames.heldAt(i + 1, c), frames.heldAt(i + 2, c));
            else
                out[c] = 0.0f;
        }
        left = out[0];
        right = out[channels - 1];
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        if (t == 0.0f)
            out[c] = frames.at(i, c);
        else if constexpr (quality == toInt(MInterpolation::low))
            out[c] = interpolation::linear(t, frames.at(i, c), frames.at(i + 1, c));
        else if constexpr (quality == toInt(MInterpolation::mid))
            out[c] = interpolation::catmullRom(t, i > 0 ? frames.at(i - 1, c) : 0.0f, frames.at(i, c),
                                               frames.at(i + 1, c), frames.at(i + 2, c));
        else if constexpr (quality == toInt(MInterpolation::high))
            out[c] = interpolation::optimalFourPoint(t, i > 0 ? frames.at(i - 1, c) : 0.0f, frames.at(i, c),
                                                     frames.at(i + 1, c), frames.at(i + 2, c));
        else
            out[c] = 0.0f;
    }
    left = out[0];
    right = out[channels - 1];
}

// Frames read at once by interpolateFrameBlock.
constexpr int kFrameBlock = 64;

// What the frames of a block are multiplied by once read, channel by channel: a voice's level
// times its channel gains, in single precision. The same for every frame, or, with perFrame, a
// pair for each frame: left and right of frame j at perFrame[2j] and perFrame[2j + 1].
struct MChannelGains
{
    float left;
    float right;
    const float* perFrame = nullptr;

    // Audio thread.
    float leftOf(int j) const noexcept { return perFrame != nullptr ? perFrame[2 * j] : left; }
    float rightOf(int j) const noexcept { return perFrame != nullptr ? perFrame[2 * j + 1] : right; }
};

#ifdef ZUQ_STEREO_FRAMES
// Audio thread: both channels of the frames at two read positions (frame and fraction each),
// read and interpolated together on the stored values, before scaling; a whole position reads
// the stored frame. Every neighbour read must be held.
template <std::int32_t quality, typename Sample>
[[gnu::always_inline]] inline MFrameLanes twoStereoFrames(const Sample* data, std::int64_t firstFrame,
                                                          std::int64_t secondFrame, float firstFraction,
                                                          float secondFraction) noexcept
{
    constexpr int neighbours = quality == toInt(MInterpolation::low) ? 2 : 4;
    const MFrameNeighbours y = stereoNeighbours<neighbours>(data + 2 * firstFrame, data + 2 * secondFrame);
    const MFrameLanes fractions = frameFractions(firstFraction, secondFraction);
    MFrameLanes out;
    if constexpr (quality == toInt(MInterpolation::low))
        out = interpolation::linear(fractions, y.y0, y.y1);
    else if constexpr (quality == toInt(MInterpolation::mid))
        out = interpolation::catmullRom(fractions, y.yMinus1, y.y0, y.y1, y.y2);
    else
        out = interpolation::optimalFourPoint(fractions, y.yMinus1, y.y0, y.y1, y.y2);
    // Linear interpolation of 16-bit values gives the stored frame exactly anyway.
    if constexpr (quality != toInt(MInterpolation::low) || std::is_same_v<Sample, float>)
        out = whereWhole(fractions, y.y0, out);
    return out;
}

// Audio thread: interpolateFrameBlock for stereo frames whose neighbours are all held, with
// gains, the same for every frame or a pair per frame: two frames at a time are read and
// interpolated together, and scaled after, together with the gains (scaling by a power of two
// first or last changes no digit of the result).
template <std::int32_t quality, bool gainsPerFrame, typename Sample>
void interpolateStereoBlock(const MInterleavedFrames<Sample, 2>& frames, const std::int64_t* i,
                            const float* t, int count, const MChannelGains& gains, float* left,
                            float* right) noexcept
{
    const Sample* const data = frames.data;
    const MFrameLanes scale{_mm_set1_ps(frames.scale)};
    const MFrameLanes steadyFactors =
        MFrameLanes{_mm_setr_ps(gains.left, gains.right, gains.left, gains.right)} * scale;
    int j = 0;
    for (; j + 1 < count; j += 2)
    {
        const MFrameLanes out = twoStereoFrames<quality>(data, i[j], i[j + 1], t[j], t[j + 1]);
        if constexpr (gainsPerFrame)
            storeFrames(out * (frameGains(gains.perFrame + 2 * j, true) * scale), left + j, right + j);
        else
            storeFrames(out * steadyFactors, left + j, right + j);
    }
    if (j < count)
    {
        // An odd last frame, read twice.
        const MFrameLanes factors =
            gainsPerFrame ? frameGains(gains.perFrame + 2 * j, false) * scale : steadyFactors;
        const MFrameLanes out = twoStereoFrames<quality>(data, i[j], i[j], t[j], t[j]) * factors;
        left[j] = _mm_cvtss_f32(out.lanes);
        right[j] = _mm_cvtss_f32(_mm_shuffle_ps(out.lanes, out.lanes, 1));
    }
}
#endif

// Audio thread: interpolateFramesAs for count (at most kFrameBlock) frames i[j] + t[j], into
// left[j] and right[j], or only left[j] for one channel. Returns the array that holds the right
// channel. growing says that the frames only grow from i[0] to i[count - 1]. With gains, both
// arrays are written, each channel multiplied by its gain, and the right one is returned. The same arithmetic
// frame by frame, in loops over each step that the compiler can run on several frames at a time.
template <std::int32_t quality, typename Sample, int channels>
const float* interpolateFrameBlock(const MInterleavedFrames<Sample, channels>& frames, const std::int64_t* i,
                                   const float* t, int count, float* left, float* right, bool growing = false,
                                   const MChannelGains* gains = nullptr) noexcept
{
    constexpr bool fourPoint = quality != toInt(MInterpolation::low);
    if (count <= 0)
        return channels == 1 ? left : right;
    // Mostly every neighbour of every frame is held, and no index needs bounding.
    std::int64_t lowest = i[0];
    std::int64_t highest = i[count - 1];
    if (!growing)
        for (int j = 0; j < count; ++j)
        {
            lowest = std::min(lowest, i[j]);
            highest = std::max(highest, i[j]);
        }
    const bool held = lowest >= (fourPoint ? 1 : 0) && highest <= frames.last - (fourPoint ? 2 : 1);
#ifdef ZUQ_STEREO_FRAMES
    if constexpr (channels == 2 &&
                  (quality == toInt(MInterpolation::low) || quality == toInt(MInterpolation::mid) ||
                   quality == toInt(MInterpolation::high)))
        if (held)
        {
            const MChannelGains unity{1.0f, 1.0f};
            const MChannelGains& applied = gains != nullptr ? *gains : unity;
            if (applied.perFrame != nullptr)
                interpolateStereoBlock<quality, true>(frames, i, t, count, applied, left, right);
            else
                interpolateStereoBlock<quality, false>(frames, i, t, count, applied, left, right);
            return right;
        }
#endif
    for (int c = 0; c < channels; ++c)
    {
        float* const out = c == 0 ? left : right;
        if constexpr (quality != toInt(MInterpolation::low) && quality != toInt(MInterpolation::mid) &&
                      quality != toInt(MInterpolation::high))
        {
            for (int j = 0; j < count; ++j)
                out[j] = t[j] == 0.0f ? frames.at(i[j], c) : 0.0f;
            continue;
        }
        // y-1, y0, y1, y2 of every frame; no frame lies before the first one.
        Sample raw[4][kFrameBlock];
        if (held)
            for (int j = 0; j < count; ++j)
            {
                const Sample* at = frames.data + i[j] * channels + c;
                raw[1][j] = at[0];
                raw[2][j] = at[channels];
                if constexpr (fourPoint)
                {
                    raw[0][j] = at[-channels];
                    raw[3][j] = at[2 * channels];
                }
            }
        else
            for (int j = 0; j < count; ++j)
            {
                raw[1][j] = frames.raw(i[j], c);
                raw[2][j] = frames.raw(i[j] + 1, c);
                if constexpr (fourPoint)
                {
                    raw[0][j] = i[j] > 0 ? frames.raw(i[j] - 1, c) : Sample{};
                    raw[3][j] = frames.raw(i[j] + 2, c);
                }
            }
        float y[4][kFrameBlock];
        for (int n = fourPoint ? 0 : 1; n < (fourPoint ? 4 : 3); ++n)
            for (int j = 0; j < count; ++j)
                y[n][j] = static_cast<float>(raw[n][j]) * frames.scale;
        for (int j = 0; j < count; ++j)
        {
            if constexpr (quality == toInt(MInterpolation::low))
                out[j] = interpolation::linear(t[j], y[1][j], y[2][j]);
            else if constexpr (quality == toInt(MInterpolation::mid))
                out[j] = interpolation::catmullRom(t[j], y[0][j], y[1][j], y[2][j], y[3][j]);
            else
                out[j] = interpolation::optimalFourPoint(t[j], y[0][j], y[1][j], y[2][j], y[3][j]);
        }
        // A whole position reads the stored frame. A loop of its own: a choice between two
        // values already computed needs no branch.
        for (int j = 0; j < count; ++j)
            out[j] = t[j] == 0.0f ? y[1][j] : out[j];
    }
    if (gains == nullptr)
        return channels == 1 ? left : right;
    if constexpr (channels == 1)
        for (int j = 0; j < count; ++j)
            right[j] = left[j] * gains->rightOf(j);
    for (int j = 0; j < count; ++j)
    {
        left[j] *= gains->leftOf(j);
        if constexpr (channels == 2)
            right[j] *= gains->rightOf(j);
    }
    return right;
}

// One way of reading frames, chosen once for many reads: sample type, channel count and
// interpolation quality are fixed. Called as kernel(i, t, left, right), or for a block as
// kernel.readBlock(i, t, count, left, right), which returns the array of the right channel.
template <typename Sample, int channels, std::int32_t quality> struct MFrameKernel
{
    MInterleavedFrames<Sample, channels> frames;

    // Audio thread.
    void operator()(std::int64_t i, float t, float& left, float& right) const noexcept
    {
        interpolateFramesAs<quality>(frames, i, t, left, right);
    }
    // Audio thread.
    const float* readBlock(const std::int64_t* i, const float* t, int count, float* left, float* right,
                           bool growing = false, const MChannelGains* gains = nullptr) const noexcept
    {
        return interpolateFrameBlock<quality>(frames, i, t, count, left, right, growing, gains);
    }
};

// The kernel of frames that hold nothing.
struct MSilentKernel
{
    // Audio thread.
    void operator()(std::int64_t, float, float& left, float& right) const noexcept { left = right = 0.0f; }
    // Audio thread.
    const float* readBlock(const std::int64_t*, const float*, int count, float* left, float* right,
                           bool = false, const MChannelGains* gains = nullptr) const noexcept
    {
        std::fill(left, left + count, 0.0f);
        if (gains == nullptr)
            return left;
        std::fill(right, right + count, 0.0f);
        return right;
    }
};

// Audio thread: calls visit with the kernel for an interpolation quality.
template <typename Sample, int channels, typename Visitor>
void visitQualityKernel(const MInterleavedFrames<Sample, channels>& frames, std::int32_t quality,
                        Visitor&& visit)
{
    switch (static_cast<MInterpolation>(quality))
    {
    case MInterpolation::low:
        visit(MFrameKernel<Sample, channels, toInt(MInterpolation::low)>{frames});
        break;
    case MInterpolation::mid:
        visit(MFrameKernel<Sample, channels, toInt(MInterpolation::mid)>{frames});
        break;
    case MInterpolation::high:
        visit(MFrameKernel<Sample, channels, toInt(MInterpolation::high)>{frames});
        break;
    default:
        visit(MFrameKernel<Sample, channels, kNoInterpolation>{frames});
        break;
    }
}

// Audio thread: calls visit with the kernel that reads last + 1 frames held in exactly one of
// the two arrays (16-bit samples scaled by shortScale), by sample type, channel count and
// interpolation quality. Nothing held (no array, or last below 0) gives the silent kernel.
template <typename Visitor>
void visitFrameKernel(const std::int16_t* shorts, const float* floats, float shortScale, bool mono,
                      std::int64_t last, std::int32_t quality, Visitor&& visit)
{
    if (last < 0)
        visit(MSilentKernel{});
    else if (shorts != nullptr)
    {
        if (mono)
            visitQualityKernel(MInterleavedFrames<std::int16_t, 1>{shorts, last, shortScale}, quality, visit);
        else
            visitQualityKernel(MInterleavedFrames<std::int16_t, 2>{shorts, last, shortScale}, quality, visit);
    }
    else if (floats != nullptr)
    {
        if (mono)
            visitQualityKernel(MInterleavedFrames<float, 1>{floats, last, 1.0f}, quality, visit);
        else
            visitQualityKernel(MInterleavedFrames<float, 2>{floats, last, 1.0f}, quality, visit);
    }
    else
        visit(MSilentKernel{});
}
