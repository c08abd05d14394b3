#pragma once

#include <cstdint>

// Stereo frames in the lanes of one SIMD register (every function here is always inlined: the
// kernels that use them run for every frame): left and right of one frame in the low two
// lanes, or of two frames side by side (left, right, left, right). The arithmetic is what the
// interpolation kernels use, lane by lane, so that every channel of every frame goes through
// exactly the operations, in exactly the order, that one float would: reading frames together
// changes no result. Only where the instruction set has them (SSE2 on every x86-64); elsewhere
// voices read channel by channel.
#if defined(__SSE2__) || defined(_M_X64)
#define ZUQ_STEREO_FRAMES 1
#include <emmintrin.h>

struct MFrameLanes
{
    __m128 lanes;
};

// Audio thread.
[[gnu::always_inline]] inline MFrameLanes operator+(MFrameLanes a, MFrameLanes b) noexcept
{
    return {_mm_add_ps(a.lanes, b.lanes)};
}
[[gnu::always_inline]] inline MFrameLanes operator-(MFrameLanes a, MFrameLanes b) noexcept
{
    return {_mm_sub_ps(a.lanes, b.lanes)};
}
[[gnu::always_inline]] inline MFrameLanes operator*(MFrameLanes a, MFrameLanes b) noexcept
{
    return {_mm_mul_ps(a.lanes, b.lanes)};
}
[[gnu::always_inline]] inline MFrameLanes operator-(MFrameLanes a, float b) noexcept
{
    return {_mm_sub_ps(a.lanes, _mm_set1_ps(b))};
}
[[gnu::always_inline]] inline MFrameLanes operator*(MFrameLanes a, float b) noexcept
{
    return {_mm_mul_ps(a.lanes, _mm_set1_ps(b))};
}
[[gnu::always_inline]] inline MFrameLanes operator*(float a, MFrameLanes b) noexcept
{
    return {_mm_mul_ps(_mm_set1_ps(a), b.lanes)};
}

// The neighbouring frames of two read positions as stored, before scaling, both channels of the
// first position's frames in the low lanes and of the second's in the high lanes: y-1, y0, y1
// and y2 (four-point), or only y0 and y1 (linear).
struct MFrameNeighbours
{
    MFrameLanes yMinus1;
    MFrameLanes y0;
    MFrameLanes y1;
    MFrameLanes y2;
};

namespace stereoframes
{
// Audio thread: four 16-bit values (two stereo frames) widened to floats of the 16-bit domain.
[[gnu::always_inline]] inline __m128 widenLow(__m128i values) noexcept
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(values, values), 16));
}
[[gnu::always_inline]] inline __m128 widenHigh(__m128i values) noexcept
{
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(values, values), 16));
}

// Audio thread: frames y0, y1 (count 2) or y-1 to y2 (count 4) of a position whose y0 is at `at`,
// as floats: [y0, y1] or, in two registers, [y-1, y0] and [y1, y2].
template <int count>
[[gnu::always_inline]] inline void load(const std::int16_t* at, __m128& low, __m128& high) noexcept
{
    if constexpr (count == 2)
        low = widenLow(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    else
    {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 2));
        low = widenLow(values);
        high = widenHigh(values);
    }
}
template <int count>
[[gnu::always_inline]] inline void load(const float* at, __m128& low, __m128& high) noexcept
{
    if constexpr (count == 2)
        low = _mm_loadu_ps(at);
    else
    {
        low = _mm_loadu_ps(at - 2);
        high = _mm_loadu_ps(at + 2);
    }
}
} // namespace stereoframes

// Audio thread: the neighbours of two positions whose frames y0 are at `first` and `second` in
// interleaved stereo frames; `count` is 2 (linear) or 4 (four-point), and every frame read must
// be held.
template <int count, typename Sample>
[[gnu::always_inline]] inline MFrameNeighbours stereoNeighbours(const Sample* first,
                                                                const Sample* second) noexcept
{
    static_assert(count == 2 || count == 4, "linear or four-point");
    __m128 a0;
    __m128 a1;
    __m128 b0;
    __m128 b1;
    stereoframes::load<count>(first, a0, a1);
    stereoframes::load<count>(second, b0, b1);
    MFrameNeighbours n;
    n.y0 = {_mm_movelh_ps(a0, b0)};
    if constexpr (count == 2)
        n.y1 = {_mm_movehl_ps(b0, a0)};
    else
    {
        n.yMinus1 = n.y0;
        n.y0 = {_mm_movehl_ps(b0, a0)};
        n.y1 = {_mm_movelh_ps(a1, b1)};
        n.y2 = {_mm_movehl_ps(b1, a1)};
    }
    return n;
}

// Audio thread: the fractions of two positions, each in the lanes of its frame.
[[gnu::always_inline]] inline MFrameLanes frameFractions(float first, float second) noexcept
{
    return {_mm_setr_ps(first, first, second, second)};
}

// Audio thread: the gains of two frames, left and right of each, at `at` one after the other; with
// `two` false only the first frame's (twice).
[[gnu::always_inline]] inline MFrameLanes frameGains(const float* at, bool two) noexcept
{
    if (two)
        return {_mm_loadu_ps(at)};
    const __m128 first = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at));
    return {_mm_movelh_ps(first, first)};
}

// Audio thread: where a fraction is exactly 0, the stored frame y0 instead of what was computed.
[[gnu::always_inline]] inline MFrameLanes whereWhole(MFrameLanes fractions, MFrameLanes y0,
                                                     MFrameLanes computed) noexcept
{
    const __m128 whole = _mm_cmpeq_ps(fractions.lanes, _mm_setzero_ps());
    return {_mm_or_ps(_mm_and_ps(whole, y0.lanes), _mm_andnot_ps(whole, computed.lanes))};
}

// Audio thread: stores the left channels of both frames at left[0], left[1] and the right ones
// at right[0], right[1].
[[gnu::always_inline]] inline void storeFrames(MFrameLanes frames, float* left, float* right) noexcept
{
    const __m128 byChannel = _mm_shuffle_ps(frames.lanes, frames.lanes, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_pi(reinterpret_cast<__m64*>(left), byChannel);
    _mm_storeh_pi(reinterpret_cast<__m64*>(right), byChannel);
}
#endif
