#pragma once

#include <juce_core/juce_core.h>

// The instrument files below a search path, as the processor lists them for its programs.

// Every file below the folders of a ";"-separated search path (a double-quoted folder may
// hold ";"), at any depth, hidden ones included, whose name matches "*.zuq" without regard
// to case. Symbolic links are followed but never into a cycle. A missing folder adds nothing;
// a file reached through two folders is listed twice. Sorted by the natural order of the
// upper-cased full paths ("PIANO 2" before "PIANO 10"). Any thread (walks folders).
juce::Array<juce::File> findInstrumentFiles(const juce::String& folders);

// Full path of a listed file to the title read from its head.
using InstrumentTitles = juce::HashMap<juce::String, juce::String>;
constexpr int kInstrumentTitleSlots = 101;

// findInstrumentFiles without the files whose head cannot be read or whose vendor text is
// empty, into `files` (emptied first), and the title of each listed file into `titles`.
// Any thread (reads two heads per file).
void scanInstruments(const juce::String& folders, juce::Array<juce::File>& files, InstrumentTitles& titles);
