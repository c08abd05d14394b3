// zuq_testhost: loads one built plug-in, shows what a host sees of it, plays notes into it and
// writes the rendered outputs to a WAV file.

#include "TestHostSession.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr double kDefaultSampleRate = 48000.0;
constexpr int kDefaultBlockSize = 512;
constexpr double kDefaultSeconds = 2.0;

enum ExitCode
{
    kExitOk = 0,
    kExitUsage = 1,
    kExitLoad = 2,
    kExitFile = 3,
    kExitBadAudio = 4
};

const char* const kUsage =
    "usage: zuq_testhost --plugin PATH --format vst3|vst [--rate HZ] [--block FRAMES]\n"
    "                    [--notes KEY:START:LENGTH:VELOCITY,...] [--seconds N] [--out FILE.wav]\n"
    "                    [--load-state FILE] [--save-state FILE] [--program N] [--info]\n"
    "  Every output bus is enabled. Without --out nothing is rendered unless --notes is given.\n";

// Command-line options: "--name value" or "--name=value"; --info takes no value.
class Options
{
public:
    // False on an unknown option or a missing value.
    bool parse(int argc, char* argv[])
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument = juce::CharPointer_UTF8(argv[i]);
            const juce::String name = argument.upToFirstOccurrenceOf("=", false, false);
            if (name == "--info")
                values.set(name, {});
            else if (!kValued.contains(name))
                return false;
            else if (argument.containsChar('='))
                values.set(name, argument.fromFirstOccurrenceOf("=", false, false));
            else if (i + 1 < argc)
                values.set(name, juce::CharPointer_UTF8(argv[++i]));
            else
                return false;
        }
        return true;
    }

    bool has(const char* name) const { return values.containsKey(name); }
    juce::String get(const char* name, const juce::String& fallback = {}) const
    {
        return has(name) ? values.getValue(name, {}) : fallback;
    }
    juce::File file(const char* name) const
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile(get(name));
    }

private:
    const juce::StringArray kValued{"--plugin",  "--format", "--rate",       "--block",      "--notes",
                                    "--seconds", "--out",    "--load-state", "--save-state", "--program"};
    juce::StringPairArray values;
};

// One line per stereo pair: its peak over the whole render.
void printPeaks(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel + 1 < audio.getNumChannels(); channel += 2)
    {
        const float peak = std::max(audio.getMagnitude(channel, 0, audio.getNumSamples()),
                                    audio.getMagnitude(channel + 1, 0, audio.getNumSamples()));
        std::cout << "  pair " << (channel / 2 + 1) << " peak " << peak << "\n";
    }
}

bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(channel, i)))
                return false;
    return true;
}

int run(const Options& args)
{
    testhost::PluginFormat format{};
    const juce::String path = args.get("--plugin");
    if (path.isEmpty() || !testhost::parseFormat(args.get("--format"), format))
    {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const double rate = args.get("--rate", juce::String(kDefaultSampleRate)).getDoubleValue();
    const int block = args.get("--block", juce::String(kDefaultBlockSize)).getIntValue();
    const double seconds = args.get("--seconds", juce::String(kDefaultSeconds)).getDoubleValue();
    std::vector<testhost::Note> notes;
    if (rate <= 0.0 || block <= 0 || seconds < 0.0 || !testhost::parseNotes(args.get("--notes"), notes))
    {
        std::cerr << kUsage;
        return kExitUsage;
    }

    testhost::Session session;
    juce::String error;
    if (!session.load(path, format, rate, block, error))
    {
        std::cerr << "zuq_testhost: " << error << "\n";
        return kExitLoad;
    }
    session.enableAllBuses();

    if (args.has("--load-state"))
    {
        juce::MemoryBlock state;
        if (!args.file("--load-state").loadFileAsData(state))
        {
            std::cerr << "zuq_testhost: cannot read the state file\n";
            return kExitFile;
        }
        session.restoreState(state);
    }
    if (args.has("--program"))
        session.setProgram(args.get("--program").getIntValue());
    if (args.has("--info"))
        std::cout << testhost::describe(session.identity());

    if (args.has("--out") || !notes.empty())
    {
        const auto audio = session.render(notes, seconds);
        std::cout << "rendered " << audio.getNumSamples() << " frames of " << audio.getNumChannels()
                  << " channels at " << rate << " Hz\n";
        printPeaks(audio);
        if (!allFinite(audio))
        {
            std::cerr << "zuq_testhost: the plug-in rendered values that are not finite\n";
            return kExitBadAudio;
        }
        if (args.has("--out"))
        {
            const juce::File out = args.file("--out");
            if (!testhost::writeWav(out, audio, rate))
            {
                std::cerr << "zuq_testhost: cannot write " << out.getFullPathName() << "\n";
                return kExitFile;
            }
            std::cout << "wrote " << out.getFullPathName() << "\n";
        }
    }

    if (args.has("--save-state"))
    {
        const auto state = session.saveState();
        if (!args.file("--save-state").replaceWithData(state.getData(), state.getSize()))
        {
            std::cerr << "zuq_testhost: cannot write the state file\n";
            return kExitFile;
        }
    }
    return kExitOk;
}
} // namespace

int main(int argc, char* argv[])
{
    testhost::prepareForEditors();
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    Options options;
    if (!options.parse(argc, argv))
    {
        std::cerr << kUsage;
        return kExitUsage;
    }
    return run(options);
}
