/*
 * Checks how the player picks its instrument folders: the default folder derived from the plug-in
 * module's path, and whether a saved search path is taken as it stands or replaced by a fallback.
 * Each test runs a table of cases and names the input in any failure message.
 */
#include "plugin/InstrumentFolders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

// The module's last extension is replaced by ".instruments", and a name without one gets it
// appended. The search for the extension starts after the name's first character, so "/opt/x/.so"
// keeps ".so" whole, while ".hidden.so" loses only ".so".
TEST(InstrumentFolders, DefaultFolderIsBesideTheModuleNamedWithoutItsExtension)
{
    struct Case
    {
        const char* module;
        const char* expected;
    };
    // A module under "<name>.vst3/Contents/<arch>/", with ".vst3" in any case, yields a folder
    // beside the bundle. A "Resources" layout, or a bundle named only ".vst3", falls back to the
    // module's own folder. An empty module path gives an empty result.
    const Case cases[] = {
        {"/usr/lib/vst/Player.so", "/usr/lib/vst/Player.instruments"},
        {"/home/u/.vst/Tarvo Sampler Player.so", "/home/u/.vst/Tarvo Sampler Player.instruments"},
        {"/opt/a.b/plugin", "/opt/a.b/plugin.instruments"},
        {"/opt/x/name.with.dots.so", "/opt/x/name.with.dots.instruments"},
        {"/opt/x/.so", "/opt/x/.so.instruments"},            // a leading full stop is part of the name
        {"/opt/x/.hidden.so", "/opt/x/.hidden.instruments"}, // cut only after the first character
        // Inside a VST3 bundle the bundle folder counts as the module file.
        {"/home/u/.vst3/Tarvo Sampler Player.vst3/Contents/x86_64-linux/Tarvo Sampler Player.so",
         "/home/u/.vst3/Tarvo Sampler Player.instruments"},
        {"/v/Other.VST3/Contents/x86_64-linux/Other.so", "/v/Other.instruments"},
        // Only a real bundle layout counts.
        {"/v/Other.vst3/Resources/x86_64-linux/Other.so",
         "/v/Other.vst3/Resources/x86_64-linux/Other.instruments"},
        {"/v/.vst3/Contents/x86_64-linux/Other.so", "/v/.vst3/Contents/x86_64-linux/Other.instruments"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultInstrumentFolder(c.module), juce::String(c.expected)) << c.module;
}

// A saved value is kept only when it names a single path that exists, whether folder or file. A
// ';' list, a missing path, a relative name or an empty value all give the fallback.
TEST(InstrumentFolders, SavedPathIsTakenOnlyWhenItNamesOneExistingPath)
{
    const testsupport::TempFolder temp;
    const juce::File root(temp.path());
    ASSERT_TRUE(root.getChildFile("A").createDirectory());
    ASSERT_TRUE(root.getChildFile("B").createDirectory());
    ASSERT_TRUE(root.getChildFile("file.zuq").create());
    const juce::String a = root.getChildFile("A").getFullPathName();
    const juce::String b = root.getChildFile("B").getFullPathName();
    // The fallback is never created on disk, yet is returned as given, so it is not checked for
    // existence.
    const juce::String fallback = "/default/Player.instruments";

    struct Case
    {
        juce::String saved;
        juce::String expected;
    };
    const Case cases[] = {
        {a, a},
        {root.getChildFile("file.zuq").getFullPathName(), root.getChildFile("file.zuq").getFullPathName()},
        {a + ";" + b, fallback},
        {root.getChildFile("Gone").getFullPathName(), fallback},
        {"A", fallback},
        {{}, fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(initialInstrumentFolders(c.saved, fallback), c.expected) << c.saved;
}

} // namespace
