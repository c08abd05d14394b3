#pragma once

#include <cstdint>

// Value between y0 and y1 at fraction t (0..1) of the way, from four neighbouring frames
// y-1, y0, y1, y2, by the quality of MInterpolation: 0 linear, 1 cubic Hermite (Catmull-Rom),
// 2 optimal four-point third-order polynomial. Any other quality gives 0.
// Audio thread.
float interpolateSample(float t, float yMinus1, float y0, float y1, float y2, std::int32_t quality) noexcept;
