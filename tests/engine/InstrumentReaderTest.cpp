/*
 * Tests the reader of the ZUQ instrument format. Helpers build a ZuqInstrument in memory, buildZuq
 * turns it into a ZuqFile whose items can be cut short or overwritten, and the fixture writes the
 * result to a temporary folder for MInstrument::load, MInstrument::readInfo and the path helpers
 * to read. A FakeDelegate set on the engine records progress reports, sample names, locate
 * requests and change calls, and can cancel at a chosen call, so each test checks both the loaded
 * state and the callbacks. Counting the entries of /proc/self/fd before and after a load shows
 * whether the reader leaves files open. Most tests are tables of cases, each naming a damage to
 * the file and the outcome it must produce.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MInstrumentReader.h"
#include "engine/MRecordSanitiser.h"
#include "engine/MSoundFile.h"
#include "engine/MZone.h"
#include "engine/ZUQDelegate.h"
#include "resources/DefaultLayout.h"
#include "support/FakeDelegate.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"
#include "support/ZuqWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// Used as a lying count or length that is far larger than any test file.
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
// Instrument colour written into the head settings; readInfo returns the colour as int32, so the
// tests compare against the int32 form of this value.
constexpr std::uint32_t kColour = 0xFF336699u;

// Counts this process's open descriptors through /proc/self/fd, so it needs a Linux-style proc
// file system. The iterator's own descriptor is counted in the same way on every call, so
// differences between two counts still give the files the reader left open.
int openFileCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        (void)entry;
        ++count;
    }
    return count;
}

// Asks the engine whether each group is active, in index order, rather than reading
// settings.active; one test compares the two.
std::vector<bool> activeFlags(const MInstrument& engine)
{
    std::vector<bool> flags;
    for (int i = 0; i < engine.getNumGroups(); ++i)
        flags.push_back(engine.isGroupActive(engine.getGroup(i)));
    return flags;
}

// Two groups of WAV-named zones with every head item filled in. In an embedded file each zone
// with a new name carries a small sample.
ZuqInstrument twoGroupInstrument(bool embedded)
{
    // Title, vendor, info, image, layout and strings all get values, so each head item is present
    // and can be cut or overwritten.
    ZuqInstrument in;
    in.embedded = embedded;
    in.title = "Grand";
    in.vendor = "Maker";
    in.info = "About this piano";
    in.image = {1, 2, 3, 4, 5};
    in.layoutXml = "<Player/>";
    in.strings = {"one", "two"};
    in.settings.colour = kColour;

    ZuqGroup low;
    low.name = "Low";
    low.settings.keyHigh = 59;
    // The second zone repeats the name "a.wav" with no sample of its own, so in an embedded file
    // only the first zone carries data.
    low.zones = {{"a.wav", rampSample16(1, 8), zoneSettingsFor(8)}, {"a.wav", {}, zoneSettingsFor(8)}};
    ZuqGroup high;
    high.name = "High";
    high.settings.keyLow = 60;
    // An empty name with its own sample: a zone that is named nothing but still has data.
    high.zones = {{"", rampSample16(2, 4), zoneSettingsFor(4)}};
    in.groups = {low, high};
    return in;
}

// Groups named G0, G1, ... with the given zone counts; zone z of group g is named "g<g>z<z>.wav".
ZuqInstrument groupsWithZones(const std::vector<int>& zoneCounts)
{
    // Zones carry no sample data, and nothing with these names is written to the folder, so in the
    // tests that use this helper every zone ends up offered to the delegate as missing.
    ZuqInstrument in;
    for (std::size_t g = 0; g < zoneCounts.size(); ++g)
    {
        ZuqGroup group;
        group.name = "G" + std::to_string(g);
        for (int z = 0; z < zoneCounts[g]; ++z)
            group.zones.push_back(
                {"g" + std::to_string(g) + "z" + std::to_string(z) + ".wav", {}, zoneSettingsFor(1)});
        in.groups.push_back(group);
    }
    return in;
}

class InstrumentReader : public ::testing::Test
{
protected:
    // EXPECT rather than ASSERT, so a failed write lets the test go on and the later load fails.
    // Reusing a name overwrites the file that was written under it before.
    std::string write(const ZuqFile& file, const std::string& name = "test.zuq") const
    {
        const std::string path = folder.file(name);
        EXPECT_TRUE(file.write(path));
        return path;
    }
    std::string write(const ZuqInstrument& instrument, const std::string& name = "test.zuq") const
    {
        return write(buildZuq(instrument), name);
    }

    // Each test gets its own folder, so file names can repeat across tests.
    TempFolder folder;
};
} // namespace

// ---- readString and resolveSamplePath -------------------------------------------------------

TEST_F(InstrumentReader, ReadStringStopsAfterTheNulOrOneByteBeyondTheMaximum)
{
    struct Case
    {
        std::string bytes;
        std::size_t maximum;
        std::string text;
        // Where ftell must stand after readString returns, which shows how many bytes were
        // consumed.
        long position;
    };
    // Worked case: "abcdefg\0" with maximum 4 returns "abcd" and also consumes 'e' as the one byte
    // beyond the maximum, leaving the position at 5. "ab\0cd\0" with maximum 1 returns "a" and
    // consumes 'b', position 2.
    const Case cases[] = {
        {std::string("abc\0rest", 8), 16, "abc", 4},
        {std::string("\0x", 2), 16, "", 1},
        {"", 16, "", 0},
        {"abcdef", 16, "abcdef", 6},                 // the end of the file ends the text
        {std::string("abcd\0", 5), 4, "abcd", 5},    // exactly the maximum: the NUL is consumed
        {std::string("abcdefg\0", 8), 4, "abcd", 5}, // maximum + 1 bytes read, the rest left
        {std::string("ab\0cd\0", 6), 1, "a", 2},
    };
    for (const auto& c : cases)
    {
        // Every case writes to the same path, so each iteration overwrites the bytes of the one
        // before.
        const std::string path = folder.file("string.bin");
        ASSERT_TRUE(writeFile(path, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The bytes are streamed only when the check fails, and may include a NUL.
        EXPECT_EQ(readString(file, c.maximum), c.text) << c.bytes;
        EXPECT_EQ(std::ftell(file), c.position) << c.bytes;
        std::fclose(file);
    }
}

TEST(SamplePath, ResolvesWindowsNamesAgainstTheInstrumentFolder)
{
    struct Case
    {
        platform::PathStyle style;
        const char* name;
        const char* instrument;
        const char* resolved;
    };
    // The style is passed in, so both the Windows and the POSIX tables run on any host.
    const auto windows = platform::PathStyle::windows;
    const auto posix = platform::PathStyle::posix;
    // Under the Windows style, "../../../../x.wav" against D:\Lib\P.zuq climbs from D:\Lib to D:
    // and stops there, giving D:\x.wav. An instrument path with no separator, "P.zuq", is used
    // whole as the folder, and a folder of "." is dropped. The POSIX rows turn backslashes into
    // slashes, except in a name with a drive letter, which comes back unchanged.
    const Case cases[] = {
        {windows, "Samples/a.wav", "D:\\Lib\\Piano.zuq", "D:\\Lib\\Samples\\a.wav"},
        {windows, "..\\..\\x\\a.wav", "D:\\Lib\\Sub\\P.zuq", "D:\\x\\a.wav"},
        {windows, "C:\\abs.wav", "D:\\Lib\\P.zuq", "C:\\abs.wav"},
        {windows, "a.wav", ".\\P.zuq", "a.wav"},
        {windows, "a.wav", "P.zuq", "P.zuq\\a.wav"},
        {windows, "\\Root\\a.wav", "D:\\Lib\\P.zuq", "\\Root\\a.wav"},
        {windows, "../../../../x.wav", "D:\\Lib\\P.zuq", "D:\\x.wav"}, // stops when no folder is left
        {windows, "", "D:\\Lib\\P.zuq", ""},

        {posix, "Samples\\a.wav", "/home/u/Lib/Piano.zuq", "/home/u/Lib/Samples/a.wav"},
        {posix, "Samples/a.wav", "/home/u/Lib/Piano.zuq", "/home/u/Lib/Samples/a.wav"},
        {posix, "..\\..\\x\\a.wav", "/home/u/Lib/Sub/P.zuq", "/home/u/x/a.wav"},
        {posix, "..\\..\\..\\..\\x.wav", "/lib/P.zuq", "/x.wav"},
        {posix, "C:\\abs.wav", "/home/u/P.zuq", "C:\\abs.wav"}, // never joined to a folder
        {posix, "/opt/samples/a.wav", "/home/u/P.zuq", "/opt/samples/a.wav"},
        {posix, "\\Root\\a.wav", "/home/u/P.zuq", "/Root/a.wav"},
        {posix, "Sub\\a.wav", "./P.zuq", "Sub/a.wav"},
        {posix, "a.wav", "P.zuq", "P.zuq/a.wav"},
        {posix, "", "/home/u/P.zuq", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveSamplePath(c.name, c.instrument, c.style), c.resolved)
            << c.name << " in " << c.instrument;
}

// systemSamplePath keeps each ".." as text and joins it to the instrument's folder, leaving the
// climbing for the file system to resolve. It returns an empty string when the name has no ".." to
// climb, is absolute, or there is no folder to climb from.
TEST(SamplePath, TheSystemsReadingLeavesClimbingToTheSystem)
{
    struct Case
    {
        const char* name;
        const char* instrument;
        const char* path; // empty: nothing other than the text resolution to try
    };
    // Example: "..\\Other\\a.wav" in /home/u/Lib/P.zuq has its backslashes turned into slashes and
    // is joined to /home/u/Lib unchanged, giving /home/u/Lib/../Other/a.wav.
    const Case cases[] = {
        {"..\\Other\\a.wav", "/home/u/Lib/P.zuq", "/home/u/Lib/../Other/a.wav"},
        {"Sub/../../a.wav", "/home/u/Lib/P.zuq", "/home/u/Lib/Sub/../../a.wav"},
        {"Samples\\a.wav", "/home/u/Lib/P.zuq", ""}, // no climbing: the same path
        {"/opt/a.wav", "/home/u/Lib/P.zuq", ""},
        {"C:\\a.wav", "/home/u/Lib/P.zuq", ""},
        {"..\\a.wav", "./P.zuq", ""},
        {"..\\a.wav", "P.zuq", ""}, // no folder to climb from
        {"", "/home/u/Lib/P.zuq", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemSamplePath(c.name, c.instrument, platform::PathStyle::posix), c.path)
            << c.name << " in " << c.instrument;
}

// ---- readInfo -------------------------------------------------------------------------------

TEST_F(InstrumentReader, ReadInfoAnswersFromTheHeadAndClosesWhatItOpens)
{
    // wantVendor chooses whether the text returned is the vendor or the title, and colour is
    // readInfo's return value.
    struct Case
    {
        const char* what;
        std::function<bool(ZuqFile&)> damage;
        bool wantVendor;
        std::int32_t colour;
        const char* text; // nullptr: the text stays untouched
    };
    const auto colour = static_cast<std::int32_t>(kColour);
    // Cuts the file the given number of bytes into the instrument settings record.
    const auto settingsOffset = [](ZuqFile& f, std::size_t bytes)
    { return f.cut(ZuqItem::settings, 0, bytes); };
    // The cases show that readInfo checks the tag but not the version: "version 199" still
    // answers. Cutting 100 bytes into the settings gives colour 0, while cutting at 102 gives
    // 0x6699, so the colour begins 100 bytes in. Its first two stored bytes, 0x99 and 0x66, are
    // read low byte first and the bytes missing after them count as zero. Unlike load, readInfo
    // keeps a partly read record.
    const Case cases[] = {
        {"title", [](ZuqFile&) { return true; }, false, colour, "Grand"},
        {"vendor", [](ZuqFile&) { return true; }, true, colour, "Maker"},
        {"version 199", [](ZuqFile& f) { return f.replaceInt32(ZuqItem::version, 0, 199); }, false, colour,
         "Grand"},
        {"ZUQX",
         [](ZuqFile& f) {
             return f.replace(ZuqItem::tag, 0, {'Z', 'U', 'Q', 'X'});
         },
         false, 0, nullptr},
        {"AUQ ",
         [](ZuqFile& f) {
             return f.replace(ZuqItem::tag, 0, {'A', 'U', 'Q', ' '});
         },
         true, 0, nullptr},
        {"empty file", [](ZuqFile& f) { return f.cut(ZuqItem::tag); }, false, 0, nullptr},
        {"cut before the colour", [&](ZuqFile& f) { return settingsOffset(f, 100); }, false, 0, "Grand"},
        {"cut inside the colour", [&](ZuqFile& f) { return settingsOffset(f, 102); }, true, 0x6699, "Maker"},
        {"cut inside the title", [](ZuqFile& f) { return f.cut(ZuqItem::title, 0, 3); }, false, 0, "Gra"},
    };

    // Taken once before every case so that a single check at the end covers all reads, including
    // the one of the missing file.
    const int filesBefore = openFileCount();
    for (const auto& c : cases)
    {
        // A fresh file for each case, because each damage changes the file in place.
        auto file = buildZuq(twoGroupInstrument(false));
        ASSERT_TRUE(c.damage(file)) << c.what;
        std::string text = "untouched";
        EXPECT_EQ(MInstrument::readInfo(write(file), text, c.wantVendor), c.colour) << c.what;
        EXPECT_EQ(text, c.text != nullptr ? c.text : "untouched") << c.what;
    }
    std::string text = "untouched";
    // A file that cannot be opened answers 0 and leaves the text as it was.
    EXPECT_EQ(MInstrument::readInfo(folder.file("missing.zuq"), text, false), 0);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(openFileCount(), filesBefore);
}

// ---- load: whole files ----------------------------------------------------------------------

TEST_F(InstrumentReader, LoadReadsEveryItemAndPassesTheRecordsThroughTheSanitiser)
{
    auto in = twoGroupInstrument(false);
    in.settings.polyphony = 16;
    in.settings.activePolyphony = 8; // the stored choice wins
    in.settings.streamBufferFrames = 8192;
    in.settings.activeStreamBufferFrames = 0;
    in.settings.use16BitBuffers = 0;
    in.settings.streaming = 0;
    in.settings.lfoRate = std::numeric_limits<float>::quiet_NaN();
    // A reserved byte set here must come back unchanged, which shows that sanitising leaves the
    // reserved area alone.
    in.settings.reserved[399] = 0xAB;
    in.groups[0].settings.velocityLow = -40;
    in.groups[0].settings.reserved[0] = 0xCD;
    // Out-of-range values that the sanitiser has to replace: velocityLow -40 comes back as 0,
    // triggerController 500 as kNeverTriggerController, and the NaN lfoRate as 3.0f.
    in.groups[1].settings.triggerController = 500;

    MInstrument engine;
    FakeDelegate delegate;
    engine.setDelegate(&delegate);
    ASSERT_TRUE(engine.load(write(in)));

    EXPECT_EQ(engine.title, "Grand");
    EXPECT_EQ(engine.vendor, "Maker");
    EXPECT_EQ(engine.info, "About this piano");
    EXPECT_EQ(engine.image, in.image);
    EXPECT_EQ(engine.layoutXml, "<Player/>");
    EXPECT_EQ(engine.stringList, in.strings);

    // The checks below expect activePolyphony to equal polyphony (16, not the stored 8) and
    // activeStreamBufferFrames to take streamBufferFrames (8192 in place of the stored 0).
    const auto& s = engine.settings;
    EXPECT_EQ(s.colour, kColour);
    EXPECT_EQ(s.polyphony, 16);
    EXPECT_EQ(s.activePolyphony, 16);
    EXPECT_EQ(s.streamBufferFrames, 8192);
    EXPECT_EQ(s.activeStreamBufferFrames, 8192);
    EXPECT_EQ(s.active16BitBuffers, 0);
    EXPECT_EQ(s.activeStreaming, 0);
    EXPECT_EQ(s.lfoRate, 3.0f);
    EXPECT_EQ(s.reserved[399], 0xAB);

    ASSERT_EQ(engine.getNumGroups(), 2);
    const MGroup* low = engine.getGroup(0);
    const MGroup* high = engine.getGroup(1);
    EXPECT_EQ(low->name, "Low");
    EXPECT_EQ(low->settings.keyHigh, 59);
    EXPECT_EQ(low->settings.velocityLow, 0);
    EXPECT_EQ(low->settings.reserved[0], 0xCD);
    EXPECT_EQ(high->name, "High");
    EXPECT_EQ(high->settings.keyLow, 60);
    EXPECT_EQ(high->settings.triggerController, kNeverTriggerController);

    // No zone opens its sample yet, so every zone is dropped and the delegate is asked.
    EXPECT_TRUE(low->zones.empty());
    EXPECT_TRUE(high->zones.empty());
    // Names are offered in file order, including the repeated "a.wav" and the empty name.
    EXPECT_EQ(delegate.sampleNames(), (std::vector<std::string>{"a.wav", "a.wav", ""}));

    // Neither group sets its active flag, so only the first group is activated and it becomes the
    // current group.
    EXPECT_EQ(activeFlags(engine), (std::vector<bool>{true, false}));
    EXPECT_EQ(engine.getCurrentGroup(), low);
    EXPECT_GE(delegate.parametersChangedCalls, 1);
}

TEST_F(InstrumentReader, GroupsActivateByTheirStoredFlagOrElseTheFirst)
{
    // stored holds the active values written to the file, active the result of isGroupActive after
    // loading, and flags the settings.active values the engine then holds.
    struct Case
    {
        std::vector<std::int32_t> stored;
        std::vector<bool> active;
        std::vector<std::int32_t> flags;
    };
    // Only a stored value of exactly 1 activates a group, and the flag is rewritten to match, so 2
    // becomes 0. When no group has a 1, the first group is activated and its flag set to 1, as in
    // the row {-1, 0, 0}.
    const Case cases[] = {
        {{0, 1, 2}, {false, true, false}, {0, 1, 0}}, // only exactly 1 activates; the flag follows
        {{0, 0}, {true, false}, {1, 0}},
        {{1, 1}, {true, true}, {1, 1}},
        {{-1, 0, 0}, {true, false, false}, {1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        auto in = groupsWithZones(std::vector<int>(c.stored.size(), 0));
        for (std::size_t g = 0; g < c.stored.size(); ++g)
            in.groups[g].settings.active = c.stored[g];
        MInstrument engine;
        FakeDelegate delegate;
        engine.setDelegate(&delegate);
        ASSERT_TRUE(engine.load(write(in)));
        EXPECT_EQ(activeFlags(engine), c.active);
        std::vector<std::int32_t> flags;
        for (int g = 0; g < engine.getNumGroups(); ++g)
            flags.push_back(engine.getGroup(g)->settings.active);
        EXPECT_EQ(flags, c.flags);
        // groupsChanged is expected once per active group.
        EXPECT_EQ(delegate.groupsChangedCalls,
                  static_cast<int>(std::count(c.active.begin(), c.active.end(), true)));
        // The current group is index 0 even when a later group is the only active one.
        EXPECT_EQ(engine.getCurrentGroupIndex(), 0);
    }
}

TEST_F(InstrumentReader, ZeroGroupsLoadsAnEmptyInstrument)
{
    MInstrument engine;
    // A new engine starts with one group, so a count of 0 after the load shows that loading
    // replaced it.
    ASSERT_EQ(engine.getNumGroups(), 1); // the default group
    ASSERT_TRUE(engine.load(write(groupsWithZones({}))));
    EXPECT_EQ(engine.getNumGroups(), 0);
    EXPECT_EQ(engine.getCurrentGroup(), nullptr);
    // With no groups, the current index is -1 and the current group is null.
    EXPECT_EQ(engine.getCurrentGroupIndex(), -1);
}

TEST_F(InstrumentReader, LongStringsAreCutAtTheirMaximumAndReadingGoesOn)
{
    auto in = twoGroupInstrument(false);
    in.title = std::string(kMaxFileString, 'T');
    // The layout is well over kMaxFileString bytes yet must come back whole, so it is read under a
    // different limit than the title.
    in.layoutXml = "<Player>" + std::string(5000, ' ') + "</Player>";
    {
        MInstrument engine;
        ASSERT_TRUE(engine.load(write(in)));
        EXPECT_EQ(engine.title, in.title);
        EXPECT_EQ(engine.vendor, "Maker");
        EXPECT_EQ(engine.layoutXml, in.layoutXml);
        EXPECT_EQ(engine.getNumGroups(), 2);
    }

    // 1025 title bytes and no NUL: the first 1024 are the title, the 1025th is dropped and the
    // vendor begins right after it.
    auto file = buildZuq(in);
    // 1029 bytes with no NUL: 1024 'T' become the title and the 1025th is consumed and dropped.
    // The vendor is then read from "tail" up to the vendor's own NUL, giving "tailMaker".
    const std::string text1025 = std::string(kMaxFileString + 1, 'T') + "tail";
    const std::vector<std::uint8_t> unterminated(text1025.begin(), text1025.end());
    ASSERT_TRUE(file.replace(ZuqItem::title, 0, unterminated));
    const std::string path = write(file);

    MInstrument engine;
    ASSERT_TRUE(engine.load(path));
    EXPECT_EQ(engine.title, std::string(kMaxFileString, 'T'));
    EXPECT_EQ(engine.vendor, "tailMaker");
    // Items after the vendor keep their places in the file, so the colour is still read correctly.
    EXPECT_EQ(engine.settings.colour, kColour);
    EXPECT_EQ(engine.getNumGroups(), 2);

    std::string text;
    // readInfo must split the unterminated title in the same place as load.
    EXPECT_EQ(MInstrument::readInfo(path, text, true), static_cast<std::int32_t>(kColour));
    EXPECT_EQ(text, "tailMaker");
}

// ---- load: refused and damaged files --------------------------------------------------------

TEST_F(InstrumentReader, AWrongHeadIsRefusedAfterClearingTheInstrument)
{
    struct Case
    {
        const char* what;
        std::function<bool(ZuqFile&)> damage;
    };
    // Each case damages only the tag or the version, which load refuses, unlike readInfo.
    const Case cases[] = {
        {"ZUQX",
         [](ZuqFile& f) {
             return f.replace(ZuqItem::tag, 0, {'Z', 'U', 'Q', 'X'});
         }},
        {"AUQ ",
         [](ZuqFile& f) {
             return f.replace(ZuqItem::tag, 0, {'A', 'U', 'Q', ' '});
         }},
        {"version 199", [](ZuqFile& f) { return f.replaceInt32(ZuqItem::version, 0, 199); }},
        {"negative version", [](ZuqFile& f) { return f.replaceInt32(ZuqItem::version, 0, -200); }},
        {"no version", [](ZuqFile& f) { return f.cut(ZuqItem::version, 0, 2); }},
        {"empty file", [](ZuqFile& f) { return f.cut(ZuqItem::tag); }},
    };
    // A title and colour that differ from the good file, so the checks can show that none of the
    // damaged file's head reaches the engine.
    auto other = twoGroupInstrument(false);
    other.title = "Other";
    other.settings.colour = 0x12345678u;

    const int filesBefore = openFileCount();
    for (const auto& c : cases)
    {
        MInstrument engine;
        // Written under a separate name so that the damaged file, written to the default name,
        // does not replace it.
        ASSERT_TRUE(engine.load(write(twoGroupInstrument(false), "good.zuq")));
        auto file = buildZuq(other);
        ASSERT_TRUE(c.damage(file)) << c.what;

        EXPECT_FALSE(engine.load(write(file))) << c.what;
        // After the refusal, groups, image, info and strings are cleared while title, vendor,
        // layout and settings keep the earlier instrument's values.
        EXPECT_EQ(engine.getNumGroups(), 0) << c.what;
        EXPECT_EQ(engine.getCurrentGroup(), nullptr) << c.what;
        EXPECT_TRUE(engine.image.empty()) << c.what;
        EXPECT_TRUE(engine.info.empty()) << c.what;
        EXPECT_TRUE(engine.stringList.empty()) << c.what;
        // Title, vendor, layout and settings are those of the instrument before.
        EXPECT_EQ(engine.title, "Grand") << c.what;
        EXPECT_EQ(engine.vendor, "Maker") << c.what;
        EXPECT_EQ(engine.layoutXml, "<Player/>") << c.what;
        EXPECT_EQ(engine.settings.colour, kColour) << c.what;
    }
    EXPECT_EQ(openFileCount(), filesBefore);
}

TEST_F(InstrumentReader, AFileThatCannotBeOpenedLeavesTheEngineUnchanged)
{
    MInstrument engine;
    EXPECT_FALSE(engine.load(folder.file("missing.zuq")));
    // A file name too long to open.
    EXPECT_FALSE(engine.load(folder.path() + "/" + std::string(300, 'x') + ".zuq")); // too long to open
    // Unlike a refused head, a file that cannot be opened clears nothing, so the defaults of a new
    // engine remain.
    ASSERT_EQ(engine.getNumGroups(), 1);
    EXPECT_EQ(engine.getGroup(0)->name, "Default Group");
    EXPECT_EQ(engine.title, "Untitled");
    EXPECT_EQ(engine.layoutXml, kDefaultLayoutXml);
}

TEST_F(InstrumentReader, AFileThatEndsEarlyLoadsWhatItHolds)
{
    struct Case
    {
        // Each case cuts the file bytesInto bytes into the ordinal-th occurrence of item, then
        // expects load's result and the number of groups made.
        ZuqItem item;
        int ordinal;
        std::size_t bytesInto;
        bool loads;
        int groups;
    };
    // Only a cut in the tag or the version makes load fail; any later cut still loads. A group is
    // made once at least one byte of its name is there. Because the second zone of the first group
    // shares its data, sampleHeader 1 belongs to the second group's only zone, and zoneSettings 2
    // is that same zone's record.
    const Case cases[] = {
        {ZuqItem::tag, 0, 0, false, 0},
        {ZuqItem::tag, 0, 2, false, 0},
        {ZuqItem::version, 0, 0, false, 0},
        {ZuqItem::version, 0, 3, false, 0},
        {ZuqItem::embeddedFlag, 0, 0, true, 0},
        {ZuqItem::title, 0, 0, true, 0},
        {ZuqItem::title, 0, 2, true, 0},
        {ZuqItem::vendor, 0, 0, true, 0},
        {ZuqItem::settings, 0, 0, true, 0},
        {ZuqItem::settings, 0, 300, true, 0},
        {ZuqItem::info, 0, 0, true, 0},
        {ZuqItem::imageLength, 0, 0, true, 0},
        {ZuqItem::imageLength, 0, 1, true, 0},
        {ZuqItem::image, 0, 0, true, 0},
        {ZuqItem::image, 0, 3, true, 0},
        {ZuqItem::layoutXml, 0, 0, true, 0},
        {ZuqItem::layoutXml, 0, 4, true, 0},
        {ZuqItem::stringCount, 0, 0, true, 0},
        {ZuqItem::string, 0, 0, true, 0},
        {ZuqItem::string, 1, 2, true, 0},
        {ZuqItem::groupCount, 0, 0, true, 0},
        {ZuqItem::groupCount, 0, 2, true, 0},
        {ZuqItem::groupName, 0, 0, true, 0}, // nothing of the group is there: it is not made
        {ZuqItem::groupName, 0, 1, true, 1},
        {ZuqItem::groupSettings, 0, 0, true, 1},
        {ZuqItem::groupSettings, 0, 100, true, 1},
        {ZuqItem::zoneCount, 0, 0, true, 1},
        {ZuqItem::sampleName, 0, 0, true, 1},
        {ZuqItem::sampleName, 0, 1, true, 1},
        {ZuqItem::sampleHeader, 0, 0, true, 1},
        {ZuqItem::sampleHeader, 0, 20, true, 1},
        {ZuqItem::sampleData, 0, 0, true, 1}, // the header promises more than is left
        {ZuqItem::sampleData, 0, 15, true, 1},
        {ZuqItem::zoneSettings, 0, 0, true, 1},
        {ZuqItem::zoneSettings, 0, 607, true, 1},
        {ZuqItem::sampleName, 1, 0, true, 1},
        {ZuqItem::zoneSettings, 1, 10, true, 1},
        {ZuqItem::groupName, 1, 0, true, 1},
        {ZuqItem::groupName, 1, 2, true, 2},
        {ZuqItem::sampleHeader, 1, 0, true, 2},
        {ZuqItem::sampleData, 1, 7, true, 2},
        {ZuqItem::zoneSettings, 2, 300, true, 2},
    };
    const int filesBefore = openFileCount();
    for (const auto& c : cases)
    {
        // Embedded, so the file holds sample header and sample data items that can be cut.
        auto file = buildZuq(twoGroupInstrument(true));
        ASSERT_TRUE(file.cut(c.item, c.ordinal, c.bytesInto)) << static_cast<int>(c.item) << "/" << c.ordinal;
        const std::string path = write(file);
        const std::string where = std::to_string(static_cast<int>(c.item)) + "/" + std::to_string(c.ordinal) +
                                  " +" + std::to_string(c.bytesInto);
        {
            MInstrument engine;
            FakeDelegate delegate;
            engine.setDelegate(&delegate);
            EXPECT_EQ(engine.load(path), c.loads) << where;
            EXPECT_EQ(engine.getNumGroups(), c.groups) << where;
            // When groups were loaded, the first one must be current and active, however early the
            // file ended.
            if (c.loads && c.groups > 0)
            {
                EXPECT_EQ(engine.getCurrentGroupIndex(), 0) << where;
                EXPECT_TRUE(engine.isGroupActive(engine.getGroup(0))) << where;
            }
        }
        EXPECT_EQ(openFileCount(), filesBefore) << where;
    }
}

TEST_F(InstrumentReader, ARecordCutShortLeavesThePreviousValues)
{
    auto in = twoGroupInstrument(false);
    in.settings.masterVolume = -12.0f;
    in.groups[0].settings.volume = -6.0f;

    auto file = buildZuq(in);
    // One byte short: load discards the whole settings record and keeps the defaults (master
    // volume 0, colour 0), unlike readInfo, which keeps a partly read record.
    ASSERT_TRUE(file.cut(ZuqItem::settings, 0, sizeof(MInstrumentSettings) - 1));
    MInstrument engine;
    ASSERT_TRUE(engine.load(write(file)));
    EXPECT_EQ(engine.settings.masterVolume, 0.0f);
    EXPECT_EQ(engine.settings.colour, 0u);

    // The same engine loads again. This time the instrument settings are whole and take -12, the
    // single group's cut record leaves its defaults (volume 0, keyHigh 127), and the file ends
    // before any second group.
    file = buildZuq(in);
    ASSERT_TRUE(file.cut(ZuqItem::groupSettings, 0, sizeof(MGroupSettings) - 1));
    ASSERT_TRUE(engine.load(write(file)));
    EXPECT_EQ(engine.settings.masterVolume, -12.0f);
    ASSERT_EQ(engine.getNumGroups(), 1);
    EXPECT_EQ(engine.getGroup(0)->settings.volume, 0.0f);
    EXPECT_EQ(engine.getGroup(0)->settings.keyHigh, 127);
}

TEST_F(InstrumentReader, LengthsAndCountsThatLieAreBoundedByTheFile)
{
    struct Case
    {
        const char* what;
        bool embedded;
        // shape changes the instrument before it is built, and damage changes the built bytes.
        std::function<void(ZuqInstrument&)> shape;
        std::function<bool(ZuqFile&)> damage;
        int groups;
        std::size_t imageBytes;
        int progressCalls;
    };
    const auto keep = [](ZuqInstrument&) {};
    const auto intact = [](ZuqFile&) { return true; };
    // Returns a damage that overwrites the int32 of the given item occurrence.
    const auto setInt = [](ZuqItem item, int ordinal, std::int32_t value)
    { return [=](ZuqFile& f) { return f.replaceInt32(item, ordinal, value); }; };
    // Returns a shape that changes the header of the first zone's sample, the zone that carries
    // data.
    const auto firstSample = [](std::function<void(ZuqSample&)> lie)
    { return [lie](ZuqInstrument& in) { lie(*in.groups[0].zones[0].sample); }; };
    // In "image one byte past the end", the groups are removed, so after the image length the file
    // holds 5 image bytes, 10 bytes of "<Player/>" with its NUL, a 4-byte string count, 8 bytes of
    // "one\0two\0" and a 4-byte group count, 31 in all. A length of 32 claims one byte more, and
    // nothing after it is read. Negative counts and lengths read as none and reading goes on. Huge
    // counts are bounded by the file: only the items actually there are read. Each lying sample
    // header stops reading after the first zone, leaving one group and one progress call.
    const Case cases[] = {
        {"negative image length: no image, reading goes on", false, keep, setInt(ZuqItem::imageLength, 0, -5),
         2, 0, 3},
        {"image longer than the file", false, keep, setInt(ZuqItem::imageLength, 0, kIntMax), 0, 0, 0},
        {"image one byte past the end", false, [](ZuqInstrument& in) { in.groups.clear(); },
         [](ZuqFile& f) { return f.replaceInt32(ZuqItem::imageLength, 0, 5 + 10 + 4 + 8 + 4 + 1); }, 0, 0, 0},
        {"huge string count", false, keep, setInt(ZuqItem::stringCount, 0, kIntMax), 0, 5, 0},
        {"negative string count", false, [](ZuqInstrument& in) { in.strings.clear(); },
         setInt(ZuqItem::stringCount, 0, -1), 2, 5, 3},
        {"negative group count", false, keep, setInt(ZuqItem::groupCount, 0, -1), 0, 5, 0},
        {"huge group count", false, keep, setInt(ZuqItem::groupCount, 0, kIntMax), 2, 5, 3},
        {"negative zone count", false, [](ZuqInstrument& in) { in.groups[0].zones.clear(); },
         setInt(ZuqItem::zoneCount, 0, -7), 2, 5, 1},
        {"huge zone count", false, keep, setInt(ZuqItem::zoneCount, 1, kIntMax), 2, 5, 3},
        {"sample frames beyond the file", true,
         firstSample([](ZuqSample& s) { s.frames = std::int64_t{1} << 40; }), intact, 1, 5, 1},
        {"sample frames at the limit of 64 bits", true,
         firstSample(
             [](ZuqSample& s)
             {
                 s.channels = 2;
                 // With 2 channels, the byte size of this frame count does not fit in 64 bits; the
                 // case expects the same result as frames beyond the file.
                 s.frames = std::numeric_limits<std::int64_t>::max();
             }),
         intact, 1, 5, 1},
        {"negative sample frames", true, firstSample([](ZuqSample& s) { s.frames = -8; }), intact, 1, 5, 1},
        {"negative channel count", true, firstSample([](ZuqSample& s) { s.channels = -2; }), intact, 1, 5, 1},
    };
    for (const auto& c : cases)
    {
        auto in = twoGroupInstrument(c.embedded);
        c.shape(in);
        auto file = buildZuq(in);
        ASSERT_TRUE(c.damage(file)) << c.what;
        const std::string path = write(file);

        MInstrument engine;
        FakeDelegate delegate;
        engine.setDelegate(&delegate);
        EXPECT_TRUE(engine.load(path)) << c.what;
        EXPECT_EQ(engine.getNumGroups(), c.groups) << c.what;
        EXPECT_EQ(engine.image.size(), c.imageBytes) << c.what;
        // However large the stored count, the strings read cannot outnumber the bytes in the file.
        EXPECT_LE(engine.stringList.size(), file.bytes.size()) << c.what;
        EXPECT_EQ(static_cast<int>(delegate.progress.size()), c.progressCalls) << c.what;
        // Progress calls are bounded by the number of zone settings records the file could hold.
        EXPECT_LE(delegate.progress.size(), file.bytes.size() / sizeof(MZoneSettings) + 1) << c.what;
    }
}

// ---- load: progress, cancellation, missing samples ------------------------------------------

TEST_F(InstrumentReader, ProgressIsReportedOncePerZoneWithItsGroupAndSampleName)
{
    MInstrument engine;
    FakeDelegate delegate;
    engine.setDelegate(&delegate);
    ASSERT_TRUE(engine.load(write(groupsWithZones({1, 2, 4}))));

    // One report per zone: 1 + 2 + 4 = 7.
    ASSERT_EQ(delegate.progress.size(), 7u);
    const std::vector<std::string> groups = {"G0", "G1", "G1", "G2", "G2", "G2", "G2"};
    const std::vector<std::string> samples = {"g0z0.wav", "g1z0.wav", "g1z1.wav", "g2z0.wav",
                                              "g2z1.wav", "g2z2.wav", "g2z3.wav"};
    for (std::size_t i = 0; i < groups.size(); ++i)
    {
        EXPECT_EQ(delegate.progress[i].group, groups[i]);
        EXPECT_EQ(delegate.progress[i].sample, samples[i]);
    }
    EXPECT_EQ(delegate.progress[0].fraction, 0.0f);
    // The fraction is (group index + zone index / zones in group) / groups. Here (1 + 1/2) / 3 =
    // 0.5, and for progress[4], (2 + 1/4) / 3 = 0.75.
    EXPECT_FLOAT_EQ(delegate.progress[2].fraction, 0.5f);  // zone 1 of 2 in group 1 of 3
    EXPECT_FLOAT_EQ(delegate.progress[4].fraction, 0.75f); // zone 1 of 4 in group 2 of 3
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end(),
                               [](const auto& a, const auto& b) { return a.fraction < b.fraction; }));
}

TEST_F(InstrumentReader, ACancelledLoadKeepsWhatItReadAndReportsFailure)
{
    auto in = groupsWithZones({1, 2, 4});
    // Group 0 is active by its stored flag, so the cancelled load must still keep that flag.
    in.groups[0].settings.active = 1;
    in.settings.masterVolume = -130.0f;

    MInstrument engine;
    FakeDelegate delegate;
    delegate.cancelAtCall = 2; // the second zone of the second group
    engine.setDelegate(&delegate);
    EXPECT_FALSE(engine.load(write(in)));

    // Three reports were made (G0z0, G1z0, G1z1) and the third cancelled, so group G2 is never
    // made.
    EXPECT_EQ(delegate.progress.size(), 3u);
    ASSERT_EQ(engine.getNumGroups(), 2);
    EXPECT_EQ(engine.getGroup(1)->name, "G1");
    EXPECT_EQ(activeFlags(engine), (std::vector<bool>{true, false}));
    EXPECT_EQ(engine.settings.masterVolume, -130.0f);
    EXPECT_GE(delegate.parametersChangedCalls, 1); // the settings in place are derived again
    // The missing zones before the cancel were offered to the delegate, the cancelled one not.
    EXPECT_EQ(delegate.locateRequests.size(), 2u);
}

TEST_F(InstrumentReader, MissingSamplesAreOfferedToTheDelegateAtMostThreeTimes)
{
    struct Case
    {
        const char* what;
        bool withDelegate;
        std::string answer;
        std::size_t asked;
    };
    const Case cases[] = {
        {"no answer", true, "", kMaxLocateAttempts},
        {"an answer that does not load", true, "/nowhere/found.wav", kMaxLocateAttempts},
        {"no delegate", false, "", 0},
    };
    // Five missing zones in the first group, which is more than the attempt limit, and a keyLow in
    // the second group that shows whether reading went on past the dropped zones.
    auto in = groupsWithZones({5, 1});
    in.groups[1].settings.keyLow = 33;
    const std::string path = write(in);
    for (const auto& c : cases)
    {
        MInstrument engine;
        FakeDelegate delegate;
        delegate.locateAnswer = c.answer;
        if (c.withDelegate)
            engine.setDelegate(&delegate);
        ASSERT_TRUE(engine.load(path)) << c.what;
        // Only the first kMaxLocateAttempts missing zones are offered; with no delegate, none are.
        ASSERT_EQ(delegate.locateRequests.size(), c.asked) << c.what;
        for (std::size_t i = 0; i < c.asked; ++i)
            EXPECT_EQ(delegate.locateRequests[i], folder.path() + "/g0z" + std::to_string(i) + ".wav")
                << c.what;
        EXPECT_TRUE(delegate.answerBufferWasZeroed) << c.what;

        // The records of the dropped zones were stepped over.
        ASSERT_EQ(engine.getNumGroups(), 2) << c.what;
        EXPECT_EQ(engine.getGroup(1)->settings.keyLow, 33) << c.what;
        EXPECT_TRUE(engine.getGroup(0)->zones.empty()) << c.what;
    }
}

TEST_F(InstrumentReader, TheStructureGuardIsHeldExceptWhileASampleIsLocated)
{
    MInstrument engine;
    FakeDelegate delegate;
    // The delegate records whether this guard was free at each progress call and each locate call.
    delegate.guard = &engine.getStructureGuard();
    engine.setDelegate(&delegate);
    ASSERT_TRUE(engine.load(write(groupsWithZones({2}))));

    // The guard is held during progress reports and released around each locate, so the delegate
    // can block or take the guard there.
    EXPECT_EQ(delegate.guardFreeDuringProgress, (std::vector<bool>{false, false}));
    EXPECT_EQ(delegate.guardFreeDuringLocate, (std::vector<bool>{true, true}));
    // After load returns, the guard is free for other threads.
    EXPECT_TRUE(freeForOtherThreads(engine.getStructureGuard()));
}

// ---- embedded samples -----------------------------------------------------------------------

TEST_F(InstrumentReader, EmbeddedSamplesAreSteppedOverByTheirStoredSize)
{
    // Runs once with 16-bit and once with float sample data, with use16BitBuffers set to match.
    for (const bool sixteenBit : {true, false})
    {
        const auto sample = [sixteenBit](int channels, std::uint64_t frames)
        { return sixteenBit ? rampSample16(channels, frames) : rampSampleFloat(channels, frames); };
        ZuqInstrument in;
        in.embedded = true;
        in.settings.use16BitBuffers = sixteenBit ? 1 : 0;
        ZuqGroup first;
        first.name = "First";
        first.zones = {
            {"Samples\\a.wav", sample(2, 10), zoneSettingsFor(10)},
            {"Samples\\a.wav", {}, zoneSettingsFor(10)}, // shares the first zone's data
            {"", sample(1, 3), zoneSettingsFor(3)},      // empty names are never shared
            {"", sample(2, 5), zoneSettingsFor(5)},
            {"b.wav", sample(1, 1), zoneSettingsFor(1)},
        };
        ZuqGroup after;
        after.name = "After";
        // The keyLow of 33 can only be read correctly if every sample before it was stepped over
        // by its stored size.
        after.settings.keyLow = 33;
        // A zone in a later group may share the data of a name first seen in an earlier group.
        after.zones = {{"Samples\\a.wav", {}, zoneSettingsFor(10)}};
        in.groups = {first, after};

        MInstrument engine;
        FakeDelegate delegate;
        engine.setDelegate(&delegate);
        ASSERT_TRUE(engine.load(write(in)));
        EXPECT_EQ(delegate.sampleNames(), (std::vector<std::string>{"Samples\\a.wav", "Samples\\a.wav", "",
                                                                    "", "b.wav", "Samples\\a.wav"}));
        ASSERT_EQ(engine.getNumGroups(), 2);
        EXPECT_EQ(engine.getGroup(1)->name, "After");
        EXPECT_EQ(engine.getGroup(1)->settings.keyLow, 33);
        EXPECT_TRUE(delegate.locateRequests.empty()) << "every embedded sample opens";
        EXPECT_EQ(engine.getGroup(0)->zones.size(), 5u);
        ASSERT_EQ(engine.getGroup(1)->zones.size(), 1u);
        // The shared zone in the second group has the 10 frames of the first group's sample.
        EXPECT_EQ(engine.getGroup(1)->zones[0]->getSoundFile()->getNumFrames(), 10u) << "the shared sample";
    }
}

TEST_F(InstrumentReader, TheEmbeddedFileStaysOpenUntilTheInstrumentLetsGoOfIt)
{
    const std::string embedded = write(twoGroupInstrument(true), "embedded.zuq");
    const std::string plain = write(twoGroupInstrument(false), "plain.zuq");
    auto badVersion = buildZuq(twoGroupInstrument(false));
    ASSERT_TRUE(badVersion.replaceInt32(ZuqItem::version, 0, 199));
    const std::string refused = write(badVersion, "refused.zuq");

    const int filesBefore = openFileCount();
    {
        MInstrument engine;
        // Measured after the engine is made, so the engine's own descriptors are not counted as
        // files the reader opened.
        const int closed = openFileCount();
        const int open = closed + 1;

        EXPECT_TRUE(engine.load(embedded));
        EXPECT_EQ(openFileCount(), open);
        // Reloading the same embedded file keeps one descriptor open, not two.
        EXPECT_TRUE(engine.load(embedded)); // the next load closes the previous file
        EXPECT_EQ(openFileCount(), open);
        EXPECT_TRUE(engine.load(plain));
        // A plain file needs no open file, so the embedded one is closed.
        EXPECT_EQ(openFileCount(), closed);

        FakeDelegate canceller;
        canceller.cancelAtCall = 1;
        engine.setDelegate(&canceller);
        // Cancelled at the first zone, the load reports failure but keeps the file open; clear
        // releases it.
        EXPECT_FALSE(engine.load(embedded)); // zones already read may use the file
        EXPECT_EQ(openFileCount(), open);
        engine.clear();
        EXPECT_EQ(openFileCount(), closed);

        // Clearing the recorded progress lets the same canceller cancel this load too, as the
        // false result shows; a plain file leaves nothing open.
        canceller.progress.clear();
        EXPECT_FALSE(engine.load(plain));
        EXPECT_EQ(openFileCount(), closed);

        engine.setDelegate(nullptr);
        EXPECT_TRUE(engine.load(embedded));
        // A refused head clears the instrument, and with it the embedded file of the load before.
        EXPECT_FALSE(engine.load(refused));
        EXPECT_EQ(openFileCount(), closed);

        EXPECT_TRUE(engine.load(embedded));
        EXPECT_EQ(openFileCount(), open);
    }
    // Destroying the engine closes its embedded file.
    EXPECT_EQ(openFileCount(), filesBefore);
}

TEST_F(InstrumentReader, AnEmbeddedFlagTheFileCannotGiveCountsAsSet)
{
    auto file = buildZuq(twoGroupInstrument(false));
    // Removing the embedded flag removes everything after it, so the reader cannot read the flag
    // and treats it as set. The file stays open while the title is empty, and only clear releases
    // it.
    ASSERT_TRUE(file.cut(ZuqItem::embeddedFlag));
    MInstrument engine;
    const int closed = openFileCount();
    ASSERT_TRUE(engine.load(write(file)));
    EXPECT_EQ(openFileCount(), closed + 1);
    EXPECT_TRUE(engine.title.empty());
    engine.clear();
    EXPECT_EQ(openFileCount(), closed);
}
