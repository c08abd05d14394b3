#include "Vst3StateTrailer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

namespace vst3trailer
{
namespace
{
constexpr char kIdentifier[] = "JUCEPrivateData";
constexpr std::size_t kIdentifierBytes = sizeof(kIdentifier) - 1;
constexpr std::size_t kMarkerBytes = sizeof(std::int64_t); // the zero before the private data
constexpr std::size_t kSizeBytes = sizeof(std::uint64_t);
constexpr std::size_t kFrameBytes = kMarkerBytes + kSizeBytes + kIdentifierBytes;

constexpr char kBypassName[] = "Bypass";

// Value markers of the framework's binary tree format.
enum Marker : unsigned char
{
    kInt = 1,
    kTrue = 2,
    kFalse = 3,
    kDouble = 4,
    kInt64 = 6,
};
// A count is written as one byte holding its sign (top bit) and its length, then that many
// little-endian bytes.
constexpr unsigned kCountSignBit = 0x80;
constexpr unsigned kCountLengthBits = 0x7f;
constexpr unsigned kMaxCountLength = 4;

// Reads forward through a block; once a read fails, every later read fails too.
class Cursor
{
public:
    Cursor(const unsigned char* data, std::size_t size) noexcept : next(data), end(data + size) {}

    bool failed() const noexcept { return bad; }
    std::size_t left() const noexcept { return bad ? 0 : static_cast<std::size_t>(end - next); }

    // The next `length` bytes, or null when fewer are left.
    const unsigned char* take(std::size_t length) noexcept
    {
        if (length > left())
        {
            bad = true;
            return nullptr;
        }
        const unsigned char* taken = next;
        next += length;
        return taken;
    }

    unsigned char byte() noexcept
    {
        const unsigned char* b = take(1);
        return b != nullptr ? *b : 0;
    }

    // A count as the framework writes it; fails on a length over four bytes.
    std::int64_t count() noexcept
    {
        const unsigned head = byte();
        const unsigned length = head & kCountLengthBits;
        if (length > kMaxCountLength)
        {
            bad = true;
            return 0;
        }
        const unsigned char* bytes = take(length);
        if (bytes == nullptr)
            return 0;
        char padded[kMaxCountLength] = {};
        std::memcpy(padded, bytes, length);
        const auto magnitude =
            static_cast<std::int64_t>(static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(padded)));
        return (head & kCountSignBit) != 0 ? -magnitude : magnitude;
    }

    // A count that the bytes left can hold, at least one byte per item; fails otherwise.
    std::size_t boundedCount() noexcept
    {
        const std::int64_t n = count();
        if (n < 0 || static_cast<std::uint64_t>(n) > left())
        {
            bad = true;
            return 0;
        }
        return static_cast<std::size_t>(n);
    }

    // A string up to its NUL (the NUL is read, not returned); fails when none is left.
    bool string(const unsigned char*& text, std::size_t& length) noexcept
    {
        const void* nul = bad ? nullptr : std::memchr(next, 0, left());
        if (nul == nullptr)
        {
            bad = true;
            return false;
        }
        text = next;
        length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - next);
        next += length + 1;
        return true;
    }

private:
    const unsigned char* next;
    const unsigned char* end;
    bool bad = false;
};

// One property value: whether the framework would read it as true. Values of other kinds are
// passed over by the length they declare, so nothing is read twice and nothing recurses.
bool readValue(Cursor& in) noexcept
{
    const std::int64_t declared = in.count();
    if (declared <= 0)
        return false; // no value
    switch (in.byte())
    {
    case kTrue:
        return true;
    case kFalse:
        return false;
    case kInt:
    {
        const unsigned char* bytes = in.take(sizeof(std::int32_t));
        return bytes != nullptr && juce::ByteOrder::littleEndianInt(bytes) != 0;
    }
    case kInt64:
    {
        const unsigned char* bytes = in.take(sizeof(std::int64_t));
        return bytes != nullptr && juce::ByteOrder::littleEndianInt64(bytes) != 0;
    }
    case kDouble:
    {
        const unsigned char* bytes = in.take(sizeof(double));
        if (bytes == nullptr)
            return false;
        const std::uint64_t bits = juce::ByteOrder::littleEndianInt64(bytes);
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value != 0.0;
    }
    default: // text, binary, arrays and kinds unknown here: their declared length after the marker
        in.take(static_cast<std::size_t>(declared - 1));
        return false;
    }
}
} // namespace

Parts split(const void* data, std::size_t size) noexcept
{
    Parts parts;
    parts.processorBytes = size;
    if (data == nullptr || size < kFrameBytes)
        return parts;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes + size - kIdentifierBytes, kIdentifier, kIdentifierBytes) != 0)
        return parts;
    const std::uint64_t stated =
        juce::ByteOrder::littleEndianInt64(bytes + size - kIdentifierBytes - kSizeBytes);
    if (stated > size - kFrameBytes)
        return parts;
    const auto privateBytes = static_cast<std::size_t>(stated);
    parts.privateOffset = size - kIdentifierBytes - kSizeBytes - privateBytes;
    parts.privateBytes = privateBytes;
    parts.processorBytes = parts.privateOffset - kMarkerBytes;
    return parts;
}

bool readBypass(const void* data, std::size_t size) noexcept
{
    if (data == nullptr)
        return false;
    Cursor in(static_cast<const unsigned char*>(data), size);
    const unsigned char* text = nullptr;
    std::size_t length = 0;
    if (!in.string(text, length) || length == 0)
        return false; // no tree
    bool bypass = false;
    const std::size_t properties = in.boundedCount();
    for (std::size_t i = 0; i < properties && !in.failed(); ++i)
    {
        if (!in.string(text, length) || length == 0)
            continue; // the framework reads no value after an empty name
        const bool truth = readValue(in);
        if (length == sizeof(kBypassName) - 1 && std::memcmp(text, kBypassName, length) == 0)
            bypass = truth;
    }
    return !in.failed() && bypass;
}

} // namespace vst3trailer
