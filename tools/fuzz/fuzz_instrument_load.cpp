// Instrument files of any bytes loaded into one engine after another, with no delegate, a
// delegate that locates missing samples, or one that cancels. Whatever the file holds, the
// loaded zones keep their points inside their samples, and their memory and stream fills stay
// inside their buffers; and what loaded plays a few blocks of a chord with the modulation wheel,
// pitch bend and the volume controller in finite samples only.
//
// Input: an options byte (kLocate, kCancel), the progress report that cancels, then the file.
// The file lies in a folder that holds the WAV files of InstrumentFixtures.h.
#include "FuzzInput.h"
#include "InstrumentFixtures.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MInstrumentReader.h"
#include "engine/MMidiEvent.h"
#include "engine/MRecordSanitiser.h"
#include "engine/MSoundFile.h"
#include "engine/MZone.h"
#include "support/FakeDelegate.h"

#include <cmath>
#include <vector>

namespace
{
constexpr std::uint8_t kLocate = 1;
constexpr std::uint8_t kCancel = 2;
// Zones per input whose stream fill is checked, to keep each run short.
constexpr int kFilledZones = 8;
// What each loaded input plays: blocks of this many frames into two output pairs.
constexpr int kPlayedBlocks = 3;
constexpr int kBlockFrames = 128;
constexpr int kChannels = 4;
constexpr float kHostRate = 48000.0f;

struct Fixture
{
    Fixture() { engine.setSampleRate(kHostRate); }

    testsupport::TempFolder folder;
    std::string instrumentPath = folder.file("instrument.zuq");
    MInstrument engine;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

bool inMidiRange(std::int32_t value)
{
    return value >= 0 && value <= kHighestMidiValue;
}

void checkZone(MZone& zone, const MGroup& group, const MInstrumentSettings& settings, bool fill)
{
    fuzz::require(zone.isLoaded() && zone.getGroup() == &group && zone.getSoundFile() != nullptr);
    const auto& s = zone.settings;
    const std::uint64_t frames = zone.getSoundFile()->getNumFrames();
    fuzz::require(frames > 0);
    fuzz::require(s.start < s.end && s.end <= std::max<std::uint64_t>(frames - 1, 1));
    fuzz::require(s.start <= s.loopStart && s.loopStart < s.loopEnd && s.loopEnd <= s.end);
    fuzz::require(inMidiRange(s.keyLow) && inMidiRange(s.keyHigh) && inMidiRange(s.velocityLow) &&
                  inMidiRange(s.velocityHigh));

    float left = 0.0f;
    float right = 0.0f;
    for (const std::uint64_t frame : {std::uint64_t{0}, s.start, s.loopEnd, frames, ~std::uint64_t{0}})
        zone.getFrame(frame, left, right);
    if (!fill || settings.activeStreaming == 0)
        return;

    // What the engine thread does for a streaming voice: fill one buffer after another.
    const std::size_t elements =
        static_cast<std::size_t>(settings.activeStreamBufferFrames) * (zone.isMono() ? 1 : 2);
    std::vector<std::int16_t> shorts(settings.active16BitBuffers != 0 ? elements : 0);
    std::vector<float> floats(settings.active16BitBuffers != 0 ? 0 : elements);
    const MStreamBuffer buffer{shorts.empty() ? nullptr : shorts.data(),
                               floats.empty() ? nullptr : floats.data()};
    std::uint64_t position = s.start + static_cast<std::uint64_t>(settings.activeStreamBufferFrames);
    for (int half = 0; half < 2; ++half)
        position = zone.fillStreamBuffer(position, buffer);
}
// A chord, then the modulation wheel, a bend to the top and the volume controller, and last all
// sound off, so that the next input starts from silence: every sample of every block must be a
// finite number.
void playChord(MInstrument& engine)
{
    float buffers[kChannels][kBlockFrames];
    float* channels[kChannels];
    for (int c = 0; c < kChannels; ++c)
        channels[c] = buffers[c];
    for (const int note : {60, 64, 67})
        engine.queueMidiEvent(midi::kNoteOn, 0, note, 100, 0);
    engine.queueMidiEvent(midi::kController, 0, 1, 127, kBlockFrames / 4);
    engine.queueMidiEvent(midi::kPitchBend, 0, 0x7F, 0x7F, kBlockFrames / 2);
    engine.queueMidiEvent(midi::kController, 0, 7, 127, kBlockFrames - 1);
    for (int block = 0; block <= kPlayedBlocks; ++block)
    {
        if (block == kPlayedBlocks)
        {
            engine.queueMidiEvent(midi::kController, 0, 120, 0, 0);
            engine.queueMidiEvent(midi::kPitchBend, 0, 0x00, 0x40, 0);
        }
        engine.renderBlock(channels, kChannels, kBlockFrames);
        for (const float* channel : channels)
            for (int i = 0; i < kBlockFrames; ++i)
                fuzz::require(std::isfinite(channel[i]));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A sample name may be any path, "/dev/stdin" too: give it nothing to wait for.
    fuzz::require(std::freopen("/dev/null", "rb", stdin) != nullptr);
    fuzz::require(fuzz::writeSampleFiles(fixture().folder));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    const auto options = input.take<std::uint8_t>();
    const auto cancelAt = input.take<std::uint8_t>();
    auto& f = fixture();
    if (!testsupport::writeFile(f.instrumentPath, {input.rest(), input.rest() + input.restSize()}))
        return 0;

    testsupport::FakeDelegate delegate;
    if ((options & kLocate) != 0)
        delegate.locateAnswer = f.folder.file(fuzz::kLocatedSample);
    if ((options & kCancel) != 0)
        delegate.cancelAtCall = cancelAt;
    MInstrument& engine = f.engine;
    engine.setDelegate(&delegate);
    const bool loaded = engine.load(f.instrumentPath);
    engine.setDelegate(nullptr);

    const auto& settings = engine.settings;
    fuzz::require(settings.activeStreamBufferFrames >= kMinStreamBufferFrames &&
                  settings.activeStreamBufferFrames <= kMaxStreamBufferFrames);
    fuzz::require(settings.activePolyphony >= kMinPolyphony && settings.activePolyphony <= kMaxPolyphony);
    fuzz::require(delegate.locateRequests.size() <=
                  static_cast<std::size_t>(kMaxLocateAttempts) + delegate.progress.size());
    if (loaded)
        fuzz::require(engine.getCurrentGroup() == (engine.groups.empty() ? nullptr : engine.groups.front()));
    fuzz::require(engine.title.size() <= kMaxFileString && engine.vendor.size() <= kMaxFileString);

    int filled = 0;
    for (MGroup* group : engine.groups)
    {
        fuzz::require(inMidiRange(group->settings.keyLow) && inMidiRange(group->settings.keyHigh));
        fuzz::require(group->settings.active == (engine.isGroupActive(group) ? 1 : 0) || !loaded);
        for (MZone* zone : group->zones)
            checkZone(*zone, *group, settings, filled++ < kFilledZones);
    }
    playChord(engine);
    return 0;
}
