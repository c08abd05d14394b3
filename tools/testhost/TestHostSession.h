#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// A small plug-in host for tests and the demo command: loads one VST3 or VST2 binary, reports
// what a host sees of it, plays notes into it and renders its outputs.
namespace testhost
{

enum class PluginFormat
{
    vst3,
    vst
};

// "vst3" or "vst".
bool parseFormat(const juce::String& text, PluginFormat& format);

struct Note
{
    int key = 60;
    double startSeconds = 0.0;
    double lengthSeconds = 1.0;
    int velocity = 100;
};

// "key:start:length:velocity" entries separated by commas, e.g. "60:0.0:1.0:100,64:0.5:1:90".
// False (and notes untouched) when any entry is malformed or out of MIDI range.
bool parseNotes(const juce::String& text, std::vector<Note>& notes);

struct BusInfo
{
    juce::String name;
    int numChannels = 0;
    bool enabled = false;
};

struct PluginIdentity
{
    juce::String name;
    juce::String manufacturer;
    juce::String version;
    juce::String category;
    juce::String formatName;
    bool isInstrument = false;
    bool acceptsMidi = false;
    bool producesMidi = false;
    int numParameters = 0;
    int numPrograms = 0;
    std::vector<BusInfo> inputBuses;
    std::vector<BusInfo> outputBuses;
    // What only a VST2 host sees: the effect's unique id and version number.
    bool hasVst2Fields = false;
    int vst2UniqueId = 0;
    int vst2Version = 0;
};

// Human-readable report of an identity, one field a line.
juce::String describe(const PluginIdentity& identity);

// Writes the first `channels` channels of the buffer (every one when -1) as 32-bit float WAV.
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
              int channels = -1);
// Reads a WAV file whole; false when it cannot be read.
bool readWav(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate);

// The bundle folder a host loads a VST3 by, from the module file inside it
// (NAME.vst3/Contents/<arch>/NAME.so).
juce::String vst3BundleOf(const juce::String& moduleFile);

// The instrument path at the head of the plug-in's own state block; empty when it names none.
juce::String instrumentPathOf(const juce::MemoryBlock& pluginState);

class HostThreadGuard;

class Session
{
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Message thread. Loads the binary (for VST3 the .vst3 bundle folder) and prepares it.
    bool load(const juce::String& path, PluginFormat format, double sampleRate, int blockSize,
              juce::String& error);

    PluginIdentity identity() const;
    // Turns on every bus the plug-in offers (a VST3 starts with the main bus only) and
    // prepares it again. False when the plug-in refuses.
    bool enableAllBuses();
    enum class Pace
    {
        asFastAsPossible,
        realTime, // each block no earlier than its moment in the audio, as a playing host asks
    };

    // Plays the notes from time 0 and renders `seconds` of every output channel.
    juce::AudioBuffer<float> render(const std::vector<Note>& notes, double seconds,
                                    Pace pace = Pace::asFastAsPossible);
    // Renders in blocks of this many frames from now on, the plug-in prepared for them.
    void setBlockSize(int frames);
    // Tells the plug-in, from the next block on, whether the host renders offline, as a DAW
    // does around an export: a VST3's process mode, a VST2's process level.
    void setOffline(bool offline);

    // The state as the host stores it (JUCE's hosting wraps the plug-in's own block).
    juce::MemoryBlock saveState();
    void restoreState(const juce::MemoryBlock& state);
    // The plug-in's own state block, as the format carries it: the VST2 chunk, or the VST3
    // component state without the trailer that JUCE's VST3 client appends.
    juce::MemoryBlock savePluginState();
    // Hands a block to the plug-in as its own state, through the format's host interface.
    void restorePluginState(const juce::MemoryBlock& block);
    void setProgram(int index);

    // The plug-in loads its instruments in the background, and a host sees a load end only in
    // the plug-in's own state, which names the loaded instrument once the load has succeeded.
    // The calls below follow load() and selectProgram(); other requests are not waited for.

    // Message thread: runs the message loop until the plug-in has loaded the instrument of the
    // program asked for last (after load(), the first program, which it loads by itself), for
    // at most timeoutMs. False when that did not happen in time (also when the plug-in lists no
    // instrument: a host cannot tell that from a load still running).
    bool waitUntilReady(int timeoutMs);
    // Message thread: once the load before has ended, selects the program as a host does and
    // waits for its instrument as waitUntilReady does. False on an index outside the list.
    bool selectProgram(int index, int timeoutMs);
    // As selectProgram, without waiting for the instrument of the program selected: the plug-in
    // may still load it when this returns, and waitUntilReady waits for it.
    bool requestProgram(int index, int timeoutMs);
    // The first program called `name`, or -1. A VST3 lists its programs only when it has more
    // than one.
    int findProgram(const juce::String& name);

    // Where openEditor puts the editor: in a decorated window, or undecorated at the top left
    // of the screen, so that a grab of the screen's corner shows it as it is.
    enum class EditorPlacement
    {
        window,
        screenOrigin,
    };

    // Rounds of 40 ms that the message loop runs after an editor opens or closes.
    static constexpr int kEditorSettleRounds = 5;

    // Opens the plug-in's editor and lets the message loop run settleRounds rounds; false when
    // it has none. The same as createEditor and then showEditor.
    bool openEditor(EditorPlacement placement = EditorPlacement::window,
                    int settleRounds = kEditorSettleRounds);
    // Asks the plug-in for its editor as a host does before it has a window for it: a VST3
    // view is created and given its frame, but not attached. False when it has none.
    bool createEditor();
    // Puts the editor createEditor made into a window (a VST3 view is attached there) and
    // lets the message loop run settleRounds rounds.
    bool showEditor(EditorPlacement placement = EditorPlacement::window,
                    int settleRounds = kEditorSettleRounds);
    void closeEditor(int settleRounds = kEditorSettleRounds);
    // The open editor's size, empty when none is open.
    juce::Rectangle<int> editorBounds() const;
    // Message thread: lets the message loop run for ms milliseconds.
    static void runMessageLoop(int ms);

    juce::AudioPluginInstance& plugin() noexcept { return *instance; }

private:
    void prepare();

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Stops the test host when the plug-in changes the editor's window off this thread; it
    // outlives the window, so that the window's closing is watched too.
    std::unique_ptr<HostThreadGuard> editorThreadGuard;
    // The editor createEditor made, until showEditor puts it into a window.
    std::unique_ptr<juce::AudioProcessorEditor> unshownEditor;
    std::unique_ptr<juce::Component> editorWindow;
    double sampleRate = 48000.0;
    int blockSize = 512;
    // The program asked for last, the one whose instrument is known to be loaded (-1: none),
    // and the instrument loaded before the request.
    int wantedProgram = 0;
    int readyProgram = -1;
    juce::String instrumentBefore;
};

// Call first in main(), before anything of JUCE: lets editors open under a display without a
// window manager (Xvfb). Harmless without a display.
void prepareForEditors();

// Writes the area of the X display's root window to a PNG file (ImageMagick's import): what
// a user sees there, plug-in windows included. False when it could not be written.
bool grabScreen(const juce::File& png, juce::Rectangle<int> area);

} // namespace testhost
