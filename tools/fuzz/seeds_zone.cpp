// Seed corpus of fuzz_zone: flags, buffer frames, play mode, start, end, loop start, loop end,
// fill position and fetched frame, then a WAV file.
#include "Seeds.h"

#include <cstring>

namespace
{
void put64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    std::uint8_t bytes[8];
    std::memcpy(bytes, &value, sizeof(bytes));
    out.insert(out.end(), bytes, bytes + sizeof(bytes));
}
} // namespace

int main(int argc, char** argv)
{
    struct Points
    {
        std::uint8_t flags, bufferFrames, playMode;
        std::uint64_t start, end, loopStart, loopEnd, position;
    };
    const Points points[] = {
        {1, 16, 2, 0, 39, 8, 20, 18}, // loop inside the sample
        {2, 7, 2, 5, 30, 10, 11, 40}, // clamped, one-frame loop
        {0, 32, 2, 0, 39, 30, 10, 0}, // inverted loop
        {3, 5, 0, 0, 39, 0, 0, 35},   // no loop, read to the end
    };
    const auto wavs = fuzz::wavSeeds();
    std::vector<std::vector<std::uint8_t>> seeds;
    for (std::size_t i = 0; i < wavs.size(); ++i)
    {
        const auto& p = points[i % (sizeof(points) / sizeof(points[0]))];
        std::vector<std::uint8_t> seed{p.flags, p.bufferFrames, p.playMode};
        for (const std::uint64_t v : {p.start, p.end, p.loopStart, p.loopEnd, p.position, std::uint64_t{3}})
            put64(seed, v);
        seed.insert(seed.end(), wavs[i].begin(), wavs[i].end());
        seeds.push_back(seed);
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}
