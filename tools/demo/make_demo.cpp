// Builds the demo instrument from samples it synthesises itself.
//
//   usage: zuq_make_demo OUTPUT_FOLDER
//
// Writes "OUTPUT_FOLDER/Demo Keys.zuq" (the folder is created when missing), one file with
// its samples embedded, and prints its path. The file is named after the instrument's title,
// which is the name the plug-in lists it under. Exit code 0 on success, 1 when the file cannot be
// written, 2 on a wrong command line.
//
// The instrument has two groups over the same keyboard layout:
//   "Soft Keys"   a mellow electric-piano-like tone, active after loading;
//   "Bright Keys" a brighter tone with many more overtones.
// Key switches: note 36 (C2) selects Soft Keys, note 38 (D2) Bright Keys. Each group plays
// notes 40 to 127 from eleven zones (a root every 6 semitones from 42) in two velocity layers
// (1-89 soft, 90-127 hard, with a brighter onset). Every sample ends in a loop of whole
// cycles of its tone, so a held note sustains; the zone's decay and sustain fade it like a
// struck key.
#include "engine/MGroupSettings.h"
#include "engine/MRecordEnums.h"
#include "resources/DefaultLayout.h"
#include "support/ZuqWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
constexpr const char* kTitle = "Demo Keys";
constexpr const char* kFileExtension = ".zuq";
constexpr std::int32_t kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// Each sample: an onset whose overtones settle, then a loop of steady tone.
constexpr std::uint64_t kOnsetFrames = kSampleRate / 2;
constexpr std::uint64_t kLoopFrames = kSampleRate / 2;
// Overtones stay below this fraction of the sample rate at the highest key of their zone.
constexpr double kHighestPartial = 0.45;

constexpr int kFirstRoot = 42;
constexpr int kLastRoot = 102;
constexpr int kRootStep = 6;
constexpr int kLowestKey = 40;
constexpr int kSoftKeySwitch = 36;
constexpr int kBrightKeySwitch = 38;
constexpr int kHardVelocity = 90;

// One velocity layer of a tone: harmonic amplitudes in the sustained loop, extra amplitudes at
// the onset (fading out by the loop), and the sample's peak level.
struct Layer
{
    std::vector<double> sustain;
    std::vector<double> onset;
    double peak;
};

struct Tone
{
    const char* groupName;
    int keySwitch;
    Layer soft;
    Layer hard;
    float attackMs;
    float decayMs;
    float sustainDb;
    float releaseMs;
};

std::vector<double> harmonics(int count, double rolloff, double scale)
{
    std::vector<double> amplitudes;
    for (int k = 1; k <= count; ++k)
        amplitudes.push_back(scale / std::pow(k, rolloff));
    return amplitudes;
}

std::vector<Tone> tones()
{
    return {
        {"Soft Keys",
         kSoftKeySwitch,
         {{1.0, 0.25, 0.06, 0.03}, {0.3, 0.5, 0.4, 0.3, 0.25, 0.2}, 0.5},
         {{1.0, 0.35, 0.12, 0.06, 0.03}, {0.5, 0.9, 0.8, 0.6, 0.5, 0.4, 0.3, 0.2}, 0.85},
         1.0f,
         2500.0f,
         -30.0f,
         250.0f},
        {"Bright Keys",
         kBrightKeySwitch,
         {harmonics(12, 1.3, 1.0), harmonics(12, 0.5, 0.3), 0.5},
         {harmonics(16, 1.0, 1.0), harmonics(16, 0.4, 0.5), 0.85},
         2.0f,
         4000.0f,
         -18.0f,
         400.0f},
    };
}

double noteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The loop holds a whole number of cycles, so the tone is rendered at the nearest frequency
// that fits; the zone's fine tune corrects the difference.
double loopFrequency(int root)
{
    const double cycles = std::max(1.0, std::round(noteFrequency(root) * kLoopFrames / kSampleRate));
    return cycles * kSampleRate / kLoopFrames;
}

std::vector<std::int16_t> renderSample(const Layer& layer, double frequency, int highestKeyAboveRoot)
{
    const double pitchUp = std::pow(2.0, highestKeyAboveRoot / 12.0);
    const std::size_t partials = std::max(layer.sustain.size(), layer.onset.size());
    const std::uint64_t frames = kOnsetFrames + kLoopFrames + 1; // one frame past the loop
    std::vector<double> samples(frames, 0.0);
    for (std::size_t k = 0; k < partials; ++k)
    {
        const double harmonic = frequency * static_cast<double>(k + 1);
        if (harmonic * pitchUp >= kHighestPartial * kSampleRate)
            break;
        const double steady = k < layer.sustain.size() ? layer.sustain[k] : 0.0;
        const double extra = k < layer.onset.size() ? layer.onset[k] : 0.0;
        for (std::uint64_t f = 0; f < frames; ++f)
        {
            // The onset fades with zero slope into the loop's steady level.
            const double fade =
                f < kOnsetFrames ? std::pow(1.0 - static_cast<double>(f) / kOnsetFrames, 3.0) : 0.0;
            samples[f] += (steady + extra * fade) *
                          std::sin(2.0 * kPi * harmonic * static_cast<double>(f) / kSampleRate);
        }
    }
    double largest = 0.0;
    for (const double s : samples)
        largest = std::max(largest, std::abs(s));
    const double gain = largest > 0.0 ? layer.peak * 32767.0 / largest : 0.0;
    std::vector<std::int16_t> values;
    values.reserve(samples.size());
    for (const double s : samples)
        values.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s * gain, -32768.0, 32767.0))));
    return values;
}

testsupport::ZuqZone makeZone(const Tone& tone, const Layer& layer, int root, bool hard)
{
    const int keyLow = root == kFirstRoot ? kLowestKey : root - kRootStep / 2;
    const int keyHigh = root == kLastRoot ? 127 : root + kRootStep / 2 - 1;
    const double frequency = loopFrequency(root);
    const auto values = renderSample(layer, frequency, std::min(keyHigh, root + 12) - root);

    MZoneSettings z = testsupport::zoneSettingsFor(values.size());
    z.rootKey = root;
    z.keyLow = keyLow;
    z.keyHigh = keyHigh;
    z.velocityLow = hard ? kHardVelocity : 1;
    z.velocityHigh = hard ? 127 : kHardVelocity - 1;
    z.playMode = toInt(MPlayMode::loop);
    z.loopStart = kOnsetFrames;
    z.loopEnd = kOnsetFrames + kLoopFrames; // the first frame after the loop
    z.fineTune = static_cast<float>(1200.0 * std::log2(noteFrequency(root) / frequency));
    z.attack = tone.attackMs;
    z.decay = tone.decayMs;
    z.sustain = tone.sustainDb;
    z.release = tone.releaseMs;
    const std::string name =
        std::string(tone.groupName) + " " + std::to_string(root) + (hard ? " hard" : " soft");
    return {name, testsupport::sample16(1, values, kSampleRate), z};
}

testsupport::ZuqInstrument demoInstrument()
{
    testsupport::ZuqInstrument in;
    in.embedded = true;
    in.title = kTitle;
    in.vendor = "Tarvo Demo";
    in.info = "Two synthesised key sounds. Note 36 (C2) selects Soft Keys, note 38 (D2) Bright Keys.";
    in.layoutXml = kDefaultLayoutXml;
    in.settings.colour = 0xFF3A6EA5u;
    in.settings.use16BitBuffers = 1;
    // The samples are short: they are held whole in memory.
    in.settings.streaming = 0;
    bool first = true;
    for (const Tone& tone : tones())
    {
        testsupport::ZuqGroup group;
        group.name = tone.groupName;
        group.settings.trigger = toInt(MGroupTrigger::note);
        group.settings.triggerNote = tone.keySwitch;
        group.settings.keyLow = kLowestKey;
        group.settings.active = first ? 1 : 0;
        first = false;
        for (int root = kFirstRoot; root <= kLastRoot; root += kRootStep)
        {
            group.zones.push_back(makeZone(tone, tone.soft, root, false));
            group.zones.push_back(makeZone(tone, tone.hard, root, true));
        }
        in.groups.push_back(group);
    }
    return in;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    const std::string path =
        (std::filesystem::path(argv[1]) / (std::string(kTitle) + kFileExtension)).string();
    if (error || !testsupport::writeZuq(path, demoInstrument()))
    {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
