#pragma once

#include <cstdint>

// One queued MIDI event: status with the channel in its low nibble, two data bytes and
// the sample index within the block at which it is due.
struct MMidiEvent
{
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
    std::int32_t sampleOffset;
};

// Offset that MInstrument::queueMidiEvent reads as "now".
constexpr std::int32_t kMidiOffsetNow = -1;
