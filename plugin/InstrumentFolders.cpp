/*
 * Derives a default instrument folder from the plug-in module's path and chooses between a saved
 * search path and that default. Paths are taken apart on the platform separator as strings only;
 * just initialInstrumentFolders looks at the file system.
 */
#include "InstrumentFolders.h"

#include <cstring>

namespace
{
constexpr const char* kInstrumentFolderSuffix = ".instruments";
constexpr const char* kBundleSuffix = ".vst3";
constexpr const char* kBundleContentsFolder = "Contents";

juce::String parentOf(const juce::String& path)
{
    return path.upToLastOccurrenceOf(juce::File::getSeparatorString(), false, false);
}

juce::String nameOf(const juce::String& path)
{
    return path.fromLastOccurrenceOf(juce::File::getSeparatorString(), false, false);
}

// NAME.vst3/Contents/<arch>/NAME.so gives NAME.vst3; any other path stays as it is.
juce::String moduleOrBundle(const juce::String& modulePath)
{
    const juce::String archFolder = parentOf(modulePath);
    const juce::String contents = parentOf(archFolder);
    const juce::String bundle = parentOf(contents);
    // For /x/Synth.vst3/Contents/x86_64-linux/Synth.so, contents is named Contents and the bundle
    // /x/Synth.vst3 ends in ".vst3" with a longer name, so the bundle stands for the module.
    if (nameOf(contents) == kBundleContentsFolder && bundle.endsWithIgnoreCase(kBundleSuffix) &&
        nameOf(bundle).length() > static_cast<int>(std::strlen(kBundleSuffix)))
        return bundle;
    return modulePath;
}
} // namespace

juce::String defaultInstrumentFolder(const juce::String& modulePath)
{
    if (modulePath.isEmpty())
        return {};
    const juce::String module = moduleOrBundle(modulePath);
    juce::String name = nameOf(module);
    const int lastStop = name.lastIndexOfChar('.');
    // Only the last extension is cut, and a name starting with its only dot stays whole;
    // "Synth.vst3" becomes "Synth", giving /x/Synth.instruments.
    if (lastStop > 0)
        name = name.substring(0, lastStop);
    return parentOf(module) + juce::File::getSeparatorString() + name + kInstrumentFolderSuffix;
}

juce::String initialInstrumentFolders(const juce::String& saved, const juce::String& defaultFolder)
{
    if (juce::File::isAbsolutePath(saved) && juce::File(saved).exists())
        return saved;
    return defaultFolder;
}
