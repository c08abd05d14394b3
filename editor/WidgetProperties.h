#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor reads from a panel widget's properties: the layout's attributes kept under
// their names, and the editor's own marks.
namespace widgetprops
{

// The layout's numbered attributes, each kept under its own name.
constexpr const char* kImage = "1";
constexpr const char* kFunction = "2";
constexpr const char* kToggle = "3";
constexpr const char* kRange = "4";
constexpr const char* kJustification = "5";
constexpr const char* kFontName = "6";
constexpr const char* kFontHeight = "7";
constexpr const char* kText = "8";
constexpr const char* kGroups = "9";
constexpr const char* kNote = "10";
constexpr const char* kFrames = "11";
// Set on a momentary note button between its note-on and its note-off.
constexpr const char* kWasDown = "wasDown";
// The component name of a note button while the editor itself changes its look.
constexpr const char* kReflectingName = "reflecting";

// functionIdOf a widget without an integer function id.
constexpr int kNoFunction = -1;

// Function ids the editor's frame and menus act on; the control map holds the others.
constexpr int kTitleId = 1;     // labels: the title; a click opens the instrument menu
constexpr int kGroupNameId = 2; // labels: the current group; a click opens the group menu
constexpr int kActiveGroupsId = 3;
constexpr int kNoteButtonId = 10;

// The widget's integer function id, or kNoFunction when it has none or a text.
inline int functionIdOf(const juce::Component& widget)
{
    const auto& value = widget.getProperties()[kFunction];
    return value.isInt() ? static_cast<int>(value) : kNoFunction;
}

inline bool hasFunctionId(const juce::Component& widget, int id)
{
    return functionIdOf(widget) == id;
}

// The widget's group list text; empty when it has none.
inline juce::String groupListOf(const juce::Component& widget)
{
    return widget.getProperties()[kGroups].toString();
}

// A note button's note; 0 when it has none.
inline int noteOf(const juce::Component& widget)
{
    return static_cast<int>(widget.getProperties()[kNote]);
}

} // namespace widgetprops
