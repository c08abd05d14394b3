// Seed corpus of fuzz_instrument_load: an options byte, the cancelling report, an instrument.
#include "InstrumentFixtures.h"
#include "Seeds.h"

int main(int argc, char** argv)
{
    // No delegate, a locating delegate, and a locating delegate that cancels at report 2.
    const std::uint8_t options[][2] = {{0, 0}, {1, 0}, {3, 2}};
    std::vector<std::vector<std::uint8_t>> seeds;
    const auto instruments = fuzz::instrumentSeeds();
    for (std::size_t i = 0; i < instruments.size(); ++i)
    {
        const auto& option = options[i % std::size(options)];
        std::vector<std::uint8_t> seed(option, option + 2);
        seed.insert(seed.end(), instruments[i].begin(), instruments[i].end());
        seeds.push_back(seed);
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}
