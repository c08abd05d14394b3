/*
 * Builds the fixtures for the instrument fuzzers. writeSampleFiles puts the three WAV files of
 * sampleFiles into a test folder. embeddedSeed and wavSeed describe instruments that embed their
 * samples or name them, with per-zone settings from seedZone. instrumentSeeds serialises four such
 * instruments and adds truncated copies of them.
 */
#pragma once

#include "engine/MRecordEnums.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Instruments for the instrument fuzzers: the WAV files their zones name, and seeds made by
// the instrument writer (embedded 16-bit and float samples, WAV samples, several groups,
// files cut short).
namespace fuzz
{

// A locating delegate answers every missing sample with this one.
constexpr const char* kLocatedSample = "a.wav";

struct SampleFile
{
    std::string name; // below the instrument's folder
    testsupport::WavSpec spec;
};

// The first file carries the name the locating delegate answers with, so every located zone reads
// a looped mono sample. The 8-bit file has 31 one-byte frames and a five-byte LIST chunk written
// before data, so both chunks have odd sizes.
inline std::vector<SampleFile> sampleFiles()
{
    testsupport::WavSpec looped;
    looped.frames = 64;
    looped.smpl = true;
    looped.loops = {{16, 47}};
    testsupport::WavSpec stereo24;
    stereo24.frames = 48;
    stereo24.channels = 2;
    stereo24.bitsPerSample = 24;
    testsupport::WavSpec padded8;
    padded8.frames = 31;
    padded8.bitsPerSample = 8;
    padded8.otherChunks["LIST"] = {'I', 'N', 'F', 'O', 'x'};
    padded8.chunkOrder = {"fmt ", "LIST", "data"};
    return {{kLocatedSample, looped}, {"Samples/b.wav", stereo24}, {"c.wav", padded8}};
}

// Stops at the first WAV that cannot be written and reports false.
inline bool writeSampleFiles(const testsupport::TempFolder& folder)
{
    for (const auto& sample : sampleFiles())
        if (!testsupport::writeWav(folder.file(sample.name), sample.spec))
            return false;
    return true;
}

// A looped zone loops from a quarter of the sample to two frames before its end: 40 frames give 10
// to 38, and 48 give 12 to 46.
inline MZoneSettings seedZone(std::uint64_t frames, std::int32_t keyLow, std::int32_t keyHigh, bool loop)
{
    MZoneSettings z = testsupport::zoneSettingsFor(frames);
    z.keyLow = keyLow;
    z.keyHigh = keyHigh;
    if (loop)
    {
        z.playMode = toInt(MPlayMode::loop);
        z.loopStart = frames / 4;
        z.loopEnd = frames - 2;
    }
    return z;
}

// The 16-bit seed also streams, with 256-frame buffers; the float seed holds its samples in
// memory.
inline testsupport::ZuqInstrument embeddedSeed(bool sixteenBit)
{
    const auto sample = [sixteenBit](int channels, std::uint64_t frames)
    {
        return sixteenBit ? testsupport::rampSample16(channels, frames)
                          : testsupport::rampSampleFloat(channels, frames);
    };
    testsupport::ZuqInstrument in;
    in.embedded = true;
    in.settings.use16BitBuffers = sixteenBit ? 1 : 0;
    in.settings.streaming = sixteenBit ? 1 : 0;
    in.settings.streamBufferFrames = 256;
    testsupport::ZuqGroup low;
    low.name = "Low";
    low.settings.active = 1;
    // The second zone names a.wav but embeds no sample, and the third embeds a stereo sample with
    // no name.
    low.zones = {{"a.wav", sample(1, 40), seedZone(40, 0, 59, true)},
                 {"a.wav", std::nullopt, seedZone(40, 60, 127, false)},
                 {"", sample(2, 12), seedZone(12, 0, 127, false)}};
    testsupport::ZuqGroup high;
    high.name = "High";
    high.settings.trigger = toInt(MGroupTrigger::note);
    high.settings.triggerNote = 24;
    auto unreadable = sample(1, 8);
    unreadable.sampleType = 3; // no such type: the zone asks the delegate for its sample
    high.zones = {{"", sample(1, 8), seedZone(8, 30, 90, true)},
                  {"missing.wav", unreadable, seedZone(8, 0, 127, false)}};
    in.groups = {low, high};
    return in;
}

// Every group has three zones on overlapping key ranges (0-40, 12-52 and 24-64), and only the
// first of them loops. Only group 1 is active.
inline testsupport::ZuqInstrument wavSeed(bool streaming, int groupCount)
{
    testsupport::ZuqInstrument in;
    in.settings.streaming = streaming ? 1 : 0;
    in.settings.streamBufferFrames = 256;
    in.settings.use16BitBuffers = streaming ? 0 : 1;
    in.info = "info";
    in.image = {0x89, 'P', 'N', 'G'};
    in.layoutXml = "<Player/>";
    in.strings = {"one", "two"};
    const char* names[] = {"a.wav", "Samples/b.wav", "Samples\\b.wav", "c.wav", "..\\gone\\missing.wav"};
    for (int g = 0; g < groupCount; ++g)
    {
        testsupport::ZuqGroup group;
        group.name = "G" + std::to_string(g);
        group.settings.active = g == 1 ? 1 : 0;
        // The names rotate with the group, so separators and the relative path appear in different
        // places: group 1, zone 2 takes names[3], c.wav.
        for (int z = 0; z < 3; ++z)
            group.zones.push_back(
                {names[(g + z) % std::size(names)], std::nullopt, seedZone(48, 12 * z, 12 * z + 40, z == 0)});
        in.groups.push_back(group);
    }
    return in;
}

// Whole files and files cut inside a sample, a record or a name.
inline std::vector<std::vector<std::uint8_t>> instrumentSeeds()
{
    using testsupport::ZuqItem;
    std::vector<testsupport::ZuqFile> files = {
        testsupport::buildZuq(embeddedSeed(true)),
        testsupport::buildZuq(embeddedSeed(false)),
        testsupport::buildZuq(wavSeed(true, 2)),
        testsupport::buildZuq(wavSeed(false, 4)),
    };
    // Names one cut: an index into files, the item to cut inside, its ordinal, and the byte offset
    // into it.
    struct Cut
    {
        std::size_t file;
        ZuqItem item;
        int ordinal;
        std::size_t bytesInto;
    };
    const Cut cuts[] = {
        {0, ZuqItem::sampleData, 0, 15},
        {1, ZuqItem::zoneSettings, 2, 100},
        {2, ZuqItem::sampleName, 3, 2},
        {3, ZuqItem::groupSettings, 2, 0},
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const auto& file : files)
        seeds.push_back(file.bytes);
    for (const auto& cut : cuts)
    {
        // Cuts a copy, so the whole file stays available for later cuts. A cut that cut() reports
        // as failed adds no seed.
        auto file = files[cut.file];
        if (file.cut(cut.item, cut.ordinal, cut.bytesInto))
            seeds.push_back(file.bytes);
    }
    return seeds;
}

} // namespace fuzz
