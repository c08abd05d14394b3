// Writes resources/WaveShaperTable.cpp: the amp's soft-clipping curve, 10,001 values for
// inputs -5 to 5 in steps of 0.001.
//
// The curve is a sum of seven arctangents with positive weights, so it is odd, smooth, rises
// everywhere and bends over more and more. The weights are solved so that the curve passes
// exactly through the rows the amp is voiced by and has the wanted slope at 0.
#include "FloatTableWriter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{
constexpr int kTerms = 7;
constexpr int kTableSize = 10001;
constexpr int kCentre = 5000;
constexpr double kStep = 0.001;

// Arctangent rates: a geometric series from gentle to steep.
constexpr double kFirstRate = 0.1;
constexpr double kRateRatio = 2.5;

constexpr double kSlopeAtZero = 0.565;
struct Row
{
    double x;
    double y;
};
constexpr Row kRows[] = {{0.1, 0.04509914}, {0.5, 0.09617428}, {1.0, 0.11651680},
                         {2.0, 0.13592704}, {4.5, 0.15791181}, {5.0, 0.16073039}};

using Matrix = std::array<std::array<double, kTerms + 1>, kTerms>;

// Gauss-Jordan elimination with partial pivoting; false when the system is singular.
bool solve(Matrix m, std::array<double, kTerms>& solution)
{
    for (int c = 0; c < kTerms; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < kTerms; ++r)
        {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        }
        std::swap(m[c], m[pivot]);
        if (std::fabs(m[c][c]) < 1e-300)
            return false;
        for (int r = 0; r < kTerms; ++r)
        {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k <= kTerms; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int c = 0; c < kTerms; ++c)
        solution[c] = m[c][kTerms] / m[c][c];
    return true;
}

} // namespace

int main()
{
    std::array<double, kTerms> rates{};
    for (int j = 0; j < kTerms; ++j)
        rates[j] = kFirstRate * std::pow(kRateRatio, j);

    // Term j is atan(rate x) / rate, whose slope at 0 is 1.
    Matrix m{};
    for (int j = 0; j < kTerms; ++j)
        m[0][j] = 1.0;
    m[0][kTerms] = kSlopeAtZero;
    for (int i = 0; i < kTerms - 1; ++i)
    {
        for (int j = 0; j < kTerms; ++j)
            m[i + 1][j] = std::atan(rates[j] * kRows[i].x) / rates[j];
        m[i + 1][kTerms] = kRows[i].y;
    }
    std::array<double, kTerms> weights{};
    if (!solve(m, weights))
    {
        std::fprintf(stderr, "singular system\n");
        return 1;
    }
    for (double w : weights)
    {
        if (w <= 0.0)
        {
            std::fprintf(stderr, "a weight is not positive: the curve would not be monotone\n");
            return 1;
        }
    }

    std::vector<float> table(kTableSize);
    for (int k = 0; k < kTableSize; ++k)
    {
        const double x = (k - kCentre) * kStep;
        double y = 0.0;
        for (int j = 0; j < kTerms; ++j)
            y += weights[j] * std::atan(rates[j] * x) / rates[j];
        table[k] = static_cast<float>(y);
    }
    gen::writeFloatTable("tools/gen/gen_waveshaper_table.cpp", "WaveShaperTable.h", "kWaveShaperTable",
                         "kWaveShaperTableSize", table);
    return 0;
}
