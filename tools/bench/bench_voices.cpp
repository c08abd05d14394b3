// The voice loop, the engine's hot path: N memory voices of one looped stereo 16-bit sample, each
// interpolation mode, two seconds of audio per iteration, in nanoseconds per voice-frame.
// "voices" times the voices alone (runs of frames as the render loop asks for them between
// events, summed), "engine" the whole MInstrument::renderBlock, "stream" the same with streaming
// voices (default stream buffers; the engine thread refills them meanwhile, and its time does
// not count). The reference plays the same sample and notes through juce::Synthesiser with
// juce::SamplerSound / juce::SamplerVoice (linear interpolation).

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MVoice.h"
#include "engine/MZone.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kSampleFrames = 4 * 44100; // the reference does not loop: long enough for every note
constexpr int kRenderFrames = 2 * 44100;
constexpr int kBlockFrames = 512;
constexpr int kRootNote = 60;
constexpr int kLowestNote = 48;
constexpr int kNoteSpan = 24; // notes 48..71: ratios 0.5 to 1.9, fractional read positions
constexpr std::uint8_t kVelocity = 100;
constexpr const char* kCounter = "voice_frame";

// Note and MIDI channel of voice k: notes repeat on later channels, so that the reference
// does not cut a ringing note when the same note comes again.
int noteOf(int k)
{
    return kLowestNote + k % kNoteSpan;
}
int channelOf(int k)
{
    return 1 + (k / kNoteSpan) % 16;
}

// A few harmonics with a slow level change, the channels out of phase: every frame differs from
// its neighbours.
juce::MemoryBlock makeWav()
{
    juce::AudioBuffer<float> signal(2, kSampleFrames);
    for (int channel = 0; channel < 2; ++channel)
        for (int f = 0; f < kSampleFrames; ++f)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * 220.0 * f / kSampleRate + channel;
            const double level = 0.3 + 0.1 * std::sin(f * 0.0001);
            signal.setSample(channel, f,
                             static_cast<float>(level * (std::sin(phase) + 0.5 * std::sin(3.0 * phase) +
                                                         0.25 * std::sin(7.0 * phase))));
        }
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), kSampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(signal, 0, kSampleFrames);
    }
    return bytes;
}

const juce::MemoryBlock& wavBytes()
{
    static const juce::MemoryBlock bytes = makeWav();
    return bytes;
}

// The sample as a WAV file for the engine's zone, removed at exit.
struct SampleFile
{
    SampleFile() { file.getFile().replaceWithData(wavBytes().getData(), wavBytes().getSize()); }
    juce::TemporaryFile file{".wav"};
};

const juce::File& wavFile()
{
    static const SampleFile sample;
    return sample.file.getFile();
}

void countVoiceFrames(benchmark::State& state, int voices)
{
    state.counters[kCounter] =
        benchmark::Counter(static_cast<double>(voices) * kRenderFrames,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One engine with a looping zone over the whole sample and a pool of N memory or streaming voices.
struct EngineFixture
{
    EngineFixture(int voices, MInterpolation quality, bool streaming = false)
    {
        engine.settings.activeStreaming = streaming ? 1 : 0;
        engine.settings.activeStreamBufferFrames = kDefaultStreamBufferFrames;
        engine.settings.activePolyphony = voices;
        engine.settings.interpolation = toInt(quality);
        engine.createVoices();
        group = engine.getGroup(0);
        auto* zone = new MZone(&engine, wavFile().getFullPathName().toStdString(), nullptr, 0);
        zone->settings.rootKey = kRootNote;
        zone->settings.keyHigh = 127;
        zone->settings.velocityHigh = 127;
        zone->settings.playMode = toInt(MPlayMode::loop);
        zone->settings.loopStart = 0;
        zone->settings.loopEnd = zone->settings.end;
        group->addZone(zone);
    }

    // Silences every voice as a load does: with the engine suspended, so that no refill of the
    // engine thread is under way.
    void silence()
    {
        engine.setSuspended(true);
        engine.silenceAllVoices();
        engine.setSuspended(false);
    }

    void startNotes(int voices)
    {
        for (int k = 0; k < voices; ++k)
            engine.noteOn(group, MMidiEvent{0x90, static_cast<std::uint8_t>(noteOf(k)), kVelocity, 0});
    }

    MInstrument engine;
    MGroup* group = nullptr;
    std::vector<float> left = std::vector<float>(kBlockFrames);
    std::vector<float> right = std::vector<float>(kBlockFrames);
};

void engineVoices(benchmark::State& state, MInterpolation quality)
{
    const auto voices = static_cast<int>(state.range(0));
    EngineFixture fixture(voices, quality);
    std::vector<MVoice*> slots;
    for (int j = 0; j < voices; ++j)
        slots.push_back(fixture.engine.getVoice(j));
    // Runs of the render loop's longest length with the pitch bend at rest, as between events.
    const std::vector<float> bendRatio(MInstrument::kMaxRunFrames, 1.0f);
    const std::unique_ptr<bool[]> bendMoving(new bool[MInstrument::kMaxRunFrames]());
    const std::vector<float> lfoOutput(MInstrument::kMaxRunFrames, 0.0f);
    const MVoiceRun run{MInstrument::kMaxRunFrames, bendRatio.data(), bendMoving.get(), lfoOutput.data(),
                        true};
    std::vector<float> voiceLeft(MInstrument::kMaxRunFrames);
    std::vector<float> voiceRight(MInstrument::kMaxRunFrames);
    for (auto _ : state)
    {
        fixture.startNotes(voices);
        for (int done = 0; done < kRenderFrames; done += kBlockFrames)
        {
            std::fill(fixture.left.begin(), fixture.left.end(), 0.0f);
            std::fill(fixture.right.begin(), fixture.right.end(), 0.0f);
            for (int offset = 0; offset < kBlockFrames; offset += run.frames)
                for (auto* voice : slots)
                {
                    const int end = voice->renderRun(run, 0, voiceLeft.data(), voiceRight.data());
                    for (int k = 0; k < end; ++k)
                    {
                        fixture.left[static_cast<size_t>(offset + k)] += voiceLeft[static_cast<size_t>(k)];
                        fixture.right[static_cast<size_t>(offset + k)] += voiceRight[static_cast<size_t>(k)];
                    }
                }
            benchmark::DoNotOptimize(fixture.left.data());
            benchmark::DoNotOptimize(fixture.right.data());
        }
        fixture.silence();
    }
    countVoiceFrames(state, voices);
}

void engineBlocks(benchmark::State& state, MInterpolation quality, bool streaming)
{
    const auto voices = static_cast<int>(state.range(0));
    EngineFixture fixture(voices, quality, streaming);
    float* channels[2] = {fixture.left.data(), fixture.right.data()};
    for (auto _ : state)
    {
        fixture.startNotes(voices);
        for (int done = 0; done < kRenderFrames; done += kBlockFrames)
        {
            fixture.engine.renderBlock(channels, 2, kBlockFrames);
            benchmark::DoNotOptimize(fixture.left.data());
        }
        fixture.silence();
    }
    countVoiceFrames(state, voices);
}

void juceSampler(benchmark::State& state)
{
    const auto voices = static_cast<int>(state.range(0));
    juce::Synthesiser synth;
    for (int k = 0; k < voices; ++k)
        synth.addVoice(new juce::SamplerVoice());
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::MemoryInputStream(wavBytes(), false), true));
        juce::BigInteger allNotes;
        allNotes.setRange(0, 128, true);
        synth.addSound(new juce::SamplerSound("bench", *reader, allNotes, kRootNote, 0.0, 0.1, 10.0));
    }
    synth.setCurrentPlaybackSampleRate(kSampleRate);
    juce::AudioBuffer<float> output(2, kBlockFrames);
    const juce::MidiBuffer noMidi;
    for (auto _ : state)
    {
        for (int k = 0; k < voices; ++k)
            synth.noteOn(channelOf(k), noteOf(k), kVelocity / 127.0f);
        for (int done = 0; done < kRenderFrames; done += kBlockFrames)
        {
            output.clear();
            synth.renderNextBlock(output, noMidi, 0, kBlockFrames);
            benchmark::DoNotOptimize(output.getReadPointer(0));
        }
        synth.allNotesOff(0, false);
    }
    countVoiceFrames(state, voices);
}

// Prints the runs as usual and keeps the seconds per voice-frame of each for the summary.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find(kCounter);
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end())
                secondsPerVoiceFrame[run.benchmark_name()] = counter->second.value;
        }
    }

    void printSummary(const std::vector<int>& voiceCounts) const
    {
        std::printf("\nns per voice-frame, and the ratio to the reference (juce::SamplerVoice, linear)\n");
        std::printf("%-28s %8s %10s %8s\n", "run", "voices", "ns", "ratio");
        for (const int n : voiceCounts)
        {
            const double reference = find("reference", n);
            for (const char* kind : {"voices", "engine", "stream"})
                for (const char* mode : {"linear", "cubic", "optimal"})
                {
                    const std::string name = std::string(kind) + "_" + mode;
                    const double ours = find(name, n);
                    std::printf("%-28s %8d %10.2f %8.2f\n", name.c_str(), n, ours * 1e9,
                                reference > 0.0 ? ours / reference : 0.0);
                }
            std::printf("%-28s %8d %10.2f %8.2f\n", "reference", n, reference * 1e9, 1.0);
        }
    }

private:
    double find(const std::string& name, int voices) const
    {
        const auto it = secondsPerVoiceFrame.find(name + "/" + std::to_string(voices));
        return it != secondsPerVoiceFrame.end() ? it->second : 0.0;
    }

    std::map<std::string, double> secondsPerVoiceFrame;
};
} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> voiceCounts = {1, 32, 256};
    const std::pair<const char*, MInterpolation> modes[] = {
        {"linear", MInterpolation::low}, {"cubic", MInterpolation::mid}, {"optimal", MInterpolation::high}};
    for (const auto& [mode, quality] : modes)
    {
        const MInterpolation q = quality;
        for (const int n : voiceCounts)
        {
            benchmark::RegisterBenchmark((std::string("voices_") + mode).c_str(),
                                         [q](benchmark::State& s) { engineVoices(s, q); })
                ->Arg(n)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("engine_") + mode).c_str(),
                                         [q](benchmark::State& s) { engineBlocks(s, q, false); })
                ->Arg(n)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("stream_") + mode).c_str(),
                                         [q](benchmark::State& s) { engineBlocks(s, q, true); })
                ->Arg(n)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const int n : voiceCounts)
        benchmark::RegisterBenchmark("reference", juceSampler)->Arg(n)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(voiceCounts);
    benchmark::Shutdown();
    return 0;
}
