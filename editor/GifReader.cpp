#include "GifReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace layout
{
namespace
{
constexpr std::size_t kSignatureBytes = 6;
constexpr std::size_t kScreenBytes = 7; // width, height, flags, background, aspect
constexpr std::size_t kDescriptorBytes = 9;
constexpr unsigned char kHasPalette = 0x80;
constexpr unsigned char kInterlaced = 0x40;
constexpr unsigned char kControlExtension = 0xf9;
constexpr unsigned char kHasTransparency = 0x01;
constexpr int kTransparentIndexByte = 3;
constexpr int kMaxColours = 256;
constexpr int kMinCodeSize = 1;
constexpr int kMaxCodeSize = 8;
constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;

class ByteReader
{
public:
    ByteReader(const unsigned char* bytes, std::size_t length) : data(bytes), size(length) {}

    // The next byte, or -1 at the end.
    int next() noexcept { return at < size ? data[at++] : -1; }

    // Copies count bytes; those beyond the end read as 0. False when any was beyond it.
    bool read(unsigned char* out, std::size_t count) noexcept
    {
        const std::size_t available = std::min(count, size - at);
        std::memcpy(out, data + at, available);
        std::memset(out + available, 0, count - available);
        at += available;
        return available == count;
    }

    void skip(std::size_t count) noexcept { at += std::min(count, size - at); }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

int littleEndian16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

using Palette = std::array<juce::PixelARGB, kMaxColours>;

void readPalette(ByteReader& reader, unsigned char flags, Palette& palette)
{
    const int colours = 2 << (flags & 7);
    for (int i = 0; i < colours; ++i)
    {
        unsigned char rgb[3];
        reader.read(rgb, sizeof(rgb));
        palette[static_cast<size_t>(i)].setARGB(0xff, rgb[0], rgb[1], rgb[2]);
    }
}

// An extension: a graphic control block may name the transparent colour. False when the data
// ends inside it.
bool readExtension(ByteReader& reader, int& transparent)
{
    const int type = reader.next();
    if (type < 0)
        return false;
    for (bool first = true;; first = false)
    {
        const int length = reader.next();
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        unsigned char block[256];
        if (!reader.read(block, static_cast<std::size_t>(length)))
            return false;
        if (first && type == kControlExtension && (block[0] & kHasTransparency) != 0)
            transparent = block[kTransparentIndexByte];
    }
}

// The codes of the image data: sub-blocks of up to 255 bytes, read least significant bit first.
class CodeReader
{
public:
    explicit CodeReader(ByteReader& bytes) : reader(bytes) {}

    // The next code of `bits` bits, or -1 when the data ends.
    int next(int bits) noexcept
    {
        while (held < bits)
        {
            const int byte = nextByte();
            if (byte < 0)
                return -1;
            buffer |= static_cast<std::uint32_t>(byte) << held;
            held += 8;
        }
        const int code = static_cast<int>(buffer & ((1u << bits) - 1));
        buffer >>= bits;
        held -= bits;
        return code;
    }

private:
    int nextByte() noexcept
    {
        if (leftInBlock == 0)
        {
            const int length = ended ? -1 : reader.next();
            if (length <= 0)
            {
                ended = true;
                return -1;
            }
            leftInBlock = length;
        }
        const int byte = reader.next();
        if (byte < 0)
        {
            ended = true;
            return -1;
        }
        --leftInBlock;
        return byte;
    }

    ByteReader& reader;
    std::uint32_t buffer = 0;
    int held = 0;
    int leftInBlock = 0;
    bool ended = false;
};

// Where the next pixel goes: rows in order, or the four passes of an interlaced image.
class PixelCursor
{
public:
    PixelCursor(int imageWidth, int imageHeight, bool interlacedRows)
        : width(imageWidth), height(imageHeight), interlaced(interlacedRows)
    {
    }

    bool done() const noexcept { return finished; }
    int x() const noexcept { return column; }
    int y() const noexcept { return row; }

    void advance() noexcept
    {
        if (++column < width)
            return;
        column = 0;
        if (!interlaced)
        {
            finished = ++row >= height;
            return;
        }
        static constexpr int kPassStart[] = {0, 4, 2, 1};
        static constexpr int kPassStep[] = {8, 8, 4, 2};
        row += kPassStep[pass];
        while (row >= height)
        {
            if (++pass == 4)
            {
                finished = true;
                return;
            }
            row = kPassStart[pass];
        }
    }

private:
    int width;
    int height;
    bool interlaced;
    int column = 0;
    int row = 0;
    int pass = 0;
    bool finished = false;
};

// The LZW dictionary: each code beyond the roots is an earlier code and one more index.
struct Dictionary
{
    std::array<std::uint16_t, kMaxCodes> prefix{};
    std::array<std::uint8_t, kMaxCodes> suffix{};
    std::array<std::uint8_t, kMaxCodes> first{};
    std::array<std::uint8_t, kMaxCodes> text{};
};

// Decodes the LZW data into the image's pixels until the image is full, the end code comes or
// the data stops making sense.
void decodePixels(ByteReader& reader, int codeSize, const Palette& palette, juce::Image& image,
                  bool interlaced)
{
    const int clearCode = 1 << codeSize;
    const int endCode = clearCode + 1;
    auto dictionary = std::make_unique<Dictionary>();
    for (int i = 0; i < clearCode; ++i)
    {
        dictionary->suffix[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
        dictionary->first[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    }

    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    const bool hasAlpha = image.hasAlphaChannel();
    PixelCursor cursor(image.getWidth(), image.getHeight(), interlaced);
    auto put = [&](int index)
    {
        auto* p = pixels.getPixelPointer(cursor.x(), cursor.y());
        if (hasAlpha)
            reinterpret_cast<juce::PixelARGB*>(p)->set(palette[static_cast<size_t>(index)]);
        else
            reinterpret_cast<juce::PixelRGB*>(p)->set(palette[static_cast<size_t>(index)]);
        cursor.advance();
    };

    CodeReader codes(reader);
    int bits = codeSize + 1;
    int nextCode = endCode + 1;
    int previous = -1;
    while (!cursor.done())
    {
        const int code = codes.next(bits);
        if (code < 0 || code == endCode)
            return;
        if (code == clearCode)
        {
            bits = codeSize + 1;
            nextCode = endCode + 1;
            previous = -1;
            continue;
        }
        if (previous < 0)
        {
            if (code >= clearCode)
                return;
            put(code);
            previous = code;
            continue;
        }
        // A code one beyond the dictionary is the previous code's indices and their first again.
        if (code > nextCode || (code == nextCode && nextCode >= kMaxCodes))
            return;
        const auto firstIndex = dictionary->first[static_cast<size_t>(code < nextCode ? code : previous)];
        if (nextCode < kMaxCodes)
        {
            const auto added = static_cast<size_t>(nextCode);
            dictionary->prefix[added] = static_cast<std::uint16_t>(previous);
            dictionary->suffix[added] = firstIndex;
            dictionary->first[added] = dictionary->first[static_cast<size_t>(previous)];
            if (++nextCode == (1 << bits) && bits < kMaxCodeBits)
                ++bits;
        }
        // The code's indices, last first: every prefix is a smaller code, so the walk ends at
        // one of the roots, which are the indices themselves.
        int length = 0;
        int c = code;
        for (; c >= clearCode; c = dictionary->prefix[static_cast<size_t>(c)])
            dictionary->text[static_cast<size_t>(length++)] = dictionary->suffix[static_cast<size_t>(c)];
        dictionary->text[static_cast<size_t>(length++)] = static_cast<std::uint8_t>(c);
        while (length > 0 && !cursor.done())
            put(dictionary->text[static_cast<size_t>(--length)]);
        previous = code;
    }
}

// What comes before the first image's data: its size, flags, colours and transparent colour.
struct FirstImage
{
    int width = 0;
    int height = 0;
    unsigned char flags = 0;
    int transparent = -1;
    Palette palette{};
};

// Reads up to the first image's data: the screen, the palettes, any extensions and stray bytes,
// the image descriptor. False when the file holds no image.
bool readFirstImage(ByteReader& reader, FirstImage& image)
{
    unsigned char signature[kSignatureBytes];
    if (!reader.read(signature, sizeof(signature)) ||
        (std::memcmp(signature, "GIF87a", kSignatureBytes) != 0 &&
         std::memcmp(signature, "GIF89a", kSignatureBytes) != 0))
        return false;
    unsigned char screen[kScreenBytes];
    if (!reader.read(screen, sizeof(screen)) || littleEndian16(screen) <= 0 ||
        littleEndian16(screen + 2) <= 0)
        return false;
    if ((screen[4] & kHasPalette) != 0)
        readPalette(reader, screen[4], image.palette);
    for (;;)
    {
        const int introducer = reader.next();
        if (introducer < 0 || introducer == ';')
            return false;
        if (introducer == ',')
            break;
        if (introducer == '!' && !readExtension(reader, image.transparent))
            return false;
    }
    unsigned char descriptor[kDescriptorBytes];
    if (!reader.read(descriptor, sizeof(descriptor)))
        return false;
    image.width = littleEndian16(descriptor + 4);
    image.height = littleEndian16(descriptor + 6);
    image.flags = descriptor[8];
    if ((image.flags & kHasPalette) != 0)
        readPalette(reader, image.flags, image.palette);
    return image.width > 0 && image.height > 0;
}
} // namespace

bool readGifSize(const void* data, std::size_t size, int& width, int& height)
{
    ByteReader reader(static_cast<const unsigned char*>(data), size);
    FirstImage first;
    if (!readFirstImage(reader, first))
        return false;
    width = first.width;
    height = first.height;
    return true;
}

juce::Image decodeGif(const void* data, std::size_t size, std::int64_t maxPixels)
{
    ByteReader reader(static_cast<const unsigned char*>(data), size);
    FirstImage first;
    if (!readFirstImage(reader, first))
        return {};
    const int codeSize = reader.next();
    if (static_cast<std::int64_t>(first.width) * first.height > maxPixels || codeSize < kMinCodeSize ||
        codeSize > kMaxCodeSize)
        return {};

    if (first.transparent >= 0)
        first.palette[static_cast<size_t>(first.transparent)] = juce::PixelARGB(0, 0, 0, 0);
    juce::Image image(first.transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, first.width,
                      first.height, true);
    decodePixels(reader, codeSize, first.palette, image, (first.flags & kInterlaced) != 0);
    return image;
}

} // namespace layout
