/*
 * Checks how an MGroup finds its zones for a note and velocity. The fixture enters zones that have
 * only key and velocity ranges, then queries the group in one of two ways: by calling nextZone
 * until it returns null (stack), or by calling pickZone under round-robin, random-robin or
 * total-random choice. The tests cover these points: iteration restarts, round robin keeps one
 * last pick across cells, random robin avoids repeats, and notes or velocities above 127 or
 * outside the group's window find nothing. They also check that the cells match a plain search
 * both before and after rebuildZoneMap, and that deleting all zones empties the map.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/MZone.h"
#include "platform/EngineRandom.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace
{
// Both bounds are inclusive, as the plain search in CellsHoldExactlyTheZonesWhoseRangesCoverThem
// compares with <= at each end.
struct Range
{
    int low;
    int high;
};

constexpr Range kAll{0, 127};

class ZoneMap : public ::testing::Test
{
protected:
    // A zone without a readable sample: its record is all zero apart from the ranges.
    MZone* addZone(Range keys, Range velocities = kAll)
    {
        auto* zone = new MZone(&engine, "/nonexistent/zuq-zone-map.wav", nullptr, 0);
        // The ranges are written after construction, so the group must read them when the zone is
        // entered; CellsHoldExactlyTheZonesWhoseRangesCoverThem checks this incremental entry
        // against a full rebuild.
        zone->settings.keyLow = keys.low;
        zone->settings.keyHigh = keys.high;
        zone->settings.velocityLow = velocities.low;
        zone->settings.velocityHigh = velocities.high;
        // EXPECT rather than ASSERT, so a refused zone is reported but its pointer is still
        // returned to the caller.
        EXPECT_TRUE(group.addZone(zone));
        return zone;
    }
    std::vector<MZone*> stackOf(int note, int velocity)
    {
        std::vector<MZone*> found;
        // The loop ends at the first null. The first test shows that the next call after that null
        // starts the cell over, so stackOf can be repeated for the same cell.
        while (MZone* zone =
                   group.nextZone(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)))
            found.push_back(zone);
        return found;
    }
    std::vector<MZone*> picks(int note, int count)
    {
        std::vector<MZone*> result;
        for (int n = 0; n < count; ++n)
            result.push_back(group.pickZone(static_cast<std::uint8_t>(note), 100));
        return result;
    }

    MInstrument engine;
    // Members are destroyed in reverse order, so group goes before engine, whose address every
    // zone was built with.
    MGroup group;
};
} // namespace

TEST_F(ZoneMap, StackStartsEveryZoneOfTheCellInOrder)
{
    // Zone a covers every key, so it sits in both cells, ahead of b and c because it was entered
    // first; velocity 0 lies inside kAll.
    MZone* a = addZone(kAll);
    MZone* b = addZone({60, 60});
    MZone* c = addZone({61, 61});
    EXPECT_EQ(stackOf(60, 100), (std::vector<MZone*>{a, b}));
    EXPECT_EQ(stackOf(60, 100), (std::vector<MZone*>{a, b})); // the iteration starts over
    EXPECT_EQ(stackOf(61, 0), (std::vector<MZone*>{a, c}));
}

TEST_F(ZoneMap, RoundRobinSharesItsLastPickAcrossCells)
{
    group.settings.zoneChoice = toInt(MZoneChoice::roundRobin);
    MZone* x[] = {addZone({60, 60}), addZone({60, 60}), addZone({60, 60})};
    MZone* y[] = {addZone({62, 62}), addZone({62, 62})};
    struct Pick
    {
        int note;
        MZone* zone;
    };
    // The expected picks follow one index i shared by all cells, starting at 0, where each pick
    // takes (i + 1) mod the cell's size. At note 60: 1, 2, 0, 1. Then at 62: (1 + 1) mod 2 = 0.
    // Back at 60: 1. At 62 again: 0.
    const Pick sequence[] = {{60, x[1]}, {60, x[2]}, {60, x[0]}, {60, x[1]},
                             {62, y[0]}, {60, x[1]}, {62, y[0]}};
    for (const auto& pick : sequence)
        EXPECT_EQ(group.pickZone(static_cast<std::uint8_t>(pick.note), 100), pick.zone);
}

TEST_F(ZoneMap, RandomRobinNeverRepeatsTheLastPick)
{
    // A fixed seed makes the 3000 picks the same on every run.
    platform::seedEngineRandom(12345);
    group.settings.zoneChoice = toInt(MZoneChoice::randomRobin);
    for (int n = 0; n < 3; ++n)
        addZone({60, 60});
    // A cell with one zone must still return that zone every time, even though it repeats the last
    // pick.
    MZone* single = addZone({70, 70});

    const auto sequence = picks(60, 3000);
    for (size_t n = 1; n < sequence.size(); ++n)
        ASSERT_NE(sequence[n], sequence[n - 1]) << "pick " << n;
    // All three zones of the cell are reached.
    EXPECT_EQ(std::set<MZone*>(sequence.begin(), sequence.end()).size(), 3u);
    EXPECT_EQ(picks(70, 5), std::vector<MZone*>(5, single));
}

TEST_F(ZoneMap, TotalRandomMayRepeat)
{
    platform::seedEngineRandom(12345);
    group.settings.zoneChoice = toInt(MZoneChoice::totalRandom);
    addZone({60, 60});
    addZone({60, 60});
    // With two zones and a fixed seed, 200 picks are expected to repeat at least once and to use
    // both zones.
    const auto sequence = picks(60, 200);
    int repeats = 0;
    for (size_t n = 1; n < sequence.size(); ++n)
        repeats += sequence[n] == sequence[n - 1] ? 1 : 0;
    EXPECT_GT(repeats, 0);
    EXPECT_EQ(std::set<MZone*>(sequence.begin(), sequence.end()).size(), 2u);
}

TEST_F(ZoneMap, NothingOutsideTheMapOrTheGroupWindowIsFound)
{
    // A single zone covering everything leaves only the map bounds and the group window to decide.
    addZone(kAll);
    struct Case
    {
        Range groupKeys, groupVelocities;
        int note, velocity;
        bool found;
    };
    // Notes or velocities of 128 and 255 find nothing, even when the group window reaches 300.
    // Group bounds are inclusive (key 72 and velocity 10 are found), and a reversed window such as
    // 72..60 covers nothing.
    const Case cases[] = {
        {kAll, kAll, 127, 127, true},     {kAll, kAll, 128, 100, false},
        {kAll, kAll, 255, 100, false},    {kAll, kAll, 60, 128, false},
        {kAll, kAll, 60, 255, false},     {{0, 300}, {0, 300}, 200, 200, false},
        {{60, 72}, kAll, 59, 100, false}, {{60, 72}, kAll, 72, 100, true},
        {kAll, {10, 20}, 60, 21, false},  {kAll, {10, 20}, 60, 10, true},
        {{72, 60}, kAll, 65, 100, false},
    };
    for (const auto& c : cases)
    {
        group.settings.keyLow = c.groupKeys.low;
        group.settings.keyHigh = c.groupKeys.high;
        group.settings.velocityLow = c.groupVelocities.low;
        group.settings.velocityHigh = c.groupVelocities.high;
        for (const int choice : {toInt(MZoneChoice::stack), toInt(MZoneChoice::roundRobin)})
        {
            group.settings.zoneChoice = choice;
            const auto note = static_cast<std::uint8_t>(c.note);
            const auto velocity = static_cast<std::uint8_t>(c.velocity);
            // Choice 0 is taken as stack and queried through nextZone; round robin is queried
            // through pickZone.
            const bool found = choice == 0 ? !stackOf(c.note, c.velocity).empty()
                                           : group.pickZone(note, velocity) != nullptr;
            EXPECT_EQ(found, c.found)
                << "note " << c.note << " velocity " << c.velocity << " choice " << choice;
        }
    }
}

// Cells match a plain search over the zones, also for ranges a file may hold beyond 0..127,
// whether the zones were entered one by one or the map was rebuilt whole.
TEST_F(ZoneMap, CellsHoldExactlyTheZonesWhoseRangesCoverThem)
{
    // Seed 7 makes the zones reproducible. The bounds -40..170 reach past 0..127 on both sides, so
    // clipping into the map is exercised.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> bound(-40, 170);
    for (int n = 0; n < 60; ++n)
    {
        const int keyA = bound(random), keyB = bound(random), velocityA = bound(random),
                  velocityB = bound(random);
        // Mostly proper ranges, some reversed ones (which cover nothing).
        const bool reversed = n % 7 == 0;
        // Only the keys are reversed, for n = 0, 7, ..., 56, which gives 9 zones.
        addZone({reversed ? std::max(keyA, keyB) : std::min(keyA, keyB),
                 reversed ? std::min(keyA, keyB) : std::max(keyA, keyB)},
                {std::min(velocityA, velocityB), std::max(velocityA, velocityB)});
    }
    // The full int range on both axes must clip to every cell, not vanish.
    addZone({-2147483647 - 1, 2147483647}, {-2147483647 - 1, 2147483647});
    // Lies wholly above 127, so it belongs to no cell.
    addZone({128, 2147483647});

    const auto expectPlainSearch = [this](const char* when)
    {
        // Every uint8 note and velocity is checked. The expected list keeps the order of
        // group.zones and drops anything above 127.
        for (int note = 0; note < 256; ++note)
            for (int velocity = 0; velocity < 256; ++velocity)
            {
                std::vector<MZone*> expected;
                for (MZone* zone : group.zones)
                {
                    const auto& s = zone->settings;
                    if (note <= 127 && velocity <= 127 && s.keyLow <= note && note <= s.keyHigh &&
                        s.velocityLow <= velocity && velocity <= s.velocityHigh)
                        expected.push_back(zone);
                }
                ASSERT_EQ(stackOf(note, velocity), expected)
                    << when << ": note " << note << " velocity " << velocity;
            }
    };
    expectPlainSearch("entered one by one");
    // Rebuilding from group.zones must give the same cells as incremental entry.
    group.rebuildZoneMap();
    expectPlainSearch("rebuilt");
}

TEST_F(ZoneMap, AddingNothingFailsAndDeletingEmptiesTheMap)
{
    // A null zone is refused.
    EXPECT_FALSE(group.addZone(nullptr));
    MZone* zone = addZone(kAll);
    // Adding a zone sets its group back-pointer.
    EXPECT_EQ(zone->getGroup(), &group);
    group.deleteAllZones();
    EXPECT_TRUE(group.zones.empty());
    EXPECT_TRUE(stackOf(60, 100).empty());
    group.settings.zoneChoice = toInt(MZoneChoice::roundRobin);
    // Round robin on an empty cell returns null.
    EXPECT_EQ(group.pickZone(60, 100), nullptr);
}
