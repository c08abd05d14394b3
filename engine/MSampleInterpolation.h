#pragma once

#include "MRecordEnums.h"

#include <cstdint>

// The four-point interpolation kernels. Always inlined: voices evaluate them for every output
// sample.
// A value is one float, or anything that does float arithmetic lane by lane (the channels of
// stereo frames at once, MFrameLanes), and so may the fraction be.
namespace interpolation
{
// Audio thread.
template <typename Value, typename Fraction>
[[gnu::always_inline]] inline Value linear(Fraction t, Value y0, Value y1) noexcept
{
    return y0 + (y1 - y0) * t;
}

// Audio thread.
template <typename Value, typename Fraction>
[[gnu::always_inline]] inline Value catmullRom(Fraction t, Value yMinus1, Value y0, Value y1,
                                               Value y2) noexcept
{
    const Value c0 = y0;
    const Value c1 = 0.5f * (y1 - yMinus1);
    const Value c2 = yMinus1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const Value c3 = 0.5f * (y2 - yMinus1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

// Audio thread. The polynomial in z-form: centred between y0 and y1, with separate weights for
// the even (sum) and odd (difference) parts of the inner and outer pairs.
template <typename Value, typename Fraction>
[[gnu::always_inline]] inline Value optimalFourPoint(Fraction t, Value yMinus1, Value y0, Value y1,
                                                     Value y2) noexcept
{
    const Fraction z = t - 0.5f;
    const Value even1 = y1 + y0;
    const Value odd1 = y1 - y0;
    const Value even2 = y2 + yMinus1;
    const Value odd2 = y2 - yMinus1;
    const Value c0 = even1 * 0.45868972f + even2 * 0.04131402f;
    const Value c1 = odd1 * 0.48068026f + odd2 * 0.17577925f;
    const Value c2 = even1 * -0.246185f + even2 * 0.24614027f;
    const Value c3 = odd1 * -0.36030924f + odd2 * 0.10174986f;
    return ((c3 * z + c2) * z + c1) * z + c0;
}
} // namespace interpolation

// Value between y0 and y1 at fraction t (0..1) of the way, from four neighbouring frames
// y-1, y0, y1, y2, by the quality of MInterpolation: 0 linear, 1 cubic Hermite (Catmull-Rom),
// 2 optimal four-point third-order polynomial. Any other quality gives 0.
// Audio thread.
inline float interpolateSample(float t, float yMinus1, float y0, float y1, float y2,
                               std::int32_t quality) noexcept
{
    switch (static_cast<MInterpolation>(quality))
    {
    case MInterpolation::low:
        return interpolation::linear(t, y0, y1);
    case MInterpolation::mid:
        return interpolation::catmullRom(t, yMinus1, y0, y1, y2);
    case MInterpolation::high:
        return interpolation::optimalFourPoint(t, yMinus1, y0, y1, y2);
    }
    return 0.0f;
}
