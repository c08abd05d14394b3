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

// Audio thread: each channel at frame i plus fraction t by the interpolation quality. A whole
// position reads the stored frame; no frame lies before the first one (0 is read instead).
// Linear interpolation reads only the two middle frames.
template <typename Sample, int channels>
void interpolateFrames(const MInterleavedFrames<Sample, channels>& frames, std::int64_t i, float t,
                       std::int32_t quality, float& left, float& right) noexcept
{
    float out[channels];
    for (int c = 0; c < channels; ++c)
    {
        if (t == 0.0f)
        {
            out[c] = frames.at(i, c);
            continue;
        }
        switch (static_cast<MInterpolation>(quality))
        {
        case MInterpolation::low:
            out[c] = interpolation::linear(t, frames.at(i, c), frames.at(i + 1, c));
            break;
        case MInterpolation::mid:
            out[c] = interpolation::catmullRom(t, i > 0 ? frames.at(i - 1, c) : 0.0f, frames.at(i, c),
                                               frames.at(i + 1, c), frames.at(i + 2, c));
            break;
        case MInterpolation::high:
            out[c] = interpolation::optimalFourPoint(t, i > 0 ? frames.at(i - 1, c) : 0.0f, frames.at(i, c),
                                                     frames.at(i + 1, c), frames.at(i + 2, c));
            break;
        default:
            out[c] = 0.0f;
            break;
        }
    }
    left = out[0];
    right = out[channels - 1];
}

// Audio thread: interpolateFrames over last + 1 frames held in exactly one of the two arrays
// (16-bit samples scaled by shortScale), by sample type and channel count. Nothing held
// (no array, or last below 0) reads silence.
inline void interpolateInterleaved(const std::int16_t* shorts, const float* floats, float shortScale,
                                   bool mono, std::int64_t last, std::int64_t i, float t,
                                   std::int32_t quality, float& left, float& right) noexcept
{
    if (last < 0)
        left = right = 0.0f;
    else if (shorts != nullptr)
    {
        if (mono)
            interpolateFrames(MInterleavedFrames<std::int16_t, 1>{shorts, last, shortScale}, i, t, quality,
                              left, right);
        else
            interpolateFrames(MInterleavedFrames<std::int16_t, 2>{shorts, last, shortScale}, i, t, quality,
                              left, right);
    }
    else if (floats != nullptr)
    {
        if (mono)
            interpolateFrames(MInterleavedFrames<float, 1>{floats, last, 1.0f}, i, t, quality, left, right);
        else
            interpolateFrames(MInterleavedFrames<float, 2>{floats, last, 1.0f}, i, t, quality, left, right);
    }
    else
        left = right = 0.0f;
}
