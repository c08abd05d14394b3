/*
 * Tests the host state block that CKJXState builds and reads back. write lays out a NUL-terminated
 * UTF-8 path followed by a settings part, split separates a host's block into path and part, join
 * puts them back together, and apply copies a part into an MInstrument. The part holds the
 * instrument record, the group count and current-group index as 4-byte integers, then one record
 * per group. The apply tests build parts by hand and compare engine memory with memcmp, so they
 * depend on the exact record layout. The extreme-value suite restores altered parts with the
 * engine suspended, then plays to check that every sample stays finite.
 */
#include "plugin/CKJXState.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordSanitiser.h"
#include "support/ExtremeFields.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

// The instrument record's size; the counts follow it directly in the settings part.
constexpr std::size_t kSettingsBytes = sizeof(MInstrumentSettings);
constexpr std::size_t kGroupBytes = sizeof(MGroupSettings);

// An engine with groups as a load leaves it: the first one active and current.
class StateEngine
{
public:
    // The engine starts with a default instrument's group, so it is cleared first to get exactly
    // groupCount groups.
    explicit StateEngine(int groupCount)
    {
        engine.deleteAllGroups(); // the default instrument's group
        for (int i = 0; i < groupCount; ++i)
            engine.addGroup("Group " + std::to_string(i));
        if (groupCount > 0)
            engine.activateGroup(engine.groups.front());
        // This runs even with zero groups; tests that need no current group set -1 afterwards.
        engine.setCurrentGroup(0);
    }

    MInstrument engine;
};

// Copies the block into a vector so that whole blocks can be compared with EXPECT_EQ and indexed
// by byte.
std::vector<std::uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    return {data, data + block.getSize()};
}

// A settings part: the instrument record, G, the current index and G group records, each
// byte of the records set from a pattern so that every copied byte shows.
juce::MemoryBlock settingsPart(const MInstrumentSettings& settings, std::int32_t groupCount,
                               std::int32_t current, const std::vector<MGroupSettings>& groups)
{
    juce::MemoryBlock part;
    part.append(&settings, sizeof(settings));
    // groupCount is written apart from the records vector, so a count that disagrees with the
    // number of records can be tested; both integers go in host byte order.
    part.append(&groupCount, 4);
    part.append(&current, 4);
    for (const auto& group : groups)
        part.append(&group, sizeof(group));
    return part;
}

MInstrumentSettings patternSettings()
{
    MInstrumentSettings s;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&s);
    // The repeating 0x40..0x46 pattern makes each byte differ from its neighbours, so a copy from
    // the wrong offset shows up in the byte-by-byte comparison.
    for (std::size_t i = 0; i < sizeof(s); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x40 + i % 7);
    // Values that survive the sanitiser unchanged where it looks; the pattern's other numbers
    // outside their ranges arrive clamped, as the sanitiser leaves them.
    s.streamBufferFrames = s.activeStreamBufferFrames = 4096;
    s.polyphony = s.activePolyphony = 8;
    s.masterVolume = -6.0f;
    s.glideTime = 250.0f;
    // Sanitising here makes the saved record equal to what apply will store, so the later
    // comparison can expect exact bytes.
    sanitiseRecord(s);
    return s;
}

MGroupSettings patternGroup(std::uint8_t seed, bool active)
{
    // Starts from the defaults so that the fields not set below are already valid. The seed marks
    // the reserved bytes and the volume, which tells the three saved groups apart.
    MGroupSettings g = defaultGroupSettings();
    for (auto& b : g.reserved)
        b = seed;
    g.volume = -static_cast<float>(seed);
    g.keyLow = 10;
    g.keyHigh = 90;
    g.active = active ? 1 : 0;
    return g;
}

bool inAppliedRange(std::size_t offset)
{
    // The byte offsets within the instrument record that apply is expected to copy; every byte
    // outside these ranges must keep the engine's old value.
    return (offset >= 32 && offset < 76) || (offset >= 80 && offset < 88) || (offset >= 92 && offset < 100) ||
           (offset >= 108 && offset < 192);
}

// ---- Writing -------------------------------------------------------------------------------

TEST(CKJXStateWrite, LaysOutPathSettingsCountsAndGroupRecords)
{
    StateEngine fixture(3);
    auto& engine = fixture.engine;
    engine.settings.masterVolume = -3.0f;
    engine.settings.reserved[5] = 0x5A;
    for (int i = 0; i < 3; ++i)
        engine.groups[static_cast<std::size_t>(i)]->settings.reserved[0] = static_cast<std::uint8_t>(i + 1);
    engine.setCurrentGroup(2);

    const auto bytes = bytesOf(CKJXState::write("/tmp/Piano.zuq", engine));
    const std::string path = "/tmp/Piano.zuq";
    // The group records start at byte 600 of the settings part, after the instrument record and
    // the two 4-byte counts.
    ASSERT_EQ(bytes.size(), path.size() + 1 + 600 + 3 * kGroupBytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(path.size())), path);
    EXPECT_EQ(bytes[path.size()], 0);
    const std::uint8_t* part = bytes.data() + path.size() + 1;
    EXPECT_EQ(std::memcmp(part, &engine.settings, kSettingsBytes), 0);
    // Group count 3 and current index 2, each as a little-endian 32-bit integer; the comparison
    // assumes a little-endian host.
    const std::uint8_t counts[] = {3, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(part + kSettingsBytes, counts, sizeof(counts)), 0);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(part + 600 + i * kGroupBytes, &engine.groups[i]->settings, kGroupBytes), 0)
            << i;
}

TEST(CKJXStateWrite, EdgePathsAndNoCurrentGroup)
{
    StateEngine fixture(0);
    auto& engine = fixture.engine;
    engine.setCurrentGroup(-1);

    // An empty path is written as a single NUL, and zero groups leave the part at 600 bytes.
    const auto empty = bytesOf(CKJXState::write({}, engine));
    ASSERT_EQ(empty.size(), 1 + 600u);
    EXPECT_EQ(empty[0], 0);
    // With no current group, the index -1 is written as four 0xFF bytes.
    const std::uint8_t counts[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(empty.data() + 1 + kSettingsBytes, counts, sizeof(counts)), 0);

    // 3000 two-byte characters: cut at a character boundary within 4095 bytes.
    juce::String longPath = "/";
    for (int i = 0; i < 3000; ++i)
        longPath += juce::String::charToString(static_cast<juce::juce_wchar>(0xE9));
    const auto cut = bytesOf(CKJXState::write(longPath, engine));
    const std::size_t pathBytes = cut.size() - 600;
    // The path limit is 4095 bytes: "/" (1) plus 2047 characters of 2 bytes gives 4095, and one
    // more character would make 4097, so the cut comes there and the NUL is byte 4096.
    EXPECT_EQ(pathBytes, 4096u); // "/" and 2047 whole characters of 2 bytes, then the NUL
    EXPECT_EQ(cut[pathBytes - 1], 0);
    // The check covers the bytes before the NUL, proving that the cut did not split a two-byte
    // character.
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(reinterpret_cast<const char*>(cut.data()),
                                                      static_cast<int>(pathBytes - 1)));
}

// ---- Splitting what a host hands back ------------------------------------------------------

TEST(CKJXStateSplit, TakesAnyBlockWithoutReadingPastIt)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> block;
        bool restores;
        const char* path;
        std::size_t partBytes;
    };
    // 0xC3 begins a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the path
    // cannot be decoded.
    const std::vector<std::uint8_t> invalidUtf8 = {'/', 0xC3, 0x28, 0};
    const Case cases[] = {
        {"empty block", {}, false, "", 0},
        {"no NUL", {'/', 'a', '.', 'z', 'u', 'q'}, false, "", 0},
        {"NUL first: no instrument was loaded", {0, 1, 2, 3}, false, "", 0},
        {"path that is not UTF-8", invalidUtf8, false, "", 0},
        {"relative path", {'a', '.', 'z', 'u', 'q', 0, 1}, false, "", 0},
        {"path alone", {'/', 'a', 0}, true, "/a", 0},
        {"path and a short settings part", {'/', 'a', 0, 7, 7, 7}, true, "/a", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::String path = "untouched";
        juce::MemoryBlock part;
        EXPECT_EQ(CKJXState::split(c.block.data(), static_cast<int>(c.block.size()), path, part), c.restores);
        // On failure split must leave the path as it was, which is why it starts as "untouched".
        EXPECT_EQ(path, c.restores ? juce::String(c.path) : juce::String("untouched"));
        EXPECT_EQ(part.getSize(), c.partBytes);
    }
    juce::String path;
    juce::MemoryBlock part;
    // A null pointer or a negative size must be rejected without reading any memory.
    EXPECT_FALSE(CKJXState::split(nullptr, 100, path, part));
    const std::uint8_t bytes[] = {'/', 'a', 0};
    EXPECT_FALSE(CKJXState::split(bytes, -5, path, part));
}

TEST(CKJXStateSplit, JoinGivesBackTheBlock)
{
    // Includes a two-byte UTF-8 character so the round trip shows the path is re-encoded byte for
    // byte.
    const std::vector<std::uint8_t> block = {'/', 'x', 0xC3, 0xA9, 0, 1, 2, 3};
    juce::String path;
    juce::MemoryBlock part;
    ASSERT_TRUE(CKJXState::split(block.data(), static_cast<int>(block.size()), path, part));
    EXPECT_EQ(bytesOf(CKJXState::join(path, part)), block);
}

// ---- Applying ------------------------------------------------------------------------------

TEST(CKJXStateApply, CopiesOnlyTheUserAdjustableInstrumentFields)
{
    StateEngine fixture(1);
    auto& engine = fixture.engine;
    const MInstrumentSettings before = engine.settings;
    const MInstrumentSettings saved = patternSettings();

    // A count of 5 against the engine's 1 group, with no group records present, must still apply
    // the instrument record but no groups.
    EXPECT_EQ(CKJXState::apply(settingsPart(saved, 5, 0, {}), engine), CKJXState::Applied::instrument);
    const auto* now = reinterpret_cast<const std::uint8_t*>(&engine.settings);
    const auto* from = reinterpret_cast<const std::uint8_t*>(&saved);
    const auto* old = reinterpret_cast<const std::uint8_t*>(&before);
    for (std::size_t offset = 0; offset < kSettingsBytes; ++offset)
        EXPECT_EQ(now[offset], inAppliedRange(offset) ? from[offset] : old[offset]) << "byte " << offset;
}

TEST(CKJXStateApply, SanitisesTheInstrumentFields)
{
    StateEngine fixture(1);
    auto& engine = fixture.engine;
    MInstrumentSettings saved = engine.settings;
    saved.masterVolume = std::numeric_limits<float>::quiet_NaN();
    saved.delayTime = std::numeric_limits<float>::infinity();
    saved.lfoRate = 3.0f;
    MInstrumentSettings expected = saved;
    // The expected values come from the same sanitiser, so the test requires that apply sanitises
    // without fixing what the sanitiser produces. An lfoRate of 3.0 is expected to pass through
    // unchanged.
    sanitiseRecord(expected);

    CKJXState::apply(settingsPart(saved, 1, 0, {}), engine);
    EXPECT_TRUE(std::isfinite(engine.settings.masterVolume));
    EXPECT_EQ(engine.settings.masterVolume, expected.masterVolume);
    EXPECT_EQ(engine.settings.delayTime, expected.delayTime);
    EXPECT_EQ(engine.settings.lfoRate, 3.0f);
}

TEST(CKJXStateApply, GroupsOnlyWhenTheCountMatchesAndEveryRecordIsThere)
{
    // The first saved group is inactive and the other two are active, so applying the groups must
    // change which groups are active.
    const std::vector<MGroupSettings> saved = {patternGroup(11, false), patternGroup(12, true),
                                               patternGroup(13, true)};
    struct Case
    {
        const char* what;
        std::int32_t groupCount;
        std::int32_t current;
        std::size_t cutFromEnd;
        CKJXState::Applied applied;
        int expectedCurrent;
    };
    const Case cases[] = {
        {"matching count", 3, 2, 0, CKJXState::Applied::instrumentAndGroups, 2},
        {"matching count, no current group", 3, -1, 0, CKJXState::Applied::instrumentAndGroups, -1},
        {"current index past the groups", 3, 3, 0, CKJXState::Applied::instrumentAndGroups, -1},
        {"one group more", 4, 2, 0, CKJXState::Applied::instrument, 0},
        {"negative count", -1, 2, 0, CKJXState::Applied::instrument, 0},
        {"huge count", std::numeric_limits<std::int32_t>::max(), 2, 0, CKJXState::Applied::instrument, 0},
        {"cut inside the group records", 3, 2, 1, CKJXState::Applied::instrument, 0},
        {"cut inside the counts", 3, 2, 3 * kGroupBytes + 1, CKJXState::Applied::nothing, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateEngine fixture(3);
        auto& engine = fixture.engine;
        std::vector<MGroupSettings> before;
        for (const auto* group : engine.groups)
            before.push_back(group->settings);
        MInstrumentSettings settings = engine.settings;
        settings.masterVolume = -12.0f;
        juce::MemoryBlock part = settingsPart(settings, c.groupCount, c.current, saved);
        // cutFromEnd trims the block to test parts that end inside the group records or inside the
        // counts.
        part.setSize(part.getSize() - c.cutFromEnd);

        EXPECT_EQ(CKJXState::apply(part, engine), c.applied);
        EXPECT_EQ(engine.settings.masterVolume, c.applied == CKJXState::Applied::nothing ? 0.0f : -12.0f);
        const bool groupsApplied = c.applied == CKJXState::Applied::instrumentAndGroups;
        for (std::size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const MGroupSettings& expected = groupsApplied ? saved[i] : before[i];
            EXPECT_EQ(std::memcmp(&engine.groups[i]->settings, &expected, kGroupBytes), 0);
            // The engine's active set must follow each record's active flag, whether it comes from
            // the saved records or from the records the engine had before.
            EXPECT_EQ(engine.isGroupActive(engine.groups[i]), expected.active != 0);
        }
        // A current index of -1, or one past the last group, ends with no current group. When
        // groups are not applied, the index stays at 0 as StateEngine set it.
        EXPECT_EQ(engine.getCurrentGroupIndex(), c.expectedCurrent);
    }
}

TEST(CKJXStateApply, SanitisesTheGroupRecords)
{
    StateEngine fixture(1);
    auto& engine = fixture.engine;
    MGroupSettings record = patternGroup(1, true);
    record.keyHigh = 500;
    record.velocityLow = -4;
    record.volume = std::numeric_limits<float>::quiet_NaN();
    MGroupSettings expected = record;
    sanitiseRecord(expected);

    ASSERT_EQ(CKJXState::apply(settingsPart(engine.settings, 1, 0, {record}), engine),
              CKJXState::Applied::instrumentAndGroups);
    EXPECT_EQ(std::memcmp(&engine.groups[0]->settings, &expected, kGroupBytes), 0);
    // A keyHigh of 500 is clamped to 127, the top of the MIDI key range.
    EXPECT_EQ(engine.groups[0]->settings.keyHigh, 127);
}

TEST(CKJXStateApply, ShortBlockAppliesNothing)
{
    StateEngine fixture(1);
    auto& engine = fixture.engine;
    const MInstrumentSettings before = engine.settings;
    MInstrumentSettings saved = patternSettings();
    // Only the instrument record is present with no counts, so even the instrument fields must be
    // left alone.
    juce::MemoryBlock part(&saved, kSettingsBytes); // no counts
    EXPECT_EQ(CKJXState::apply(part, engine), CKJXState::Applied::nothing);
    EXPECT_EQ(CKJXState::apply({}, engine), CKJXState::Applied::nothing);
    EXPECT_EQ(std::memcmp(&engine.settings, &before, kSettingsBytes), 0);
}

// ---- Numbers at the ends of their types ---------------------------------------------------
//
// What a damaged project brings back: every number field of the saved records set in turn to each
// end of its type, and saved states with random bytes changed. The instrument plays finite samples
// straight out of the engine after every restore, with no guard of the processor behind it.

class ExtremeState : public ::testing::TestWithParam<testsupport::ExtremeBase>
{
protected:
    void SetUp() override
    {
        engine.setSampleRate(48000.0f);
        // Each base writes and loads a real instrument, and its state is then split, so validPart
        // is a part that apply fully accepts.
        ASSERT_TRUE(testsupport::writeZuq(path, testsupport::extremeTestInstrument(GetParam())));
        ASSERT_TRUE(engine.load(path));
        juce::String savedPath;
        const juce::MemoryBlock state = CKJXState::write(path, engine);
        ASSERT_TRUE(
            CKJXState::split(state.getData(), static_cast<int>(state.getSize()), savedPath, validPart));
    }

    // As the processor's state job applies it: with the engine suspended.
    CKJXState::Applied restore(const juce::MemoryBlock& part)
    {
        // apply runs with the engine suspended, as the processor's state job does.
        engine.setSuspended(true);
        const CKJXState::Applied applied = CKJXState::apply(part, engine);
        engine.setSuspended(false);
        return applied;
    }

    // Restores the settings part and plays; the failure names what the part holds.
    void expectFinite(const juce::MemoryBlock& part, const std::string& what)
    {
        SCOPED_TRACE(what);
        EXPECT_NE(restore(part), CKJXState::Applied::nothing);
        EXPECT_EQ(testsupport::playExtremes(engine).nonFinite, "");
    }

    template <typename Record>
    void expectEveryFieldFinite(const std::vector<testsupport::RecordField>& fields, const char* record,
                                std::size_t recordOffset)
    {
        for (const auto& field : fields)
            for (const auto& value : testsupport::extremeValues(field.type))
            {
                juce::MemoryBlock part = validPart;
                // The first instrument record starts at offset 0 and the first group record at
                // kGroupRecordsOffset; only that first group record is changed.
                auto* bytes = static_cast<std::uint8_t*>(part.getData()) + recordOffset;
                Record saved;
                // The record is copied out and back in with memcpy because the bytes inside the
                // block need not be aligned for the record type.
                std::memcpy(&saved, bytes, sizeof(saved));
                testsupport::setField(saved, field, value);
                std::memcpy(bytes, &saved, sizeof(saved));
                expectFinite(part, std::string(record) + "::" + field.name + " = " + value.text);
            }
    }

    testsupport::TempFolder folder;
    std::string path = folder.file("Extreme.zuq");
    MInstrument engine;
    juce::MemoryBlock validPart;
};

TEST_P(ExtremeState, EverySavedNumberFieldAtTheEndsOfItsTypePlaysFiniteSamples)
{
    expectEveryFieldFinite<MInstrumentSettings>(testsupport::instrumentFields(), "MInstrumentSettings", 0);
    expectEveryFieldFinite<MGroupSettings>(testsupport::groupFields(), "MGroupSettings",
                                           CKJXState::kGroupRecordsOffset);
}

TEST_P(ExtremeState, DamagedStatesPlayFiniteSamplesAndTheValidStateStillPlays)
{
    constexpr int kRestores = 300;
    constexpr int kMostChangedBytes = 8;
    // A fixed seed makes every run change the same bytes, and the trace lists each offset=value
    // pair so a failure can be reproduced.
    std::mt19937 random(25);
    std::uniform_int_distribution<std::size_t> offsetOf(0, validPart.getSize() - 1);
    std::uniform_int_distribution<int> changes(1, kMostChangedBytes);
    std::uniform_int_distribution<int> byteValue(0, 255);
    for (int attempt = 0; attempt < kRestores; ++attempt)
    {
        juce::MemoryBlock part = validPart;
        std::string what = "restore " + std::to_string(attempt) + ", bytes";
        for (int n = changes(random); n > 0; --n)
        {
            const std::size_t offset = offsetOf(random);
            const auto value = static_cast<std::uint8_t>(byteValue(random));
            static_cast<std::uint8_t*>(part.getData())[offset] = value;
            what += " " + std::to_string(offset) + "=" + std::to_string(value);
        }
        SCOPED_TRACE(what);
        // The result is not checked, because random bytes can damage the counts and leave apply
        // with nothing to use.
        restore(part);
        const auto played = testsupport::playExtremes(engine);
        // ASSERT stops at the first restore that plays a non-finite sample, so its trace is the
        // one reported.
        ASSERT_EQ(played.nonFinite, "");
    }
    // After all the damaged restores, the untouched part must still apply fully and produce sound
    // (peak above zero), showing no bad value was left behind.
    ASSERT_EQ(restore(validPart), CKJXState::Applied::instrumentAndGroups);
    const auto played = testsupport::playExtremes(engine);
    EXPECT_EQ(played.nonFinite, "");
    EXPECT_GT(played.peak, 0.0f);
}

// Runs each test once for every base instrument, named by nameOf.
INSTANTIATE_TEST_SUITE_P(Bases, ExtremeState,
                         ::testing::Values(testsupport::ExtremeBase::poly, testsupport::ExtremeBase::mono,
                                           testsupport::ExtremeBase::legato, testsupport::ExtremeBase::dry),
                         [](const ::testing::TestParamInfo<testsupport::ExtremeBase>& info)
                         { return testsupport::nameOf(info.param); });

} // namespace
