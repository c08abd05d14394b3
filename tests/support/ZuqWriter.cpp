/*
 * Builds instrument files byte by byte for tests. buildZuq walks a ZuqInstrument in a fixed order,
 * and a Builder appends each item while recording the span it occupies. ZuqFile then lets a test
 * find, replace or truncate any item by its kind and ordinal, with later spans kept in step. Other
 * helpers make samples from int16 or float values, ramp samples whose frames reveal their index,
 * and zone settings that cover a whole sample. Integers are written little-endian, and settings
 * records are copied as raw memory.
 */
#include "ZuqWriter.h"

#include "WavWriter.h"
#include "engine/MRecordEnums.h"

#include <cstring>

namespace testsupport
{
namespace
{
// Writes the low `bytes` bytes of value, least significant first: 0x01020304 with 4 bytes gives 04
// 03 02 01.
void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The 24-byte header is four 32-bit fields followed by the 64-bit frame count; negative fields go
// out as their two's-complement bits.
void appendSampleHeader(std::vector<std::uint8_t>& out, const ZuqSample& s)
{
    for (const std::int32_t field : {s.sampleType, s.sampleRate, s.channels, s.reserved})
        appendLittleEndian(out, static_cast<std::uint32_t>(field), 4);
    appendLittleEndian(out, static_cast<std::uint64_t>(s.frames), 8);
}

// Copies the record's in-memory bytes, padding included, so the file follows this build's struct
// layout.
template <typename Record> void appendRaw(std::vector<std::uint8_t>& out, const Record& record)
{
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
    out.insert(out.end(), raw, raw + sizeof(record));
}

// Appends items and remembers where each lies.
class Builder
{
public:
    ZuqFile file;

    // Each span runs from the byte count before the append to the count after, so an empty append
    // (an empty image, say) still records a zero-length span.
    template <typename Append> void item(ZuqItem kind, Append&& append)
    {
        const auto begin = file.bytes.size();
        append(file.bytes);
        file.spans.push_back({kind, begin, file.bytes.size()});
    }

    void int32(ZuqItem kind, std::int32_t value)
    {
        item(kind, [value](auto& out) { appendLittleEndian(out, static_cast<std::uint32_t>(value), 4); });
    }

    // Text is the string's bytes plus a terminating zero, so an empty string takes one byte.
    void text(ZuqItem kind, const std::string& value)
    {
        item(kind,
             [&value](auto& out)
             {
                 out.insert(out.end(), value.begin(), value.end());
                 out.push_back(0);
             });
    }

    template <typename Record> void record(ZuqItem kind, const Record& value)
    {
        item(kind, [&value](auto& out) { appendRaw(out, value); });
    }

    // The header and the data are separate items, so a test can replace or cut either one alone.
    void sample(const ZuqSample& s)
    {
        item(ZuqItem::sampleHeader, [&s](auto& out) { appendSampleHeader(out, s); });
        item(ZuqItem::sampleData, [&s](auto& out) { out.insert(out.end(), s.data.begin(), s.data.end()); });
    }
};

template <typename Value>
ZuqSample sampleOf(std::int32_t sampleType, int channels, const std::vector<Value>& interleaved,
                   std::int32_t sampleRate)
{
    ZuqSample s;
    s.sampleType = sampleType;
    s.sampleRate = sampleRate;
    s.channels = channels;
    // Counts whole frames only: 5 values on 2 channels give 2 frames, yet all 5 values are written
    // below. Zero channels give 0 frames.
    s.frames = channels > 0 ? static_cast<std::int64_t>(interleaved.size()) / channels : 0;
    for (const Value value : interleaved)
    {
        // The value's bits go into a 32-bit word and only its first sizeof(value) bytes are
        // written: 2 for int16, 4 for float.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(value));
        appendLittleEndian(s.data, bits, sizeof(value));
    }
    return s;
}

// Frame-major interleaving: every channel of frame 0, then every channel of frame 1, and so on; 2
// channels and 3 frames give 6 values.
std::vector<std::int16_t> rampValues(int channels, std::uint64_t frames)
{
    std::vector<std::int16_t> values;
    for (std::uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            values.push_back(rampValue16(f, c));
    return values;
}
} // namespace

ZuqSample sample16(int channels, const std::vector<std::int16_t>& interleaved, std::int32_t sampleRate)
{
    return sampleOf(2, channels, interleaved, sampleRate);
}

ZuqSample sampleFloat(int channels, const std::vector<float>& interleaved, std::int32_t sampleRate)
{
    return sampleOf(4, channels, interleaved, sampleRate);
}

ZuqSample rampSample16(int channels, std::uint64_t frames, std::int32_t sampleRate)
{
    return sample16(channels, rampValues(channels, frames), sampleRate);
}

ZuqSample rampSampleFloat(int channels, std::uint64_t frames, std::int32_t sampleRate)
{
    const auto values = rampValues(channels, frames);
    std::vector<float> floats;
    for (const std::int16_t value : values)
        floats.push_back(static_cast<float>(value) / 32768.0f);
    return sampleFloat(channels, floats, sampleRate);
}

std::vector<std::uint8_t> embeddedSampleBytes(const ZuqSample& sample)
{
    std::vector<std::uint8_t> out;
    appendSampleHeader(out, sample);
    out.insert(out.end(), sample.data.begin(), sample.data.end());
    return out;
}

MZoneSettings zoneSettingsFor(std::uint64_t frames)
{
    MZoneSettings z;
    // Zeroing first leaves every field not set here at 0. Both 0 and 1 frames give end 0.
    std::memset(&z, 0, sizeof(z));
    z.rootKey = 60;
    z.keyHigh = 127;
    z.velocityHigh = 127;
    z.end = frames > 0 ? frames - 1 : 0;
    z.loopEnd = z.end;
    z.release = 100.0f;
    return z;
}

ZuqInstrument loopedSampleInstrument(const std::string& title, const ZuqSample& sample,
                                     std::uint64_t loopStart, std::uint64_t loopEnd)
{
    ZuqZone zone;
    zone.sampleName = title;
    zone.sample = sample;
    zone.settings = zoneSettingsFor(static_cast<std::uint64_t>(sample.frames));
    // The caller's loop bounds replace the whole-sample loop that zoneSettingsFor set.
    zone.settings.playMode = toInt(MPlayMode::loop);
    zone.settings.loopStart = loopStart;
    zone.settings.loopEnd = loopEnd;

    ZuqGroup group;
    group.name = title;
    group.settings.active = 1;
    group.zones = {zone};

    ZuqInstrument instrument;
    instrument.embedded = true;
    instrument.title = title;
    instrument.groups = {group};
    return instrument;
}

MInstrumentSettings newEngineSettings()
{
    MInstrumentSettings s;
    resetInstrumentSettings(s);
    setInstrumentSettingsDefaults(s);
    return s;
}

std::optional<std::size_t> ZuqFile::indexOf(ZuqItem item, int ordinal) const
{
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].item == item && ordinal-- == 0)
            return i;
    return std::nullopt;
}

std::optional<ZuqSpan> ZuqFile::find(ZuqItem item, int ordinal) const
{
    const auto index = indexOf(item, ordinal);
    return index ? std::optional<ZuqSpan>(spans[*index]) : std::nullopt;
}

bool ZuqFile::replace(ZuqItem item, int ordinal, const std::vector<std::uint8_t>& replacement)
{
    const auto index = indexOf(item, ordinal);
    if (!index)
        return false;
    ZuqSpan& span = spans[*index];
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(span.begin);
    // The replacement is inserted where the old bytes were erased, so the item keeps its start
    // while everything after it shifts by the difference in length.
    bytes.insert(bytes.erase(begin, begin + static_cast<std::ptrdiff_t>(span.end - span.begin)),
                 replacement.begin(), replacement.end());
    const std::size_t oldEnd = span.end;
    span.end = span.begin + replacement.size();
    // Spans are in file order: every later item moves with the end of this one.
    for (std::size_t i = *index + 1; i < spans.size(); ++i)
    {
        // Unsigned arithmetic still lands right: a 4-byte item at 10..14 replaced by 1 byte moves
        // a later span at 14..18 to 11..15.
        spans[i].begin = spans[i].begin - oldEnd + span.end;
        spans[i].end = spans[i].end - oldEnd + span.end;
    }
    return true;
}

bool ZuqFile::replaceInt32(ZuqItem item, int ordinal, std::int32_t value)
{
    return replace(item, ordinal, int32Bytes(value));
}

bool ZuqFile::cut(ZuqItem item, int ordinal, std::size_t bytesIntoItem)
{
    const auto span = find(item, ordinal);
    // Fails when the item is absent or bytesIntoItem would pass its end. Spans are left untouched,
    // so spans after the cut point past the end of bytes.
    if (!span || span->begin + bytesIntoItem > span->end)
        return false;
    bytes.resize(span->begin + bytesIntoItem);
    return true;
}

bool ZuqFile::write(const std::string& path) const
{
    return writeFile(path, bytes);
}

ZuqFile buildZuq(const ZuqInstrument& in)
{
    Builder b;
    // The tag is written without a length or terminator: "ZUQ " takes four bytes.
    b.item(ZuqItem::tag, [&in](auto& out) { out.insert(out.end(), in.tag.begin(), in.tag.end()); });
    b.int32(ZuqItem::version, in.version);
    b.item(ZuqItem::embeddedFlag, [&in](auto& out) { out.push_back(in.embedded ? 1 : 0); });
    b.text(ZuqItem::title, in.title);
    b.text(ZuqItem::vendor, in.vendor);
    b.record(ZuqItem::settings, in.settings);
    b.text(ZuqItem::info, in.info);
    // The length comes from the image vector, so the two agree unless a test replaces one of them
    // later.
    b.int32(ZuqItem::imageLength, static_cast<std::int32_t>(in.image.size()));
    b.item(ZuqItem::image, [&in](auto& out) { out.insert(out.end(), in.image.begin(), in.image.end()); });
    b.text(ZuqItem::layoutXml, in.layoutXml);
    b.int32(ZuqItem::stringCount, static_cast<std::int32_t>(in.strings.size()));
    for (const auto& s : in.strings)
        b.text(ZuqItem::string, s);
    b.int32(ZuqItem::groupCount, static_cast<std::int32_t>(in.groups.size()));
    for (const auto& group : in.groups)
    {
        b.text(ZuqItem::groupName, group.name);
        b.record(ZuqItem::groupSettings, group.settings);
        b.int32(ZuqItem::zoneCount, static_cast<std::int32_t>(group.zones.size()));
        for (const auto& zone : group.zones)
        {
            b.text(ZuqItem::sampleName, zone.sampleName);
            // A zone writes its sample only in an embedded file that gives it one. Otherwise its
            // name is followed directly by its settings.
            if (in.embedded && zone.sample)
                b.sample(*zone.sample);
            b.record(ZuqItem::zoneSettings, zone.settings);
        }
    }
    return b.file;
}

bool writeZuq(const std::string& path, const ZuqInstrument& instrument)
{
    return buildZuq(instrument).write(path);
}

std::vector<std::uint8_t> int32Bytes(std::int32_t value)
{
    std::vector<std::uint8_t> out;
    appendLittleEndian(out, static_cast<std::uint32_t>(value), 4);
    return out;
}

} // namespace testsupport
