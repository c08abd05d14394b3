#pragma once

#include "engine/MGroupSettings.h"
#include "engine/MInstrumentSettings.h"
#include "engine/MZoneSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport
{

// The items of an instrument file, in the order they are written.
enum class ZuqItem
{
    tag,
    version,
    embeddedFlag,
    title,
    vendor,
    settings,
    info,
    imageLength,
    image,
    layoutXml,
    stringCount,
    string,
    groupCount,
    groupName,
    groupSettings,
    zoneCount,
    sampleName,
    sampleHeader,
    sampleData,
    zoneSettings,
};

// A sample stored inside the instrument file: the fields of its 24-byte header and the frame
// bytes as they are written, so that a test can make the two disagree.
struct ZuqSample
{
    std::int32_t sampleType = 2; // 2 = int16, 4 = float
    std::int32_t sampleRate = 44100;
    std::int32_t channels = 1;
    std::int32_t reserved = 0;
    std::int64_t frames = 0;
    std::vector<std::uint8_t> data;
};

// A sample of interleaved frames (one value per channel), stored as int16 or as float.
ZuqSample sample16(int channels, const std::vector<std::int16_t>& interleaved,
                   std::int32_t sampleRate = 44100);
ZuqSample sampleFloat(int channels, const std::vector<float>& interleaved, std::int32_t sampleRate = 44100);

// Interleaved ramp frames (WavWriter's rampValue16), so that every frame tells its index:
// stored as int16, or as float (the int16 value / 32768).
ZuqSample rampSample16(int channels, std::uint64_t frames, std::int32_t sampleRate = 44100);
ZuqSample rampSampleFloat(int channels, std::uint64_t frames, std::int32_t sampleRate = 44100);

// The header and frame bytes of a sample as an instrument file stores it.
std::vector<std::uint8_t> embeddedSampleBytes(const ZuqSample& sample);

// What a zone holds after opening a sample of this many frames, stretched over every key and
// velocity: root key 60, end and loop end on the last frame, release 100 ms.
MZoneSettings zoneSettingsFor(std::uint64_t frames);

struct ZuqZone
{
    std::string sampleName;
    // Written after the name, in an embedded-samples file only. Leave it empty for a zone that
    // shares an earlier zone's sample by name.
    std::optional<ZuqSample> sample;
    MZoneSettings settings = zoneSettingsFor(1);
};

struct ZuqGroup
{
    std::string name;
    MGroupSettings settings = defaultGroupSettings();
    std::vector<ZuqZone> zones;
};

// The settings record of a newly constructed engine.
MInstrumentSettings newEngineSettings();

// Everything one instrument file says.
struct ZuqInstrument
{
    std::string tag = "ZUQ ";
    std::int32_t version = 200;
    bool embedded = false;
    std::string title = "Test Instrument";
    std::string vendor = "Test Vendor";
    MInstrumentSettings settings = newEngineSettings();
    std::string info;
    std::vector<std::uint8_t> image;
    std::string layoutXml;
    std::vector<std::string> strings;
    std::vector<ZuqGroup> groups;
};

// Where one item lies in the file's bytes.
struct ZuqSpan
{
    ZuqItem item;
    std::size_t begin;
    std::size_t end;
};

// The bytes of one instrument file with the place of every item, to cut or corrupt.
// Items are addressed by kind and ordinal: the n-th item of that kind in file order.
class ZuqFile
{
public:
    std::optional<ZuqSpan> find(ZuqItem item, int ordinal = 0) const;
    // Puts other bytes (of any length) in the item's place; the items after it move.
    bool replace(ZuqItem item, int ordinal, const std::vector<std::uint8_t>& replacement);
    bool replaceInt32(ZuqItem item, int ordinal, std::int32_t value);
    // Keeps only the bytes before the item, plus bytesIntoItem of its own.
    bool cut(ZuqItem item, int ordinal = 0, std::size_t bytesIntoItem = 0);
    bool write(const std::string& path) const;

    std::vector<std::uint8_t> bytes;
    std::vector<ZuqSpan> spans; // in file order

private:
    std::optional<std::size_t> indexOf(ZuqItem item, int ordinal) const;
};

// An instrument of one active group holding one zone over every key and velocity, whose sample
// is embedded and loops from loopStart to loopEnd (loopEnd in the frames of the sample).
ZuqInstrument loopedSampleInstrument(const std::string& title, const ZuqSample& sample,
                                     std::uint64_t loopStart, std::uint64_t loopEnd);

ZuqFile buildZuq(const ZuqInstrument& instrument);
bool writeZuq(const std::string& path, const ZuqInstrument& instrument);

std::vector<std::uint8_t> int32Bytes(std::int32_t value);

} // namespace testsupport
