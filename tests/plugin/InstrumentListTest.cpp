/*
 * Tests the search for instrument files and the scan that reads their heads. findInstrumentFiles
 * walks each folder of a ';' search path at any depth, including hidden folders. It keeps files
 * whose extension is .zuq in any case and sorts the combined list in natural order of upper-cased
 * paths. scanInstruments also drops files without a readable head or a vendor, and records each
 * kept file's title by full path. The fixture class gives each test a temporary folder and helpers
 * for paths below it.
 */
#include "InstrumentFixtures.h"

#include "plugin/InstrumentList.h"
#include "support/TempFolder.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// Paths relative to the temporary root keep the expected lists independent of where that folder
// lives.
juce::StringArray relativePaths(const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add(file.getRelativePathFrom(root));
    return paths;
}

class InstrumentListTest : public ::testing::Test
{
protected:
    // A single zero byte is enough here, since findInstrumentFiles goes by file name alone.
    void touch(const std::string& relative)
    {
        ASSERT_TRUE(testsupport::writeFile(folder.file(relative), {0}));
    }
    juce::File root() const { return juce::File(folder.path()); }
    juce::String at(const std::string& relative) const
    {
        return juce::String(folder.path()) + "/" + relative;
    }

    testsupport::TempFolder folder;
};

TEST_F(InstrumentListTest, FindsZuqFilesAtAnyDepthInNaturalOrderOfUpperCasedPaths)
{
    for (const char* name : {"A/Piano 10.zuq", "A/Piano 2.zuq", "A/piano 1.zuq", "A/b.zuq", "A/B2.ZUQ",
                             "A/Sub/Deep/c.Zuq", "A/.hidden/h.zuq", "A/notes.txt", "A/zuq", "A/x.zuq.bak"})
        touch(name);
    const auto files = findInstrumentFiles(at("A"));
    EXPECT_EQ(relativePaths(files, root()),
              juce::StringArray({"A/.hidden/h.zuq", "A/b.zuq", "A/B2.ZUQ", "A/piano 1.zuq", "A/Piano 2.zuq",
                                 "A/Piano 10.zuq", "A/Sub/Deep/c.Zuq"}));
}

TEST_F(InstrumentListTest, SplitsTheSearchPathAndSortsAcrossItsFolders)
{
    touch("One/b.zuq");
    touch("One/A.ZUQ");
    // This folder's name holds ';', so the search path must quote it, or it would split into two
    // missing folders.
    touch("Two;Three/c.zuq");
    // A missing folder adds nothing; a file reached through two folders is listed twice.
    const juce::String searchPath =
        at("One") + "; " + at("Gone") + ";\"" + at("Two;Three") + "\";;" + at("One") + " ";
    // Spaces around entries are trimmed and ";;" gives an empty entry that adds nothing. Sorting
    // runs over the whole list, so both copies of each file in One sit together.
    EXPECT_EQ(relativePaths(findInstrumentFiles(searchPath), root()),
              juce::StringArray({"One/A.ZUQ", "One/A.ZUQ", "One/b.zuq", "One/b.zuq", "Two;Three/c.zuq"}));
    // An empty search path finds nothing.
    EXPECT_TRUE(findInstrumentFiles({}).isEmpty());
}

TEST_F(InstrumentListTest, DoesNotFollowALinkIntoACycle)
{
    touch("Loop/a.zuq");
    // "again" points back at Loop, so a walk that followed it would reach Loop/again/a.zuq and so
    // on without end. Only the one real file may appear.
    ASSERT_EQ(symlink(at("Loop").toRawUTF8(), at("Loop/again").toRawUTF8()), 0);
    EXPECT_EQ(relativePaths(findInstrumentFiles(at("Loop")), root()), juce::StringArray({"Loop/a.zuq"}));
}

// "anonymous" has no vendor, "text" has no readable head, and "empty" holds one zero byte; only
// the two complete fixtures survive, each with its own title.
TEST_F(InstrumentListTest, LeavesOutFilesWithoutAReadableHeadOrAVendorAndKeepsTitles)
{
    plugintest::FixtureInstrument fixture;
    fixture.title = "Grand";
    ASSERT_TRUE(plugintest::writeFixtureInstrument(folder.file("L/grand.zuq"), fixture));
    fixture.title = "Upright";
    ASSERT_TRUE(plugintest::writeFixtureInstrument(folder.file("L/upright.zuq"), fixture));
    fixture.vendor.clear();
    ASSERT_TRUE(plugintest::writeFixtureInstrument(folder.file("L/anonymous.zuq"), fixture));
    ASSERT_TRUE(testsupport::writeFile(folder.file("L/text.zuq"), {'h', 'e', 'l', 'l', 'o'}));
    touch("L/empty.zuq");

    juce::Array<juce::File> files;
    // Titles are keyed by the file's full path text.
    InstrumentTitles titles(kInstrumentTitleSlots);
    scanInstruments(at("L"), files, titles);
    EXPECT_EQ(relativePaths(files, root()), juce::StringArray({"L/grand.zuq", "L/upright.zuq"}));
    EXPECT_EQ(titles[at("L/grand.zuq")], "Grand");
    EXPECT_EQ(titles[at("L/upright.zuq")], "Upright");
}

} // namespace
