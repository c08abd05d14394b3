#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

namespace plugintest
{

// The settings key of the instrument search path: the plug-in code 'Pzhk' read big-endian,
// printed signed, and ".instruments".
inline const char* const kSearchPathKey = "1350199403.instruments";

// Writes one value into the settings file that a plug-in instance reads when it is created,
// below the given home folder (the one the tests and benchmarks point HOME at). False when the
// file cannot be saved.
inline bool storePluginSetting(const std::string& home, const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "pluginsettings";
    options.filenameSuffix = "dat";
    options.folderName = "Tarvo Sampler Player";
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    juce::PropertiesFile settings(
        juce::File(home).getChildFile(".config/Tarvo Sampler Player/pluginsettings.dat"), options);
    settings.setValue(key, value);
    return settings.save();
}

} // namespace plugintest
