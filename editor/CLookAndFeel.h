#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How the framework's own components of the editor draw (combo boxes, popup menus, buttons,
// scroll bars, progress bars): the third-generation look with four base colours of its own, a
// plainer popup-menu font, a light menu bar, flat-sided combo-box buttons and no toolbar
// background. Each processor owns one and makes it the process's default: the default is
// always the object of the newest processor still alive, so that when the newest goes, the
// panels of the others keep this look instead of falling back to the framework's own. Message
// thread only, apart from construction, destruction and makeDefault.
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
    // Any thread. When this object was the default, the newest one still alive takes over (the
    // framework's own look when none is), on the message thread.
    ~CLookAndFeel() override;

    // Any thread (the processor's constructing one): this object is the newest alive from now
    // on, and so the default; the framework is told on the message thread, at once when called
    // there, else later.
    void makeDefault();
    // Message thread: popup menus highlight their item in an instrument's colour, with text in
    // black or white, whichever contrasts with it. The default shows it at once, in every editor
    // of the process; `own`, the object of the instance that shows the instrument (may be null),
    // keeps it for the time it becomes the default again.
    static void showInstrumentHighlight(CLookAndFeel* own, juce::Colour instrumentColour);
    // Message thread: the newest object alive becomes the default, with the highlight of its own
    // instrument; the framework's own look when none is alive.
    static void updateDefault();

    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;

private:
    // Message thread: the popup-menu highlight of this object's own instrument.
    void showOwnHighlight();

    // The highlight of this object's own instrument; the base's until one is shown.
    juce::Colour highlightBackground;
    juce::Colour highlightText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CLookAndFeel)
};
