#pragma once

#include "ZuqWriter.h"
#include "engine/MGroupSettings.h"
#include "engine/MInstrumentSettings.h"
#include "engine/MZoneSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class MInstrument;

// Instruments and saved states with one number field of a record set to an end of its type, and
// a way to play them that reaches what the fields feed: levels, times, rates, counts.
namespace testsupport
{

enum class FieldType
{
    int32, // flags, choices and the colour too
    float32,
    uint64,
};

struct RecordField
{
    const char* name;
    std::size_t offset;
    FieldType type;
};

// Every number field of each record, in record order; reserved bytes are left out.
const std::vector<RecordField>& instrumentFields();
const std::vector<RecordField>& groupFields();
const std::vector<RecordField>& zoneFields();

// One value of a field: its bits (the low 4 bytes for 32-bit fields) and its name in a failure.
struct FieldValue
{
    std::string text;
    std::uint64_t bits;
};

// The ends of the type and the values past which a level in dB, a time or a frequency stops being
// a number: int32 -2^31, 2^31 - 1 and +-2^24; floats +-FLT_MAX, +-1e9, NaN, +-infinity and 1e-30;
// uint64 0, 2^63 and 2^64 - 1.
std::vector<FieldValue> extremeValues(FieldType type);

// Writes the value's bits over the field (records are little-endian, as this machine is).
template <typename Record> void setField(Record& record, const RecordField& field, const FieldValue& value)
{
    const std::size_t width = field.type == FieldType::uint64 ? 8 : 4;
    std::memcpy(reinterpret_cast<std::uint8_t*>(&record) + field.offset, &value.bits, width);
}

// Instruments that switch on, each in its own way, what the fields feed. Every one has an embedded
// looped stereo sample and a one-shot in its first group ("Play", always on, pair 0) and a
// release-trigger group on pair 1. A field of a group is set in the first group, a field of a zone
// in that group's first zone.
enum class ExtremeBase
{
    poly,   // from memory; LFO on pitch; low-pass; amp, free delay, chorus, reverb; clipped
    mono,   // glide; streamed; LFO on expression from the wheel; high shelf; cabinet, synced delay
    legato, // glide; streamed float buffers; LFO on the master pan; no filter, no effect
    dry,    // from memory; no LFO target, depth from velocity; no filter, no effect, no clipping
};
const char* nameOf(ExtremeBase base);
ZuqInstrument extremeTestInstrument(ExtremeBase base);

// Output channels the engine renders into: two pairs, so that the release group's pair exists.
constexpr int kExtremeChannels = 4;

struct PlayResult
{
    std::string nonFinite; // the first sample that is not finite, or empty
    float peak = 0.0f;     // the largest magnitude of every finite sample
};

// Plays the loaded instrument block by block straight through MInstrument::renderBlock: a chord,
// then the modulation wheel, key pressure and pitch bend, then another note, the volume
// controller and expression, then the notes let go (the release group starts) and their release;
// last, all sound off and the controllers back at rest. Every block is played, whatever it holds,
// and the engine thread serves the block's refills before the next block plays.
PlayResult playExtremes(MInstrument& engine);

} // namespace testsupport
