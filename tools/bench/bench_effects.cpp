// Costs of the effects rack and its convolution machinery, each against a reference measured
// in the same run:
//   - the engine's real FFT (forward + inverse) against juce::dsp::FFT and FFTW (float) at the
//     sizes the convolvers use;
//   - the cabinet (both channels, one sample per call, as the engine calls it) against
//     juce::dsp::Convolution on the same impulse in host-sized blocks, at 48 kHz;
//   - the whole rack per second of stereo audio.
// Each audio benchmark processes one second of stereo audio at 48 kHz per iteration, so its
// time per iteration divided by one second is its share of one core.
#include "engine/MInstrumentSettings.h"
#include "engine/dsp/MDistortion.h"
#include "engine/dsp/MEffectsRack.h"
#include "engine/dsp/R4Fft.h"
#include "resources/CabinetImpulse.h"
#include "support/Noise.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kRate = 48000;

void reportShareOfCore(benchmark::State& state)
{
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(state.iterations()));
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- FFT: one forward and one inverse transform per iteration --------------------------

void R4FftRoundTrip(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    audiofft::R4Fft fft;
    fft.init(n);
    auto data = testsupport::seededNoise(n, 1, 0.5f);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
    for (auto _ : state)
    {
        fft.forward(data.data(), re.data(), im.data());
        fft.inverse(data.data(), re.data(), im.data());
        benchmark::DoNotOptimize(data.data());
    }
}

void JuceFftRoundTrip(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    juce::dsp::FFT fft(juce::roundToInt(std::log2(n)));
    auto data = testsupport::seededNoise(static_cast<std::size_t>(2 * n), 1, 0.5f);
    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform(data.data(), true);
        fft.performRealOnlyInverseTransform(data.data());
        benchmark::DoNotOptimize(data.data());
    }
}

void FftwRoundTrip(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    auto* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    auto* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    const auto forward = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
    const auto inverse = fftwf_plan_dft_c2r_1d(n, spectrum, in, FFTW_MEASURE);
    const auto data = testsupport::seededNoise(static_cast<std::size_t>(n), 1, 0.5f);
    std::copy(data.begin(), data.end(), in);
    for (auto _ : state)
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(in);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(in);
    fftwf_free(spectrum);
}

// 256: the cabinet's blocks of 128; 8192: the long tail's blocks of 4096.
BENCHMARK(R4FftRoundTrip)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(JuceFftRoundTrip)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(FftwRoundTrip)->Arg(256)->Arg(1024)->Arg(8192);

// ---- Cabinet: one second of stereo audio per iteration ------------------------------------

void CabinetPerSample(benchmark::State& state)
{
    auto left = std::make_unique<MDistortion>();
    auto right = std::make_unique<MDistortion>();
    const auto input = testsupport::seededNoise(2 * kRate, 1, 0.5f);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.size(); i += 2)
        {
            float l = input[i], r = input[i + 1];
            left->processCabinet(l);
            right->processCabinet(r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    reportShareOfCore(state);
}
BENCHMARK(CabinetPerSample)->Unit(benchmark::kMillisecond);

void JuceConvolutionInBlocks(benchmark::State& state)
{
    const auto block = static_cast<int>(state.range(0));
    juce::dsp::Convolution convolution; // zero latency
    // The impulse without its trailing zeros, as the cabinet's convolver holds it.
    constexpr int kTrimmed = kCabinetImpulseSize - 78;
    juce::AudioBuffer<float> impulse(1, kTrimmed);
    impulse.copyFrom(0, 0, kCabinetImpulse, kTrimmed);
    convolution.loadImpulseResponse(std::move(impulse), kRate, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    convolution.prepare({static_cast<double>(kRate), static_cast<juce::uint32>(block), 2});

    juce::AudioBuffer<float> buffer(2, block);
    const auto input = testsupport::seededNoise(2 * static_cast<std::size_t>(block), 1, 0.5f);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += block)
        {
            buffer.copyFrom(0, 0, input.data(), block);
            buffer.copyFrom(1, 0, input.data() + block, block);
            juce::dsp::AudioBlock<float> audio(buffer);
            convolution.process(juce::dsp::ProcessContextReplacing<float>(audio));
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
    }
    state.counters["ir_size"] = convolution.getCurrentIRSize();
    reportShareOfCore(state);
}
// Block 1 is JUCE's convolution fed one sample per call, as the engine feeds the cabinet.
BENCHMARK(JuceConvolutionInBlocks)->Arg(1)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

// ---- The whole rack: one second of stereo audio per iteration -----------------------------

void Rack(benchmark::State& state)
{
    MInstrumentSettings s;
    resetInstrumentSettings(s);
    setInstrumentSettingsDefaults(s);
    const auto stages = state.range(0);
    s.distortionOn = stages >= 1 ? 1 : 0;
    s.cabinetOn = stages == 2 ? 1 : 0;
    s.delayOn = s.chorusOn = s.reverbOn = stages >= 1 ? 1 : 0;
    s.delayFeedback = 0.4f;

    auto rack = std::make_unique<MEffectsRack>();
    rack->setSampleRate(kRate);
    rack->setParameters(s);
    const auto input = testsupport::seededNoise(2 * kRate, 1, 0.5f);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < input.size(); i += 2)
        {
            float l = input[i], r = input[i + 1];
            rack->process(l, r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
    }
    reportShareOfCore(state);
}
// 0: every stage off; 1: every stage on with the amp; 2: every stage on with the cabinet.
BENCHMARK(Rack)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
