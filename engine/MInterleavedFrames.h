#pragma once

#include "MRecordEnums.h"
#include "MSampleInterpolation.h"

#include <algorithm>
#include <cstdint>

// Interleaved frames of one (mono) or two channels in memory, read directly by voices: a
// zone's sample or preload, or a streaming voice's half-buffer. A frame index past the last
// frame reads the last frame.
template <typename Sample, int channels> struct MInterleavedFrames
{
    const Sample* data;
    std::int64_t last;
    float scale;

    // Audio thread.
    float at(std::int64_t frame, int channel) const noexcept
    {
        return static_cast<float>(data[std::min(frame, last) * channels + channel]) * scale;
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
[[gnu::always_inline]] inline void interpolateFramesAs(const MInterleavedFrames<Sample, channels>& frames, std::int64_t i, float t,
                         float& left, float& right) noexcept
{
    float out[channels];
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

// One way of reading frames, chosen once for many reads: sample type, channel count and
// interpolation quality are fixed. Called as kernel(i, t, left, right).
template <typename Sample, int channels, std::int32_t quality> struct MFrameKernel
{
    MInterleavedFrames<Sample, channels> frames;

    // Audio thread.
    void operator()(std::int64_t i, float t, float& left, float& right) const noexcept
    {
        interpolateFramesAs<quality>(frames, i, t, left, right);
    }
};

// The kernel of frames that hold nothing.
struct MSilentKernel
{
    // Audio thread.
    void operator()(std::int64_t, float, float& left, float& right) const noexcept { left = right = 0.0f; }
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
