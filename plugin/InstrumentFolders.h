#pragma once

#include <juce_core/juce_core.h>

// The instrument search path a processor starts with.

// Folder beside the plug-in's module file: the module's name without its extension plus
// ".instruments". A module inside a VST3 bundle (NAME.vst3/Contents/<arch>/NAME.so) counts
// as the bundle folder, so both formats installed side by side find the same folder.
// An empty module path gives an empty result.
juce::String defaultInstrumentFolder(const juce::String& modulePath);

// The saved search path when, taken as one path, it names an existing file or folder;
// otherwise (empty, gone, relative, or a list of several folders) the default folder.
juce::String initialInstrumentFolders(const juce::String& saved, const juce::String& defaultFolder);
