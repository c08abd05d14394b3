// zuq_testhost: loads one built plug-in, shows what a host sees of it, plays notes into it and
// writes the rendered outputs to a WAV file.

#include "TestHostSession.h"

#include <cmath>
#include <iostream>

namespace
{
// Defaults for the matching options when they are absent; the rate and block size go to
// session.load, and the seconds set the render length.
constexpr double kDefaultSampleRate = 48000.0;
constexpr int kDefaultBlockSize = 512;
constexpr double kDefaultSeconds = 2.0;
// Longest wait for the plug-in's background load: generous, since a large instrument on a slow
// disk takes a while.
constexpr double kDefaultWaitSeconds = 60.0;
// Turns the --wait seconds into the milliseconds that prepareSession takes, and turns them back
// into seconds for its error messages.
constexpr double kMillisecondsPerSecond = 1000.0;

// Process exit status that main returns, one value for each kind of failure, so a calling script
// can tell a bad command line from a plug-in that would not load or rendered bad audio.
enum ExitCode
{
    kExitOk = 0,
    kExitUsage = 1,
    kExitLoad = 2,
    kExitFile = 3,
    kExitBadAudio = 4,
    kExitNotReady = 5
};

// Printed to stderr when parsing fails or an option value is out of range.
const char* const kUsage =
    "usage: zuq_testhost --plugin PATH --format vst3|vst [--rate HZ] [--block FRAMES]\n"
    "                    [--notes KEY:START:LENGTH:VELOCITY,...] [--seconds N] [--out FILE.wav]\n"
    "                    [--channels N] [--load-state FILE] [--save-state FILE]\n"
    "                    [--program N | --program-name NAME] [--wait SECONDS] [--info]\n"
    "                    [--no-x-error-handler]\n"
    "       zuq_testhost --check-wav FILE.wav\n"
    "  Every output bus is enabled. Without --out nothing is rendered unless --notes is given.\n"
    "  Before it renders, selects a program or saves the state, the host waits until the\n"
    "  plug-in's own state names the instrument it loads in the background (the first program,\n"
    "  then the one selected), at most --wait seconds (default 60; 0 does not wait). A state\n"
    "  given with --load-state is handed over after that wait; its instrument is not waited for.\n"
    "  --program-name selects the first program of that name; a plug-in that lists no programs\n"
    "  (a VST3 with a single instrument) keeps the instrument it loaded.\n"
    "  --channels writes only the first N output channels to the WAV file.\n"
    "  --check-wav reads a WAV file and fails unless it holds sound and only finite values.\n"
    "  --no-x-error-handler leaves Xlib's default X error handler in place, as scanners and\n"
    "  validators do: any X error the plug-in causes then ends the host.\n";

// Command-line options: "--name value" or "--name=value"; --info and --no-x-error-handler take
// no value.
class Options
{
public:
    // False on an unknown option or a missing value.
    bool parse(int argc, char* argv[])
    {
        // Each argument's name is its text before the first '='. A later repeat of an option
        // replaces the earlier value. For example, "--rate=44100" stores "44100" from the same
        // argument, while "--rate 44100" takes the next argument as its value.
        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument = juce::CharPointer_UTF8(argv[i]);
            const juce::String name = argument.upToFirstOccurrenceOf("=", false, false);
            // The two flags match even when written with "=value", and that value is dropped.
            if (name == "--info" || name == "--no-x-error-handler")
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

    // Flags are stored with an empty value, so their presence, not their value, is what counts.
    bool has(const char* name) const { return values.containsKey(name); }
    juce::String get(const char* name, const juce::String& fallback = {}) const
    {
        // The has() test means an option given with an empty value, such as "--rate=", yields an
        // empty string and not the fallback. run then parses it as 0 and rejects it as a usage
        // error.
        return has(name) ? values.getValue(name, {}) : fallback;
    }
    juce::File file(const char* name) const
    {
        // Paths are resolved against the current working directory.
        return juce::File::getCurrentWorkingDirectory().getChildFile(get(name));
    }

private:
    // Options that take a value; any name outside this list and the two flags makes parse fail.
    const juce::StringArray kValued{"--plugin",     "--format",     "--rate",    "--block",
                                    "--notes",      "--seconds",    "--out",     "--channels",
                                    "--load-state", "--save-state", "--program", "--program-name",
                                    "--wait",       "--check-wav"};
    juce::StringPairArray values;
};

// One line per stereo pair: its peak over the whole render.
void printPeaks(const juce::AudioBuffer<float>& audio)
{
    // Works in whole pairs, so an odd last channel is never printed. With 5 channels it prints
    // pairs 1 and 2, and channel 4 is left out.
    for (int channel = 0; channel + 1 < audio.getNumChannels(); channel += 2)
    {
        const float peak = std::max(audio.getMagnitude(channel, 0, audio.getNumSamples()),
                                    audio.getMagnitude(channel + 1, 0, audio.getNumSamples()));
        std::cout << "  pair " << (channel / 2 + 1) << " peak " << peak << "\n";
    }
}

// Stops at the first NaN or infinity in any channel.
bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(channel, i)))
                return false;
    return true;
}

// Largest absolute sample over all channels; 0 for a buffer with no channels or no samples.
float peakOf(const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max(peak, audio.getMagnitude(channel, 0, audio.getNumSamples()));
    return peak;
}

// Checks in a fixed order: the file must read, then every value must be finite, then the peak must
// be above zero. A finite but all-zero file still fails with kExitBadAudio.
int checkWav(const juce::File& file)
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    if (!testhost::readWav(file, audio, rate))
    {
        std::cerr << "zuq_testhost: cannot read " << file.getFullPathName() << "\n";
        return kExitFile;
    }
    if (!allFinite(audio))
    {
        std::cerr << "zuq_testhost: " << file.getFullPathName() << " holds values that are not finite\n";
        return kExitBadAudio;
    }
    const float peak = peakOf(audio);
    std::cout << file.getFullPathName() << ": " << audio.getNumSamples() << " frames of "
              << audio.getNumChannels() << " channels at " << rate << " Hz, peak " << peak << "\n";
    if (peak <= 0.0f)
    {
        std::cerr << "zuq_testhost: " << file.getFullPathName() << " is silent\n";
        return kExitBadAudio;
    }
    return kExitOk;
}

// What wantedProgram answers besides a program index.
constexpr int kNoProgram = -1;
// Both are negative so they cannot collide with a real program index, which is always 0 or above.
constexpr int kUnknownProgramName = -2;

// The program that --program or --program-name asks for.
int wantedProgram(const Options& args, testhost::Session& session)
{
    // --program wins over --program-name when both are given. Its number is not range-checked, and
    // text that is not a number parses as 0.
    if (args.has("--program"))
        return args.get("--program").getIntValue();
    // A name is ignored when the plug-in lists no programs, so the instrument it already loaded
    // stays.
    if (!args.has("--program-name") || session.plugin().getNumPrograms() == 0)
        return kNoProgram;
    const int found = session.findProgram(args.get("--program-name"));
    return found >= 0 ? found : kUnknownProgramName;
}

// Waits for the plug-in's first instrument, hands over a saved state and selects a program.
int prepareSession(const Options& args, testhost::Session& session, int waitMs)
{
    // A wait of 0 skips this check entirely.
    if (waitMs > 0 && !session.waitUntilReady(waitMs))
    {
        std::cerr << "zuq_testhost: the plug-in loaded no instrument within "
                  << waitMs / kMillisecondsPerSecond << " s\n";
        return kExitNotReady;
    }
    // The state is handed over after the first instrument is ready and before a program is chosen,
    // so a requested program is applied on top of the restored state.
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
    const int program = wantedProgram(args, session);
    if (program == kUnknownProgramName)
    {
        std::cerr << "zuq_testhost: the plug-in lists no program called \"" << args.get("--program-name")
                  << "\"\n";
        return kExitLoad;
    }
    // With no wait allowed, the program is set without checking that it loaded; otherwise
    // selectProgram must confirm it within waitMs.
    if (program >= 0 && waitMs == 0)
        session.setProgram(program);
    else if (program >= 0 && !session.selectProgram(program, waitMs))
    {
        std::cerr << "zuq_testhost: the plug-in did not load program " << program << " within "
                  << waitMs / kMillisecondsPerSecond << " s\n";
        return kExitNotReady;
    }
    return kExitOk;
}

// Render settings that run gathers from the options and passes to renderAndWrite.
struct Render
{
    std::vector<testhost::Note> notes;
    double seconds = kDefaultSeconds;
    double rate = kDefaultSampleRate;
    int channels = -1; // written to the WAV file; -1 for all
};

int renderAndWrite(const Options& args, testhost::Session& session, const Render& render)
{
    const auto audio = session.render(render.notes, render.seconds);
    std::cout << "rendered " << audio.getNumSamples() << " frames of " << audio.getNumChannels()
              << " channels at " << render.rate << " Hz\n";
    printPeaks(audio);
    // Peaks are printed before this check so bad output is still shown. The WAV file is written
    // only when every value is finite.
    if (!allFinite(audio))
    {
        std::cerr << "zuq_testhost: the plug-in rendered values that are not finite\n";
        return kExitBadAudio;
    }
    if (args.has("--out"))
    {
        const juce::File out = args.file("--out");
        // render.channels is -1 unless --channels was given and checked to be at least 1.
        if (!testhost::writeWav(out, audio, render.rate, render.channels))
        {
            std::cerr << "zuq_testhost: cannot write " << out.getFullPathName() << "\n";
            return kExitFile;
        }
        std::cout << "wrote " << out.getFullPathName() << "\n";
    }
    return kExitOk;
}

int run(const Options& args)
{
    // --check-wav skips everything else: no plug-in is loaded.
    if (args.has("--check-wav"))
        return checkWav(args.file("--check-wav"));

    testhost::PluginFormat format{};
    const juce::String path = args.get("--plugin");
    if (path.isEmpty() || !testhost::parseFormat(args.get("--format"), format))
    {
        std::cerr << kUsage;
        return kExitUsage;
    }
    Render render;
    // Defaults are given as strings and parsed like user input. Text that is not a number gives 0,
    // which the range check below rejects for the rate and block size but accepts as a zero-length
    // render.
    render.rate = args.get("--rate", juce::String(kDefaultSampleRate)).getDoubleValue();
    render.seconds = args.get("--seconds", juce::String(kDefaultSeconds)).getDoubleValue();
    render.channels = args.get("--channels", "-1").getIntValue();
    const int block = args.get("--block", juce::String(kDefaultBlockSize)).getIntValue();
    const double waitSeconds = args.get("--wait", juce::String(kDefaultWaitSeconds)).getDoubleValue();
    // --channels is range-checked only when it is given, since its default of -1 means all
    // channels.
    if (render.rate <= 0.0 || block <= 0 || render.seconds < 0.0 || waitSeconds < 0.0 ||
        (args.has("--channels") && render.channels < 1) ||
        !testhost::parseNotes(args.get("--notes"), render.notes))
    {
        std::cerr << kUsage;
        return kExitUsage;
    }

    testhost::Session session;
    juce::String error;
    if (!session.load(path, format, render.rate, block, error))
    {
        std::cerr << "zuq_testhost: " << error << "\n";
        return kExitLoad;
    }
    // Buses are enabled before any preparation or rendering, so the render and the channel count
    // see every output.
    session.enableAllBuses();

    const bool renders = args.has("--out") || !render.notes.empty();
    // The wait and program selection happen only when something depends on the loaded instrument.
    // --info alone reports the plug-in without waiting.
    if (renders || args.has("--load-state") || args.has("--save-state") || args.has("--program") ||
        args.has("--program-name"))
    {
        const int prepared =
            prepareSession(args, session, static_cast<int>(waitSeconds * kMillisecondsPerSecond));
        if (prepared != kExitOk)
            return prepared;
    }
    // Printed after preparation, so the output reflects any restored state or selected program.
    if (args.has("--info"))
        std::cout << testhost::describe(session.identity());

    if (renders)
    {
        const int rendered = renderAndWrite(args, session, render);
        if (rendered != kExitOk)
            return rendered;
    }

    // Saved after the render, so the file holds the plug-in's state as it stands once playback has
    // finished.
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
    Options options;
    const bool parsed = options.parse(argc, argv);
    // Decided from whatever was parsed, even when parsing later failed, and done before the JUCE
    // GUI runtime starts.
    if (!options.has("--no-x-error-handler"))
        testhost::prepareForEditors();
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    // The usage error is reported only after the runtime is initialised, so the runtime is already
    // up and shuts down on this early return too.
    if (!parsed)
    {
        std::cerr << kUsage;
        return kExitUsage;
    }
    return run(options);
}
