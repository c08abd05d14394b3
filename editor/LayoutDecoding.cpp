/*
 * Turns a layout's text into values and its embedded images into juce images, under one
 * ImageBudget shared across a whole load. decodeBase64Text charges the stated byte count before
 * decoding. decodeImageFile reads the pixel size from the file header, charges it, and then sends
 * GIFs to decodeGif and everything else through decodesCleanly before the framework's loader. The
 * budget therefore only shrinks, and it must be the same object for every image of one load for
 * its limits to hold.
 */
#include "LayoutDecoding.h"

#include "GifReader.h"
#include "ImageFileCheck.h"

#include <cstring>
#include <limits>

namespace layout
{
namespace
{
// Base-64 characters of the framework's form: codes from '+' to 'z' each carry 6 bits (those
// in that range that are no digit of it count as 0); all others are skipped.
constexpr juce::juce_wchar kFirstDigit = '+';
constexpr juce::juce_wchar kLastDigit = 'z';
constexpr std::int64_t kBitsPerDigit = 6;

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
constexpr size_t kPngWidthOffset = 16; // signature, IHDR length and tag
constexpr size_t kPngHeaderBytes = 24;
constexpr unsigned char kJpegMarker = 0xff;
constexpr unsigned char kJpegStart = 0xd8;

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isGif(const unsigned char* p, size_t size)
{
    return size >= 4 && std::memcmp(p, "GIF8", 4) == 0;
}

int bigEndian16(const unsigned char* p)
{
    return (p[0] << 8) | p[1];
}

// Start-of-frame markers carry the frame's size; C4, C8 and CC are other segments.
bool isStartOfFrame(unsigned char marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Walks the segments from just after the start-of-image marker. Each step needs the marker and its
// two length bytes inside the data.
bool readJpegSize(const unsigned char* p, size_t size, int& width, int& height)
{
    size_t at = 2;
    while (at + 4 <= size)
    {
        if (p[at] != kJpegMarker)
            return false;
        const unsigned char marker = p[at + 1];
        if (marker == kJpegMarker)
        {
            ++at; // fill byte
            continue;
        }
        const size_t length = static_cast<size_t>(bigEndian16(p + at + 2));
        if (isStartOfFrame(marker))
        {
            // A frame segment holds its length (2 bytes), precision (1), height (2) and width (2).
            // So for a marker at 100, the height is at 105 to 106 and the width at 107 to 108.
            if (at + 9 > size)
                return false;
            height = bigEndian16(p + at + 5);
            width = bigEndian16(p + at + 7);
            return true;
        }
        // The length counts its own two bytes, so a value below 2 cannot be well formed.
        if (length < 2)
            return false;
        // For example, at 2 with length 16, the next marker is looked for at 20.
        at += 2 + length;
    }
    return false;
}
} // namespace

int intValue(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    // One beyond the largest magnitude, so that the negative end is reached too.
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; p.isDigit(); ++p)
        magnitude = std::min(kLimit, magnitude * 10 + static_cast<int>(*p - '0'));
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only the positive end needs a clamp, because -2147483648 is exactly int's minimum.
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

bool startsWithNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;
    return p.isDigit();
}

bool readColour(const juce::String& text, juce::uint32& argb)
{
    auto digits = text.removeCharacters(" \t\r\n");
    if (digits.startsWithChar('#'))
        digits = digits.substring(1);
    else if (digits.startsWithIgnoreCase("0x"))
        digits = digits.substring(2);
    if (digits.isEmpty() || !digits.containsOnly("0123456789abcdefABCDEF"))
        return false;
    argb = static_cast<juce::uint32>(digits.getHexValue32());
    return true;
}

int intAttribute(const juce::XmlElement& element, const juce::String& name, int fallback)
{
    if (!element.hasAttribute(name))
        return fallback;
    return intValue(element.getStringAttribute(name));
}

juce::String latin1Text(const std::string& bytes)
{
    const size_t end = std::min(bytes.size(), std::strlen(bytes.c_str()));
    // Bytes below 0x80 are the same in UTF-8; the others become their two-byte sequence.
    std::string utf8;
    utf8.reserve(end + end / 8);
    for (size_t i = 0; i < end; ++i)
    {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80)
            utf8.push_back(static_cast<char>(byte));
        else
        {
            // Each byte from 0x80 becomes two bytes: 0xE9 becomes 0xC3 0xA9.
            utf8.push_back(static_cast<char>(0xc0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

bool decodeBase64Text(const juce::String& text, juce::MemoryBlock& bytes, ImageBudget& budget)
{
    const int dot = text.indexOfChar('.');
    if (dot < 0)
        return false;
    const std::int64_t stated = text.substring(0, dot).getLargeIntValue();
    std::int64_t digits = 0;
    // Counts only the characters the decoder takes bits from, so the capacity test below uses the
    // same characters.
    for (auto p = text.getCharPointer() + (dot + 1); !p.isEmpty(); ++p)
        if (*p >= kFirstDigit && *p <= kLastDigit)
            ++digits;
    // Eight counted characters carry 48 bits, which is 6 bytes, so a stated size of 7 is refused.
    // The size is charged before any decoding, so a refused text takes nothing from the budget.
    if (stated < 0 || stated > digits * kBitsPerDigit / 8 || stated > budget.bytesLeft)
        return false;
    budget.bytesLeft -= stated;
    return bytes.fromBase64Encoding(text);
}

bool readImageSize(const void* data, size_t size, int& width, int& height)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (size >= kPngHeaderBytes && std::memcmp(p, kPngSignature, sizeof(kPngSignature)) == 0)
    {
        const std::uint32_t w = bigEndian32(p + kPngWidthOffset);
        const std::uint32_t h = bigEndian32(p + kPngWidthOffset + 4);
        // Sizes above int's range are refused so that the casts below cannot wrap.
        if (w > 0x7fffffff || h > 0x7fffffff)
            return false;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return true;
    }
    if (isGif(p, size))
        return readGifSize(data, size, width, height);
    if (size >= 4 && p[0] == kJpegMarker && p[1] == kJpegStart)
        return readJpegSize(p, size, width, height);
    return false;
}

juce::Image decodeImageFile(const void* data, size_t size, ImageBudget& budget)
{
    int width = 0;
    int height = 0;
    if (!readImageSize(data, size, width, height))
        return {};
    // Both factors are at most 2^31 − 1, so the int64 product cannot overflow.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (pixels > budget.pixelsLeft)
        return {};
    // Charged before decoding, so an image that then fails still uses up its share.
    budget.pixelsLeft -= pixels;
    if (isGif(static_cast<const unsigned char*>(data), size))
        return decodeGif(data, size, pixels);
    if (!decodesCleanly(data, size))
        return {};
    return juce::ImageFileFormat::loadFrom(data, size);
}

} // namespace layout
