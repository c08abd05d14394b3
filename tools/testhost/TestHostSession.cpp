/*
 * Hosts one VST3 or VST2 plug-in through JUCE for tests. The format manager finds and creates the
 * plug-in, and render feeds scheduled MIDI notes through processBlock in blocks of the host's
 * size. The state functions reach the plug-in's own block either through the VST2 dispatcher or by
 * unwrapping JUCE's VST3 XML state. Program changes are tracked by wantedProgram, readyProgram and
 * instrumentBefore: load resets them, requestProgram and waitUntilReady advance them, and all
 * three rely on the instrument path at the head of the plug-in's state. Editors pass from
 * createEditor's unshownEditor into a window made by showEditor, under a HostThreadGuard that
 * closeEditor drops only after it has drained the message queue and destroyed the window.
 */
#include "TestHostSession.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <typeinfo>

// JUCE's step of the message loop: serves what is ready, or returns false when nothing is.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace testhost
{
namespace
{
// The pause of each round of the message loop while an editor settles.
constexpr int kEditorDispatchMs = 40;
// Bounds the serving of queued messages before an editor window closes.
constexpr int kMostDrainTurns = 10000;
// The header promises float WAV files, and 32 bits is the depth at which JUCE's WAV writer stores
// samples as floats.
constexpr int kWavBitsPerSample = 32;
// How long each round of waiting for a load lets the message loop run.
constexpr int kReadyPollMs = 10;
// Keys and velocities are 7-bit MIDI data bytes, so 127 is the highest value either may take.
constexpr int kMaxMidiValue = 127;
// How long grabScreen waits for the import process before it reads the exit code anyway.
constexpr int kImportTimeoutMs = 20000;

// Matches by the format's display name, so the order in which the constructor adds the formats
// does not matter. PluginFormat::vst looks for "VST", and nullptr comes back when the manager has
// no such format.
juce::AudioPluginFormat* findFormat(juce::AudioPluginFormatManager& formats, PluginFormat format)
{
    const juce::String wanted = format == PluginFormat::vst3 ? "VST3" : "VST";
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat(i)->getName() == wanted)
            return formats.getFormat(i);
    return nullptr;
}

// A disabled bus reports the channel count of its last enabled layout, so describe can still show
// how wide an inactive output would be.
std::vector<BusInfo> busesOf(const juce::AudioProcessor& processor, bool isInput)
{
    std::vector<BusInfo> buses;
    for (int i = 0; i < processor.getBusCount(isInput); ++i)
    {
        const auto* bus = processor.getBus(isInput, i);
        const auto& layout = bus->isEnabled() ? bus->getCurrentLayout() : bus->getLastEnabledLayout();
        buses.push_back({bus->getName(), layout.size(), bus->isEnabled()});
    }
    return buses;
}

struct TimedMessage
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Converts seconds to sample positions on channel 1. For example, a note at 0.5 s lasting 1 s at
// 48000 Hz gives a note-on at 24000 and a note-off at 72000.
std::vector<TimedMessage> scheduleNotes(const std::vector<Note>& notes, double sampleRate)
{
    std::vector<TimedMessage> events;
    for (const auto& note : notes)
    {
        const auto start = static_cast<juce::int64>(std::llround(note.startSeconds * sampleRate));
        const auto end =
            static_cast<juce::int64>(std::llround((note.startSeconds + note.lengthSeconds) * sampleRate));
        events.push_back(
            {start, juce::MidiMessage::noteOn(1, note.key, static_cast<juce::uint8>(note.velocity))});
        events.push_back({end, juce::MidiMessage::noteOff(1, note.key)});
    }
    // A stable sort keeps events at equal samples in the order they were pushed. A zero-length
    // note's on therefore still precedes its off, and render relies on this ascending order to
    // take events block by block.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.sample < b.sample; });
    return events;
}

// What only a VST2 host sees of a plug-in.
struct Vst2FieldsReader : juce::ExtensionsVisitor
{
    // JUCE calls visitVSTClient only for a VST2 instance, so hasVst2Fields stays false for a VST3.
    void visitVSTClient(const VSTClient& client) override
    {
        if (const auto* effect = client.getAEffectPtr())
        {
            identity.hasVst2Fields = true;
            identity.vst2UniqueId = effect->uniqueID;
            identity.vst2Version = effect->version;
        }
    }

    PluginIdentity& identity;
    explicit Vst2FieldsReader(PluginIdentity& target) : identity(target) {}
};

// The plug-in's own state block through the format's host interface.
struct PluginStateAccess : juce::ExtensionsVisitor
{
    // Left null for a VST3, which is how savePluginState and restorePluginState pick their path.
    void visitVSTClient(const VSTClient& client) override { effect = client.getAEffectPtr(); }

    AEffect* effect = nullptr;
};

// The VST3 state of JUCE's hosting: an XML element whose "IComponent" child holds the
// component's state in base 64.
constexpr const char* kVst3ComponentTag = "IComponent";
// What JUCE's VST3 client appends to the plug-in's block: an int64 0, its private data, the
// private data's size as int64, then this text.
constexpr const char* kJucePrivateDataTag = "JUCEPrivateData";

// Strips the trailer by reading it backwards from the end. The tag is 15 bytes, so a block shorter
// than 31 bytes or not ending in the tag is returned unchanged. Example: a 100-byte block whose
// size field says 9 has a trailer of 9 + 15 + 16 = 40 bytes, and the first 60 bytes are the
// plug-in's own block.
juce::MemoryBlock withoutJucePrivateData(const juce::MemoryBlock& block)
{
    const auto tagBytes = std::strlen(kJucePrivateDataTag);
    const auto size = block.getSize();
    const auto* bytes = static_cast<const char*>(block.getData());
    if (size < tagBytes + 2 * sizeof(juce::int64) ||
        std::memcmp(bytes + size - tagBytes, kJucePrivateDataTag, tagBytes) != 0)
        return block;
    juce::int64 privateBytes = 0;
    std::memcpy(&privateBytes, bytes + size - tagBytes - sizeof(juce::int64), sizeof(privateBytes));
    const auto trailer = static_cast<size_t>(privateBytes) + tagBytes + 2 * sizeof(juce::int64);
    // A size field claiming more bytes than the block holds leaves the block whole rather than
    // cutting past its start.
    return trailer <= size ? juce::MemoryBlock(bytes, size - trailer) : block;
}

// Returning 0 makes Xlib carry on after an X protocol error instead of ending the process as its
// default handler does.
int nonFatalXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// Accepts "vst2" as well and ignores case. On false, format is left as it was.
bool parseFormat(const juce::String& text, PluginFormat& format)
{
    if (text.equalsIgnoreCase("vst3"))
        format = PluginFormat::vst3;
    else if (text.equalsIgnoreCase("vst") || text.equalsIgnoreCase("vst2"))
        format = PluginFormat::vst;
    else
        return false;
    return true;
}

// Parses into a local vector and assigns only at the end, so one bad entry leaves notes untouched.
// An empty text yields no tokens and succeeds with an empty list.
bool parseNotes(const juce::String& text, std::vector<Note>& notes)
{
    std::vector<Note> parsed;
    for (const auto& entry : juce::StringArray::fromTokens(text, ",", ""))
    {
        const auto fields = juce::StringArray::fromTokens(entry.trim(), ":", "");
        if (fields.size() != 4)
            return false;
        for (const auto& field : fields)
            if (!field.trim().containsOnly("0123456789.") || field.trim().isEmpty())
                return false;
        Note note;
        note.key = fields[0].getIntValue();
        note.startSeconds = fields[1].getDoubleValue();
        note.lengthSeconds = fields[2].getDoubleValue();
        note.velocity = fields[3].getIntValue();
        // Velocity 0 is refused because a note-on at velocity 0 means note-off in MIDI.
        if (note.key > kMaxMidiValue || note.velocity < 1 || note.velocity > kMaxMidiValue)
            return false;
        parsed.push_back(note);
    }
    notes = std::move(parsed);
    return true;
}

juce::String describe(const PluginIdentity& identity)
{
    juce::String text;
    text << "name: " << identity.name << "\n"
         << "manufacturer: " << identity.manufacturer << "\n"
         << "version: " << identity.version << "\n"
         << "category: " << identity.category << "\n"
         << "format: " << identity.formatName << "\n"
         << "instrument: " << (identity.isInstrument ? "yes" : "no") << "\n"
         << "MIDI in: " << (identity.acceptsMidi ? "yes" : "no") << "\n"
         << "MIDI out: " << (identity.producesMidi ? "yes" : "no") << "\n"
         << "parameters: " << identity.numParameters << "\n"
         << "programs: " << identity.numPrograms << "\n";
    if (identity.hasVst2Fields)
        text << "VST2 unique id: 0x" << juce::String::toHexString(identity.vst2UniqueId) << "\n"
             << "VST2 version: 0x" << juce::String::toHexString(identity.vst2Version) << "\n";
    text << "input buses: " << static_cast<int>(identity.inputBuses.size()) << "\n"
         << "output buses: " << static_cast<int>(identity.outputBuses.size()) << "\n";
    // Only output buses are listed one by one; input buses appear as a count alone.
    for (const auto& bus : identity.outputBuses)
        text << "  " << bus.name << ": " << bus.numChannels << " channels, "
             << (bus.enabled ? "active" : "inactive") << "\n";
    return text;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int channels)
{
    // A negative channels argument means every channel, and a larger request is capped at what the
    // buffer holds. For example, 2 on a 6-channel buffer writes 2 channels.
    const int written = channels < 0 ? audio.getNumChannels() : std::min(channels, audio.getNumChannels());
    // Deleted first so the stream overwrites the file rather than appending to an old one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(written), kWavBitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only after the writer exists. When creation fails, the unique_ptr still owns the
    // stream and frees it.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

bool readWav(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    // The true argument lets the reader delete the stream even when opening fails, so releasing it
    // here cannot leak it.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    // AudioBuffer sizes are int, so a file longer than int's range is refused rather than
    // truncated.
    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;
    const auto frames = static_cast<int>(reader->lengthInSamples);
    audio.setSize(static_cast<int>(reader->numChannels), frames);
    sampleRate = reader->sampleRate;
    return reader->read(&audio, 0, frames, 0, true, true);
}

juce::String vst3BundleOf(const juce::String& moduleFile)
{
    // Climbs three folders from the module. For example,
    // /p/NAME.vst3/Contents/x86_64-linux/NAME.so gives the folder x86_64-linux, then Contents,
    // then /p/NAME.vst3.
    return juce::File(moduleFile)
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

juce::String instrumentPathOf(const juce::MemoryBlock& pluginState)
{
    const auto* bytes = static_cast<const char*>(pluginState.getData());
    // Reads up to the first NUL byte. An empty block, or one with no NUL, gives an empty path,
    // which waitUntilReady treats as nothing loaded yet.
    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, pluginState.getSize()));
    return nul != nullptr ? juce::String::fromUTF8(bytes, static_cast<int>(nul - bytes)) : juce::String();
}

Session::Session()
{
    // The manager takes ownership of both format objects.
    formats.addFormat(new juce::VST3PluginFormat());
    formats.addFormat(new juce::VSTPluginFormat());
}

Session::~Session()
{
    // The editor is closed before the instance is released, since the window holds the plug-in's
    // editor.
    closeEditor();
    if (instance != nullptr)
        instance->releaseResources();
}

bool Session::load(const juce::String& path, PluginFormat format, double rate, int block, juce::String& error)
{
    auto* pluginFormat = findFormat(formats, format);
    juce::OwnedArray<juce::PluginDescription> found;
    if (pluginFormat != nullptr)
        pluginFormat->findAllTypesForFile(found, path);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + path;
        return false;
    }
    // Only the first description found is instantiated when a file holds several.
    instance = formats.createPluginInstance(*found.getFirst(), rate, block, error);
    if (instance == nullptr)
        return false;
    sampleRate = rate;
    blockSize = block;
    // Resetting to wanted 0 and ready -1, with no earlier instrument, makes waitUntilReady wait
    // for the first program, which the plug-in loads by itself. Any non-empty instrument path then
    // counts.
    wantedProgram = 0;
    readyProgram = -1;
    instrumentBefore.clear();
    prepare();
    return true;
}

void Session::prepare()
{
    // Releases first so that a plug-in already prepared is prepared again with the current rate
    // and block size. setBlockSize and enableAllBuses depend on this.
    instance->releaseResources();
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
}

PluginIdentity Session::identity() const
{
    const auto description = instance->getPluginDescription();
    PluginIdentity identity;
    identity.name = description.name;
    identity.manufacturer = description.manufacturerName;
    identity.version = description.version;
    identity.category = description.category;
    identity.formatName = description.pluginFormatName;
    identity.isInstrument = description.isInstrument;
    identity.acceptsMidi = instance->acceptsMidi();
    identity.producesMidi = instance->producesMidi();
    identity.numParameters = instance->getParameters().size();
    identity.numPrograms = instance->getNumPrograms();
    identity.inputBuses = busesOf(*instance, true);
    identity.outputBuses = busesOf(*instance, false);
    Vst2FieldsReader reader(identity);
    instance->getExtensions(reader);
    return identity;
}

bool Session::enableAllBuses()
{
    const bool enabled = instance->enableAllBuses();
    // Enabling buses changes channel counts, so the plug-in is prepared again even when it
    // refused.
    prepare();
    return enabled;
}

juce::AudioBuffer<float> Session::render(const std::vector<Note>& notes, double seconds, Pace pace)
{
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    // Example: 2.5 s at 48000 Hz gives 120000 frames. With 512-frame blocks that is 234 full
    // blocks and a last block of 192 frames.
    const int totalFrames = std::max(0, static_cast<int>(std::lround(seconds * sampleRate)));
    const int outputs = instance->getTotalNumOutputChannels();
    // processBlock works in place on one buffer, so it needs as many channels as the wider of the
    // inputs and the outputs. Inputs are fed silence.
    const int channels = std::max(outputs, instance->getTotalNumInputChannels());
    juce::AudioBuffer<float> rendered(outputs, totalFrames);
    rendered.clear();
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    const auto events = scheduleNotes(notes, sampleRate);
    size_t next = 0;

    for (int start = 0; start < totalFrames; start += blockSize)
    {
        const int frames = std::min(blockSize, totalFrames - start);
        if (pace == Pace::realTime)
            std::this_thread::sleep_until(began + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(start / sampleRate)));
        // Avoiding reallocation keeps the buffer's memory when the last, shorter block shrinks it.
        // The clear then drops the previous block's audio.
        block.setSize(channels, frames, false, false, true);
        block.clear();
        midi.clear();
        // Takes every event before the block's end. Since the events are sorted and next only
        // advances, each event is sent once, at its offset within the block.
        for (; next < events.size() && events[next].sample < start + frames; ++next)
            midi.addEvent(events[next].message,
                          static_cast<int>(std::max<juce::int64>(0, events[next].sample - start)));
        instance->processBlock(block, midi);
        for (int channel = 0; channel < outputs; ++channel)
            rendered.copyFrom(channel, start, block, channel, 0, frames);
    }
    return rendered;
}

void Session::setBlockSize(int frames)
{
    blockSize = frames;
    prepare();
}

void Session::setOffline(bool offline)
{
    instance->setNonRealtime(offline);
}

juce::MemoryBlock Session::saveState()
{
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    return state;
}

void Session::restoreState(const juce::MemoryBlock& state)
{
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

juce::MemoryBlock Session::savePluginState()
{
    PluginStateAccess access;
    instance->getExtensions(access);
    if (access.effect != nullptr)
    {
        void* chunk = nullptr;
        // The chunk's memory belongs to the plug-in. The MemoryBlock copies it, and a null chunk
        // or a non-positive size gives an empty block.
        const auto size = access.effect->dispatcher(access.effect, effGetChunk, 0, 0, &chunk, 0.0f);
        return chunk != nullptr && size > 0 ? juce::MemoryBlock(chunk, static_cast<size_t>(size))
                                            : juce::MemoryBlock();
    }
    // For a VST3, a missing XML state or a missing IComponent child leaves the component block
    // empty, and the trailer step returns it unchanged.
    const auto hosted = saveState();
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hosted.getData(), static_cast<int>(hosted.getSize()));
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (const auto* element = xml->getChildByName(kVst3ComponentTag))
            component.fromBase64Encoding(element->getAllSubText());
    return withoutJucePrivateData(component);
}

void Session::restorePluginState(const juce::MemoryBlock& block)
{
    PluginStateAccess access;
    instance->getExtensions(access);
    if (access.effect != nullptr)
    {
        // The VST2 dispatcher receives the size in the value argument and the bytes in the pointer
        // argument.
        access.effect->dispatcher(access.effect, effSetChunk, 0,
                                  static_cast<juce::pointer_sized_int>(block.getSize()),
                                  const_cast<void*>(block.getData()), 0.0f);
        return;
    }
    // Starts from the current host state so that everything besides the component state stays as
    // it is. Only the IComponent text is replaced, and then the whole state is handed back.
    const auto hosted = saveState();
    auto xml = juce::AudioProcessor::getXmlFromBinary(hosted.getData(), static_cast<int>(hosted.getSize()));
    // If the host state is not JUCE's XML, nothing is restored.
    if (xml == nullptr)
        return;
    auto* element = xml->getChildByName(kVst3ComponentTag);
    if (element == nullptr)
        element = xml->createNewChildElement(kVst3ComponentTag);
    element->deleteAllChildElements();
    element->addTextElement(block.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    restoreState(state);
}

void Session::setProgram(int index)
{
    instance->setCurrentProgram(index);
}

// A VST3 hears of program changes through the message loop, which therefore runs meanwhile.
bool Session::waitUntilReady(int timeoutMs)
{
    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(0, timeoutMs));
    // The instrument path is checked before the deadline, so a load that ends just as time runs
    // out still counts. A negative timeout is clamped to 0 and allows a single check.
    while (wantedProgram != readyProgram)
    {
        const juce::String loaded = instrumentPathOf(savePluginState());
        // Ready means a named instrument that differs from the one loaded before the request. A
        // path that is still empty, or still the old one, counts as a load that has not ended.
        if (loaded.isNotEmpty() && loaded != instrumentBefore)
            readyProgram = wantedProgram;
        else if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil(kReadyPollMs);
    }
    return true;
}

// The plug-in does not load the instrument it loaded last again, so a request for the ready
// program is no request.
bool Session::selectProgram(int index, int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    if (!requestProgram(index, timeoutMs))
        return false;
    // The budget is shared. For example, with 5000 ms and 1200 ms spent waiting for the earlier
    // load, 3800 ms remain. An overrun gives a negative value, which waitUntilReady treats as one
    // check.
    const auto spent = static_cast<int>(juce::Time::getMillisecondCounter() - started);
    return waitUntilReady(timeoutMs - spent);
}

bool Session::requestProgram(int index, int timeoutMs)
{
    // The earlier request must have finished loading before a new one starts, so that
    // instrumentBefore records a settled instrument.
    if (!juce::isPositiveAndBelow(index, instance->getNumPrograms()) || !waitUntilReady(timeoutMs))
        return false;
    // Selecting the ready program again would never change the instrument path, so waitUntilReady
    // would time out. The call returns at once instead.
    if (index == readyProgram)
        return true;
    // Recorded before setCurrentProgram, so the next waitUntilReady needs a different path than
    // the one loaded now.
    instrumentBefore = instrumentPathOf(savePluginState());
    wantedProgram = index;
    instance->setCurrentProgram(index);
    return true;
}

int Session::findProgram(const juce::String& name)
{
    // A linear search that returns the first match, so duplicate names resolve to the lowest
    // index.
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        if (instance->getProgramName(i) == name)
            return i;
    return -1;
}

namespace
{
// An undecorated top-level window at the screen's origin that takes its editor's size.
class OriginWindow : public juce::Component
{
public:
    explicit OriginWindow(juce::AudioProcessorEditor* editorToOwn) : editor(editorToOwn)
    {
        addAndMakeVisible(*editor);
        setBounds(editor->getBounds().withPosition(0, 0));
        // Style flags 0 give a window with no title bar or border, so the editor's top-left corner
        // is the screen's origin.
        addToDesktop(0);
    }

    void childBoundsChanged(juce::Component* child) override
    {
        // Keeps the window the editor's size and pinned at 0,0 when the plug-in resizes its
        // editor.
        if (child == editor.get())
            setBounds(editor->getBounds().withPosition(0, 0));
    }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::AudioProcessorEditor* editorIn(juce::Component& window)
{
    // A DocumentWindow holds the editor as its content. An OriginWindow holds it as its only
    // child, and any other component yields nullptr.
    if (auto* document = dynamic_cast<juce::DocumentWindow*>(&window))
        return dynamic_cast<juce::AudioProcessorEditor*>(document->getContentComponent());
    return window.getNumChildComponents() > 0
               ? dynamic_cast<juce::AudioProcessorEditor*>(window.getChildComponent(0))
               : nullptr;
}
} // namespace

// Watches a component and everything below it, children added later included, and stops the
// program when any of them changes off the message thread. A plug-in that calls into the host
// (a VST3 resizing its view through the host's frame) from a thread of its own changes the
// host's window there; two threads then change one listener list at once, and the host crashes
// later, at random. This turns that into a certain failure at the call that does it.
class HostThreadGuard : public juce::ComponentListener
{
public:
    ~HostThreadGuard() override
    {
        for (auto& component : watched)
            if (component != nullptr)
                component->removeComponentListener(this);
    }

    void watch(juce::Component& component)
    {
        // componentChildrenChanged walks the whole subtree again, so components already watched
        // are skipped to avoid registering the listener twice.
        const bool known = std::any_of(watched.begin(), watched.end(),
                                       [&](const auto& w) { return w.getComponent() == &component; });
        if (!known)
        {
            component.addComponentListener(this);
            watched.emplace_back(&component);
        }
        for (auto* child : component.getChildren())
            watch(*child);
    }

private:
    static void check(const juce::Component& component, const char* change)
    {
        // Changes on the message thread pass silently. Any other thread ends the process, naming
        // the change, the component's type and its name.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;
        std::fprintf(stderr,
                     "testhost: the editor's window changed off the host's message thread: %s of a %s (\"%s\")\n",
                     change, typeid(component).name(), component.getName().toRawUTF8());
        std::abort();
    }

    void componentMovedOrResized(juce::Component& c, bool, bool) override { check(c, "move or resize"); }
    void componentBroughtToFront(juce::Component& c) override { check(c, "bringing to front"); }
    void componentVisibilityChanged(juce::Component& c) override { check(c, "visibility change"); }
    void componentNameChanged(juce::Component& c) override { check(c, "name change"); }
    void componentEnablementChanged(juce::Component& c) override { check(c, "enablement change"); }
    void componentParentHierarchyChanged(juce::Component& c) override { check(c, "parent change"); }
    void componentChildrenChanged(juce::Component& c) override
    {
        check(c, "children change");
        // Children added after watch began are picked up here, so the watched tree keeps up with
        // the editor.
        watch(c);
    }
    void componentBeingDeleted(juce::Component& c) override
    {
        check(c, "deletion");
        // The listener is removed from a dying component. The SafePointer in watched becomes null,
        // so the destructor skips it.
        c.removeComponentListener(this);
    }

    // SafePointers, so the destructor never touches a component already deleted.
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
};

bool Session::openEditor(EditorPlacement placement, int settleRounds)
{
    return createEditor() && showEditor(placement, settleRounds);
}

bool Session::createEditor()
{
    // Closes any earlier editor without settling, so only one editor exists at a time.
    closeEditor(0);
    unshownEditor.reset(instance->createEditorIfNeeded());
    if (unshownEditor == nullptr)
        return false;
    editorThreadGuard = std::make_unique<HostThreadGuard>();
    // Watching begins before the editor has a window, so calls the plug-in makes while its view is
    // being created are checked too.
    editorThreadGuard->watch(*unshownEditor);
    return true;
}

bool Session::showEditor(EditorPlacement placement, int settleRounds)
{
    if (unshownEditor == nullptr)
        return false;
    // From here the window owns the editor. unshownEditor is empty, so closeEditor does not free
    // it twice.
    auto* editor = unshownEditor.release();
    if (placement == EditorPlacement::screenOrigin)
        editorWindow = std::make_unique<OriginWindow>(editor);
    else
    {
        auto window = std::make_unique<juce::DocumentWindow>(instance->getName(), juce::Colours::black,
                                                             juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar(true);
        // The second argument sizes the window to its content.
        window->setContentOwned(editor, true);
        editorWindow = std::move(window);
    }
    // Watches the window and its children, including the editor, which the duplicate check skips.
    editorThreadGuard->watch(*editorWindow);
    editorWindow->setVisible(true);
    runMessageLoop(settleRounds * kEditorDispatchMs);
    // Succeeds only when an editor is still found in the window and the window is showing after
    // the loop has settled.
    return editorIn(*editorWindow) != nullptr && editorWindow->isShowing();
}

// JUCE's VST3 hosting answers a resize of the embedded plug-in window (an X event) with a call
// posted for later that reaches the window without checking that it still exists. So the loop
// runs, then serves what is queued until nothing is left, and the window goes at once after
// that, before another X event can be read: no such call outlives the window.
void Session::closeEditor(int settleRounds)
{
    unshownEditor.reset();
    if (editorWindow == nullptr)
    {
        editorThreadGuard.reset();
        return;
    }
    runMessageLoop(kEditorDispatchMs);
    // The true argument makes each call return false once the system queue is empty. The turn
    // bound stops a queue that keeps refilling from holding the close forever.
    for (int turn = 0; turn < kMostDrainTurns && juce::dispatchNextMessageOnSystemQueue(true); ++turn)
    {
    }
    editorWindow.reset();
    // Reset after the window, so the window's own destruction is still checked for the thread it
    // happens on.
    editorThreadGuard.reset();
    runMessageLoop(settleRounds * kEditorDispatchMs);
}

juce::Rectangle<int> Session::editorBounds() const
{
    const auto* editor = editorWindow != nullptr ? editorIn(*editorWindow) : nullptr;
    // Local bounds give the editor's size at origin 0,0.
    return editor != nullptr ? editor->getLocalBounds() : juce::Rectangle<int>();
}

void Session::runMessageLoop(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(0, ms));
    // Runs in 40 ms slices until the time is up, so the last slice may run up to 40 ms past the
    // end. Zero or negative ms runs no slice at all.
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kEditorDispatchMs);
}

void prepareForEditors()
{
    // Must come before any other Xlib call so that Xlib can be used from the plug-in's threads as
    // well as the host's.
    XInitThreads();
    XSetErrorHandler(nonFatalXError);
}

bool grabScreen(const juce::File& png, juce::Rectangle<int> area)
{
    // Deleted first so that existsAsFile reports only a file written by this grab.
    png.deleteFile();
    // ImageMagick geometry WIDTHxHEIGHT+X+Y. For example, an 800 by 600 area at the origin gives
    // "800x600+0+0".
    const juce::String crop = juce::String(area.getWidth()) + "x" + juce::String(area.getHeight()) + "+" +
                              juce::String(area.getX()) + "+" + juce::String(area.getY());
    juce::ChildProcess import;
    if (!import.start(juce::StringArray{"import", "-window", "root", "-crop", crop, png.getFullPathName()}))
        return false;
    import.waitForProcessToFinish(kImportTimeoutMs);
    // Success needs both a zero exit code and the file on disk, so a process still running after
    // the timeout does not count as success.
    return import.getExitCode() == 0 && png.existsAsFile();
}

} // namespace testhost
