// Seed corpus of fuzz_instrument_info: the instrument seeds, and heads cut inside each item.
#include "InstrumentFixtures.h"
#include "Seeds.h"

int main(int argc, char** argv)
{
    using testsupport::ZuqItem;
    auto seeds = fuzz::instrumentSeeds();
    for (const ZuqItem item : {ZuqItem::version, ZuqItem::title, ZuqItem::vendor, ZuqItem::settings})
    {
        auto file = testsupport::buildZuq(fuzz::wavSeed(false, 1));
        if (file.cut(item, 0, 2))
            seeds.push_back(file.bytes);
    }
    return fuzz::writeSeeds(argc, argv, seeds);
}
