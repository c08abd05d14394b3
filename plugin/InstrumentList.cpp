/*
 * Lists instrument files under a search path and keeps those whose head gives a vendor text,
 * recording each kept file's title. findInstrumentFiles walks and sorts; scanInstruments reads
 * each head through MInstrument::readInfo, with true to fill the vendor and false the title.
 */
#include "InstrumentList.h"

#include "engine/MInstrument.h"

#include <algorithm>

namespace
{
constexpr const char* kInstrumentPattern = "*.zuq";
} // namespace

juce::Array<juce::File> findInstrumentFiles(const juce::String& folders)
{
    juce::Array<juce::File> files;
    const juce::FileSearchPath searchPath(folders);
    for (int i = 0; i < searchPath.getNumPaths(); ++i)
    {
        const juce::File folder = searchPath[i];
        if (!folder.isDirectory())
            continue;
        // JUCE's own pattern match is case-sensitive where file names are: filter here.
        for (const auto& file :
             folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
            if (file.getFileName().matchesWildcard(kInstrumentPattern, true))
                files.add(file);
    }
    std::sort(
        files.begin(), files.end(),
        [](const juce::File& a, const juce::File& b)
        { return a.getFullPathName().toUpperCase().compareNatural(b.getFullPathName().toUpperCase()) < 0; });
    return files;
}

void scanInstruments(const juce::String& folders, juce::Array<juce::File>& files, InstrumentTitles& titles)
{
    // Only files is emptied; titles keeps entries from earlier scans, including files no longer
    // listed.
    files.clearQuick();
    for (const auto& file : findInstrumentFiles(folders))
    {
        const std::string path = file.getFullPathName().toStdString();
        std::string vendor;
        MInstrument::readInfo(path, vendor, true);
        // A file whose vendor comes back empty is skipped and gets no title.
        if (vendor.empty())
            continue;
        std::string title;
        MInstrument::readInfo(path, title, false);
        files.add(file);
        // Keyed by full path, so a file listed twice stores its title once.
        titles.set(file.getFullPathName(), juce::String::fromUTF8(title.c_str()));
    }
}
