#pragma once

// A test instrument's skin as a musician would meet it: a vintage keys panel whose layout uses
// every widget kind with images of its own (film-strip knobs, stacked and side by side, an
// analogue needle meter, LED ladders and a signal lamp, a fader cap, switches and arrow
// buttons), drawn here for the tests, on a panel background that carries the unlit parts.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostedtest
{

struct Skin
{
    // The player layout, its images inside.
    std::string layoutXml;
    // The panel background as a PNG file, the instrument's own image.
    std::vector<std::uint8_t> background;
    juce::Rectangle<int> panel;
    // Where the level meters are: the only widgets that move while notes play.
    std::vector<juce::Rectangle<int>> meters;
    // Keys the on-screen keyboard shows; notes outside them leave it as it is.
    int lowestKey = 0;
    int highestKey = 0;
};

Skin makeSkin();

// The panel background of a plain layout of labels, one knob, a row of text buttons and a
// keyboard, in the skin's style: a header band behind the labels, a plate under the knob and
// one under the buttons, each captioned, and a well for the keyboard, all placed by the
// layout's own widget positions. The PNG file's bytes.
std::vector<std::uint8_t> makeControlsBackground(const std::string& layoutXml);

} // namespace hostedtest
