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

// The MIDI status bytes the engine acts on (channel bits clear), and the masks that split a
// status byte into kind and channel and hold a data byte to seven bits.
namespace midi
{
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kKeyPressure = 0xA0;
constexpr int kController = 0xB0;
constexpr int kProgramChange = 0xC0;
constexpr int kPitchBend = 0xE0;
constexpr int kKindMask = 0xF0;
constexpr int kChannelMask = 0x0F;
constexpr int kDataMask = 0x7F;
} // namespace midi
