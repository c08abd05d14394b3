#pragma once

// A header-only writer of GIF files for the image tests and the fuzz seeds: one image of
// palette indices, LZW-coded as an encoder does it (dictionary codes included), optionally
// interlaced and with a transparent colour.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace testsupport
{

struct GifSpec
{
    int width = 1;
    int height = 1;
    // 0xRRGGBB, 2 to 256 colours (padded to a power of two).
    std::vector<std::uint32_t> palette{0x000000, 0xffffff};
    // width x height indices, row by row as the picture shows them.
    std::vector<std::uint8_t> indices{0};
    bool interlaced = false;
    int transparent = -1;
    // The LZW code size byte; 0: the smallest that holds the palette (at least 2).
    int codeSize = 0;
};

namespace gifdetail
{
class BitWriter
{
public:
    void put(int code, int bits)
    {
        for (int i = 0; i < bits; ++i)
        {
            if (used == 0)
                bytes.push_back(0);
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | (((code >> i) & 1) << used));
            used = (used + 1) % 8;
        }
    }
    std::vector<std::uint8_t> bytes;

private:
    int used = 0;
};

// The rows in the order an interlaced file stores them.
inline std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced)
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; interlaced && pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back(y);
    return rows;
}

inline void put16(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
} // namespace gifdetail

inline std::vector<std::uint8_t> gifFile(const GifSpec& spec)
{
    constexpr int kMaxCodes = 4096;
    int paletteBits = 1;
    while ((1 << paletteBits) < static_cast<int>(spec.palette.size()))
        ++paletteBits;
    const int codeSize = spec.codeSize > 0 ? spec.codeSize : (paletteBits < 2 ? 2 : paletteBits);

    std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    gifdetail::put16(out, spec.width);
    gifdetail::put16(out, spec.height);
    out.push_back(static_cast<std::uint8_t>(0x80 | (paletteBits - 1)));
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < (1 << paletteBits); ++i)
    {
        const std::uint32_t rgb = i < static_cast<int>(spec.palette.size()) ? spec.palette[i] : 0;
        out.push_back(static_cast<std::uint8_t>(rgb >> 16));
        out.push_back(static_cast<std::uint8_t>(rgb >> 8));
        out.push_back(static_cast<std::uint8_t>(rgb));
    }
    if (spec.transparent >= 0)
        out.insert(out.end(), {'!', 0xf9, 4, 1, 0, 0, static_cast<std::uint8_t>(spec.transparent), 0});
    out.push_back(',');
    gifdetail::put16(out, 0);
    gifdetail::put16(out, 0);
    gifdetail::put16(out, spec.width);
    gifdetail::put16(out, spec.height);
    out.push_back(spec.interlaced ? 0x40 : 0);
    out.push_back(static_cast<std::uint8_t>(codeSize));

    std::vector<std::uint8_t> stream;
    for (const int y : gifdetail::rowOrder(spec.height, spec.interlaced))
        for (int x = 0; x < spec.width; ++x)
            stream.push_back(spec.indices[static_cast<size_t>(y * spec.width + x)]);

    // The encoder's dictionary runs one code ahead of the decoder's; codes are as wide as the
    // decoder expects them.
    const int clear = 1 << codeSize;
    gifdetail::BitWriter bits;
    std::map<std::pair<int, int>, int> dictionary;
    int next = clear + 2;
    int decoderNext = clear + 2;
    int width = codeSize + 1;
    bool firstAfterClear = true;
    auto emit = [&](int code)
    {
        bits.put(code, width);
        if (!firstAfterClear && decoderNext < kMaxCodes && ++decoderNext == (1 << width) && width < 12)
            ++width;
        firstAfterClear = false;
    };
    auto reset = [&]
    {
        bits.put(clear, width);
        dictionary.clear();
        next = decoderNext = clear + 2;
        width = codeSize + 1;
        firstAfterClear = true;
    };
    reset();
    int prefix = stream.empty() ? -1 : stream[0];
    for (size_t i = 1; i < stream.size(); ++i)
    {
        const auto found = dictionary.find({prefix, stream[i]});
        if (found != dictionary.end())
        {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < kMaxCodes - 1)
            dictionary[{prefix, stream[i]}] = next++;
        else
            reset();
        prefix = stream[i];
    }
    if (prefix >= 0)
        emit(prefix);
    bits.put(clear + 1, width);

    for (size_t at = 0; at < bits.bytes.size(); at += 255)
    {
        const size_t length = std::min<size_t>(255, bits.bytes.size() - at);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), bits.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bits.bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}

} // namespace testsupport
