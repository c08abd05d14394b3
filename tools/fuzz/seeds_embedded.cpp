// Seed corpus of fuzz_embedded: a position byte, then bytes holding an embedded sample there.
#include "Seeds.h"
#include "support/ZuqWriter.h"

int main(int argc, char** argv)
{
    std::vector<std::vector<std::uint8_t>> seeds;
    // Type 2 selects a 16-bit ramp and 4 a float ramp; two types, two channel counts and two
    // positions give eight seeds.
    for (const std::int32_t type : {2, 4})
        for (const std::int32_t channels : {1, 2})
            for (const std::uint8_t position : {0, 5})
            {
                // The position byte, then that many zero bytes: for 5, the sample begins at offset
                // 5 of the bytes after the first, where open is told to look.
                std::vector<std::uint8_t> seed(1 + position, 0);
                seed[0] = position;
                const auto sample =
                    testsupport::embeddedSampleBytes(type == 2 ? testsupport::rampSample16(channels, 20)
                                                               : testsupport::rampSampleFloat(channels, 20));
                seed.insert(seed.end(), sample.begin(), sample.end());
                seeds.push_back(seed);
            }
    return fuzz::writeSeeds(argc, argv, seeds);
}
