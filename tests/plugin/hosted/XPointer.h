#pragma once

// What a user does at the X display of a hosted editor test: the pointer moved and clicked and
// keys typed with xdotool, windows found by their names, screenshots written to the build
// tree's screenshot folder.

#include "TestHostSession.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace hostedtest
{

constexpr int kXToolLimitMs = 10000;
// How long the message loop runs after each pointer step, so that the plug-in's window handles
// it.
constexpr int kPointerSettleMs = 300;

inline bool hasDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

// ZUQ_SCREENSHOT_DIR, when set, takes the place of the build tree's folder, so that runs of one
// test at once (../shared/tools/repeat-test.sh) each keep their own screenshots.
inline juce::File screenshot(const juce::String& name)
{
    const char* elsewhere = std::getenv("ZUQ_SCREENSHOT_DIR");
    const juce::File folder(elsewhere != nullptr && *elsewhere != 0 ? juce::String::fromUTF8(elsewhere)
                                                                    : juce::String(ZUQ_TEST_SCREENSHOT_DIR));
    folder.createDirectory();
    return folder.getChildFile(name + ".png");
}

// Runs xdotool with the arguments; false when it cannot run or fails. Its output goes to
// `output` when given.
inline bool xdotool(const juce::StringArray& arguments, juce::String* output = nullptr)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return false;
    const auto text = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish(kXToolLimitMs))
    {
        process.kill();
        return false;
    }
    if (output != nullptr)
        *output = text;
    return process.getExitCode() == 0;
}

// One step at the display, then the message loop runs for settleMs.
inline bool userStep(const juce::StringArray& arguments, int settleMs = kPointerSettleMs)
{
    const bool done = xdotool(arguments);
    testhost::Session::runMessageLoop(settleMs);
    return done;
}

inline bool moveTo(juce::Point<int> point)
{
    return userStep({"mousemove", juce::String(point.x), juce::String(point.y)});
}

// `clicks` clicks of the left button where the pointer is, as quickly as a hand clicks twice.
inline bool clickHere(int clicks, int settleMs = kPointerSettleMs)
{
    constexpr int kBetweenClicksMs = 80;
    return userStep(
        {"click", "--repeat", juce::String(clicks), "--delay", juce::String(kBetweenClicksMs), "1"},
        settleMs);
}

// The left button pressed where the pointer is, held for holdMs while the plug-in runs, and
// released.
inline bool pressHere(int holdMs, int settleMs = kPointerSettleMs)
{
    return userStep({"mousedown", "1"}, holdMs) && userStep({"mouseup", "1"}, settleMs);
}

// A key by its X name ("Escape") to the window that has the keyboard focus.
inline bool typeKey(const juce::String& key)
{
    return userStep({"key", key});
}

// The whole screen of the display; empty when it cannot be read.
inline juce::Rectangle<int> screenArea()
{
    juce::String size;
    if (!xdotool({"getdisplaygeometry"}, &size))
        return {};
    const auto sides = juce::StringArray::fromTokens(size.trim(), " ", "");
    return sides.size() == 2 ? juce::Rectangle<int>(sides[0].getIntValue(), sides[1].getIntValue())
                             : juce::Rectangle<int>();
}

// The X ids of the windows the display shows whose name is the whole of `name`.
inline juce::StringArray visibleWindowIds(const juce::String& name)
{
    juce::String ids;
    if (!xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"}, &ids))
        return {};
    return juce::StringArray::fromLines(ids.trim());
}

inline int visibleWindowsNamed(const juce::String& name)
{
    return visibleWindowIds(name).size();
}

// Where on the screen the windows of that name lie, as X reports them.
inline std::vector<juce::Rectangle<int>> visibleWindowAreas(const juce::String& name)
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& id : visibleWindowIds(name))
    {
        juce::String shell; // lines X=..., Y=..., WIDTH=..., HEIGHT=...
        if (!xdotool({"getwindowgeometry", "--shell", id}, &shell))
            continue;
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines(shell))
            values.set(line.upToFirstOccurrenceOf("=", false, false),
                       line.fromFirstOccurrenceOf("=", false, false));
        areas.emplace_back(values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
                           values["HEIGHT"].getIntValue());
    }
    return areas;
}

// How far a point lies outside an area: 0 inside it.
inline int distanceOutside(juce::Rectangle<int> area, juce::Point<int> point)
{
    const int dx = std::max({area.getX() - point.x, 0, point.x - area.getRight()});
    const int dy = std::max({area.getY() - point.y, 0, point.y - area.getBottom()});
    return juce::roundToInt(std::hypot(dx, dy));
}

} // namespace hostedtest
