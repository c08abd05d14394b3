// Writes resources/VelocityCurves.cpp: the weak and normal velocity curves (128 entries each,
// indexed by velocity) and the linear curve v / 127.
//
// Both curves pass exactly through the rows they are voiced by and are filled in between by
// monotone piecewise-cubic (Fritsch-Carlson) interpolation:
// - weak: the parabola (v + 1)^2 / 32768 plus an interpolated excess over it, so the curve hugs
//   that parabola at low velocities and steepens toward the top; 0 at velocity 0, 1 at 127.
// - normal: interpolated in units of 1/300 and rounded to whole units; 0.01 at velocity 0.
// The generator checks the shape (monotone; weak convex; normal concave from velocity 2 on, to
// within one unit) and writes nothing when it does not hold.
//
// Usage: zuq_gen_velocity_curves > resources/VelocityCurves.cpp
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace
{
constexpr int kLength = 128;
constexpr int kTopVelocity = kLength - 1;
constexpr double kWeakParabolaScale = 32768.0;
constexpr double kNormalUnitsPerOne = 300.0;
// The normal curve's first rows rise faster than its concave body; concavity is checked above them.
constexpr int kNormalConcaveFrom = 2;

struct Row
{
    int velocity;
    double value;
};

constexpr Row kWeakRows[] = {{0, 0.0},         {1, 0.00012207031}, {2, 0.00027471781}, {3, 0.00048840046},
                             {16, 0.0088588},  {32, 0.0338050},    {64, 0.1385324},    {96, 0.3475276},
                             {120, 0.6738340}, {126, 0.8752444},   {127, 1.0}};

// In units of 1/300.
constexpr Row kNormalRows[] = {{0, 3.0},    {1, 7.0},    {2, 14.0},    {3, 20.0},    {16, 91.0},  {32, 151.0},
                               {64, 226.0}, {96, 271.0}, {120, 294.0}, {126, 299.0}, {127, 300.0}};

using Curve = std::array<double, kLength>;

double weakParabola(int velocity)
{
    const double v = velocity + 1.0;
    return v * v / kWeakParabolaScale;
}

// Slope at the outer knot of the first (or last) interval: the three-point estimate, kept
// monotone (Fritsch-Butland end condition).
double endSlope(double h0, double h1, double d0, double d1)
{
    const double slope = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    if (slope * d0 <= 0.0)
        return 0.0;
    if (d0 * d1 <= 0.0 && std::fabs(slope) > 3.0 * std::fabs(d0))
        return 3.0 * d0;
    return slope;
}

// Monotone cubic Hermite interpolation through the rows, sampled at every velocity they span.
void interpolate(const std::vector<Row>& rows, Curve& curve)
{
    const std::size_t n = rows.size();
    std::vector<double> h(n - 1), d(n - 1), m(n);
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        h[k] = rows[k + 1].velocity - rows[k].velocity;
        d[k] = (rows[k + 1].value - rows[k].value) / h[k];
    }
    m[0] = endSlope(h[0], h[1], d[0], d[1]);
    m[n - 1] = endSlope(h[n - 2], h[n - 3], d[n - 2], d[n - 3]);
    for (std::size_t k = 1; k + 1 < n; ++k)
    {
        if (d[k - 1] * d[k] <= 0.0)
        {
            m[k] = 0.0;
            continue;
        }
        const double w1 = 2.0 * h[k] + h[k - 1];
        const double w2 = h[k] + 2.0 * h[k - 1];
        m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        for (int v = rows[k].velocity; v < rows[k + 1].velocity; ++v)
        {
            const double t = (v - rows[k].velocity) / h[k];
            const double t2 = t * t;
            const double t3 = t2 * t;
            curve[v] = (2.0 * t3 - 3.0 * t2 + 1.0) * rows[k].value + (t3 - 2.0 * t2 + t) * h[k] * m[k] +
                       (-2.0 * t3 + 3.0 * t2) * rows[k + 1].value + (t3 - t2) * h[k] * m[k + 1];
        }
    }
    curve[rows[n - 1].velocity] = rows[n - 1].value;
}

bool buildWeak(std::array<float, kLength>& out)
{
    // The excess over the parabola is interpolated from velocity 1 on; velocity 0 is 0 itself.
    std::vector<Row> excess;
    for (const Row& row : kWeakRows)
    {
        if (row.velocity > 0)
            excess.push_back({row.velocity, row.value - weakParabola(row.velocity)});
    }
    Curve curve{};
    interpolate(excess, curve);
    for (int v = 1; v < kLength; ++v)
        out[v] = static_cast<float>(weakParabola(v) + curve[v]);
    for (const Row& row : kWeakRows)
        out[row.velocity] = static_cast<float>(row.value);

    for (int v = 1; v < kLength; ++v)
    {
        if (out[v] <= out[v - 1])
            return false;
        if (v < kTopVelocity && double(out[v - 1]) - 2.0 * double(out[v]) + double(out[v + 1]) < 0.0)
            return false;
    }
    return true;
}

bool buildNormal(std::array<float, kLength>& out)
{
    Curve curve{};
    interpolate(std::vector<Row>(std::begin(kNormalRows), std::end(kNormalRows)), curve);
    std::array<long, kLength> units{};
    for (int v = 0; v < kLength; ++v)
    {
        units[v] = std::lround(curve[v]);
        out[v] = static_cast<float>(units[v] / kNormalUnitsPerOne);
    }
    for (const Row& row : kNormalRows)
    {
        if (units[row.velocity] != std::lround(row.value))
            return false;
    }
    for (int v = 1; v < kLength; ++v)
    {
        if (units[v] < units[v - 1])
            return false;
        if (v >= kNormalConcaveFrom && v < kTopVelocity && units[v - 1] - 2 * units[v] + units[v + 1] > 1)
            return false;
    }
    return true;
}

void printCurve(const std::array<float, kLength>& curve)
{
    for (int v = 0; v < kLength; ++v)
    {
        std::printf("%s%#.9gf,%s", v % 8 == 0 ? "    " : " ", static_cast<double>(curve[v]),
                    v % 8 == 7 ? "\n" : "");
    }
}
} // namespace

int main()
{
    std::array<float, kLength> weak{};
    std::array<float, kLength> normal{};
    if (!buildWeak(weak))
    {
        std::fprintf(stderr, "the weak curve is not rising and convex\n");
        return 1;
    }
    if (!buildNormal(normal))
    {
        std::fprintf(stderr, "the normal curve misses a row or is not rising and concave\n");
        return 1;
    }
    std::array<float, kLength> linear{};
    for (int v = 0; v < kLength; ++v)
        linear[v] = static_cast<float>(v) / static_cast<float>(kTopVelocity);

    std::printf("// Generated by tools/gen/gen_velocity_curves.cpp; do not edit.\n");
    std::printf("#include \"VelocityCurves.h\"\n\n");
    std::printf("// clang-format off\n");
    std::printf("const float kVelocityCurves[2 * kVelocityCurveLength] = {\n");
    std::printf("    // weak\n");
    printCurve(weak);
    std::printf("    // normal\n");
    printCurve(normal);
    std::printf("};\n\n");
    std::printf("const float kLinearVelocityCurve[kVelocityCurveLength] = {\n");
    printCurve(linear);
    std::printf("};\n");
    std::printf("// clang-format on\n");
    return 0;
}
