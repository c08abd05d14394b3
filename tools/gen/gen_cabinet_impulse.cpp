// Writes resources/CabinetImpulse.cpp: the impulse response of a closed guitar-speaker cabinet
// taken by a close microphone, 4352 values at 48 kHz in 16-bit steps.
//
// The response is built from the parts such a measurement shows: the microphone and converter
// (a short linear-phase low-pass, which rings a little before the main peak), the speaker in
// its box (a low-end roll-off with the box resonance, a mid dip, cone break-up peaks and a
// steep fall above 5 kHz), two early reflections inside the cabinet, and a faint diffuse decay.
// It is then placed and scaled so that its peak sits at index 16, faded out, quantised, and
// ends with 78 zero values.
#include "FloatTableWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr int kLength = 4352;
constexpr int kUsed = 4274; // values from here on are 0
constexpr int kFade = 600;  // the last values before kUsed fade out
constexpr int kPeakIndex = 16;
constexpr long kSteps = 32768;     // 16-bit resolution
constexpr long kPeakValue = 32364; // 0.98767
constexpr long kFirstValue = -139; // -0.0042419

// Microphone and converter: windowed-sinc low-pass centred on the peak index.
constexpr int kMicTaps = 2 * kPeakIndex + 1;
constexpr double kMicCutoff = 7000.0;

class Biquad
{
public:
    static Biquad lowPass(double f, double q) { return design(f, q, 0.0, Kind::lowPass); }
    static Biquad highPass(double f, double q) { return design(f, q, 0.0, Kind::highPass); }
    static Biquad peaking(double f, double q, double db) { return design(f, q, db, Kind::peaking); }

    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    enum class Kind
    {
        lowPass,
        highPass,
        peaking
    };

    // Audio EQ Cookbook designs.
    static Biquad design(double f, double q, double db, Kind kind)
    {
        const double w = 2.0 * kPi * f / kRate;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
        const double a = std::pow(10.0, db / 40.0);
        double n0 = 0, n1 = 0, n2 = 0, d0 = 1 + alpha, d1 = -2 * c, d2 = 1 - alpha;
        switch (kind)
        {
        case Kind::lowPass:
            n0 = n2 = (1 - c) / 2;
            n1 = 1 - c;
            break;
        case Kind::highPass:
            n0 = n2 = (1 + c) / 2;
            n1 = -(1 + c);
            break;
        case Kind::peaking:
            n0 = 1 + alpha * a;
            n1 = -2 * c;
            n2 = 1 - alpha * a;
            d0 = 1 + alpha / a;
            d2 = 1 - alpha / a;
            break;
        }
        Biquad b;
        b.b0 = n0 / d0;
        b.b1 = n1 / d0;
        b.b2 = n2 / d0;
        b.a1 = d1 / d0;
        b.a2 = d2 / d0;
        return b;
    }

    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

std::vector<double> microphone()
{
    std::vector<double> taps(kMicTaps);
    const double fc = kMicCutoff / kRate;
    for (int n = 0; n < kMicTaps; ++n)
    {
        const int k = n - kPeakIndex;
        const double sinc = k == 0 ? 2.0 * fc : std::sin(2.0 * kPi * fc * k) / (kPi * k);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * (n + 1) / (kMicTaps + 1));
        taps[n] = sinc * hann;
    }
    return taps;
}

std::vector<double> speakerInBox(const std::vector<double>& input)
{
    Biquad stages[] = {
        Biquad::highPass(85.0, 0.8),       // closed box roll-off
        Biquad::peaking(115.0, 1.8, 6.0),  // box resonance
        Biquad::peaking(450.0, 1.2, -4.0), // mid dip
        Biquad::peaking(2500.0, 2.5, 7.0), // cone break-up
        Biquad::peaking(3900.0, 4.0, 4.5), // second break-up peak
        Biquad::lowPass(5200.0, 0.9),      // fall above the break-up
        Biquad::lowPass(6500.0, 0.7),
    };
    std::vector<double> out(input);
    for (auto& stage : stages)
    {
        for (auto& v : out)
            v = stage.process(v);
    }
    return out;
}

void addReflections(std::vector<double>& r)
{
    struct Reflection
    {
        int delay;
        double gain;
    };
    const Reflection reflections[] = {{83, -0.32}, {151, 0.18}};
    const std::vector<double> direct(r);
    for (const auto& reflection : reflections)
    {
        for (std::size_t n = reflection.delay; n < r.size(); ++n)
            r[n] += reflection.gain * direct[n - reflection.delay];
    }
}

// Low-passed noise with an exponential decay: the little room sound the microphone catches.
void addDiffuseDecay(std::vector<double>& r)
{
    constexpr int kStart = 40;
    constexpr double kLevel = 0.02;
    constexpr double kDecaySamples = 1100.0;
    std::uint32_t state = 0x2545F491u;
    Biquad tone = Biquad::lowPass(3000.0, 0.7);
    for (std::size_t n = kStart; n < r.size(); ++n)
    {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        const double t = static_cast<double>(n - kStart);
        const double onset = std::min(1.0, t / 200.0);
        r[n] += tone.process(noise) * kLevel * onset * std::exp(-t / kDecaySamples);
    }
}

int peakIndex(const std::vector<double>& r)
{
    int peak = 0;
    for (int n = 1; n < static_cast<int>(r.size()); ++n)
    {
        if (std::fabs(r[n]) > std::fabs(r[peak]))
            peak = n;
    }
    return peak;
}

} // namespace

int main()
{
    std::vector<double> r(kLength + 64, 0.0);
    const auto mic = microphone();
    std::copy(mic.begin(), mic.end(), r.begin());
    r = speakerInBox(r);
    addReflections(r);
    addDiffuseDecay(r);

    // Peak to index 16, positive, at the peak value.
    const int shift = peakIndex(r) - kPeakIndex;
    if (shift < 0)
    {
        std::fprintf(stderr, "the peak comes too early\n");
        return 1;
    }
    r.erase(r.begin(), r.begin() + shift);
    r.resize(kLength);
    const double scale = static_cast<double>(kPeakValue) / r[kPeakIndex];
    for (auto& v : r)
        v *= scale;

    for (int n = kUsed - kFade; n < kLength; ++n)
    {
        const double x = n < kUsed ? static_cast<double>(kUsed - n) / kFade : 0.0;
        r[n] *= x * x;
    }

    std::vector<long> q(kLength);
    for (int n = 0; n < kLength; ++n)
    {
        q[n] = std::lround(r[n]);
        if (n != kPeakIndex && std::labs(q[n]) >= kPeakValue)
            q[n] = q[n] > 0 ? kPeakValue - 1 : -(kPeakValue - 1);
    }
    q[0] = kFirstValue;
    if (q[kUsed - 1] == 0)
        q[kUsed - 1] = r[kUsed - 1] < 0.0 ? -1 : 1;

    std::vector<float> table(kLength);
    for (int n = 0; n < kLength; ++n)
        table[n] = static_cast<float>(static_cast<double>(q[n]) / kSteps);
    gen::writeFloatTable("tools/gen/gen_cabinet_impulse.cpp", "CabinetImpulse.h", "kCabinetImpulse",
                         "kCabinetImpulseSize", table);
    return 0;
}
