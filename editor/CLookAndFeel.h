#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How the framework's own components of the editor draw (combo boxes, popup menus, buttons,
// scroll bars, progress bars): the third-generation look with four base colours of its own, a
// plainer popup-menu font, a light menu bar, flat-sided combo-box buttons and no toolbar
// background. Each processor owns one and makes it the process's default. Message thread only,
// apart from construction and destruction.
class CLookAndFeel : public juce::LookAndFeel_V3
{
public:
    static constexpr juce::uint32 kButtonColour = 0xfffffafa;
    static constexpr juce::uint32 kScrollBarThumbColour = 0xffd3d3d3;
    static constexpr juce::uint32 kProgressBackgroundColour = 0xff00ffff;
    static constexpr juce::uint32 kProgressForegroundColour = 0xff87ceeb;
    static constexpr juce::uint32 kMenuBarColour = 0xffd3d3d3;
    static constexpr float kPopupMenuFontHeight = 15.0f;

    CLookAndFeel();

    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CLookAndFeel)
};
