#pragma once

#include "CSpinner.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The cover the editor shows while an instrument takes long to load: a fill in the
// instrument's colour and, in a column a little below the middle, a spinner, "Please wait..."
// and a bar that follows the load's progress. Message thread only.
class CLoadingComponent : public juce::Component
{
public:
    static constexpr juce::uint32 kDefaultBaseColour = 0xffd3d3d3;
    static constexpr const char* kHintText = "Please wait...";
    static constexpr int kSpinnerSize = 50;
    static constexpr int kGap = 10;
    static constexpr int kLabelHeight = 50;
    static constexpr int kBarInset = 50;
    static constexpr int kBarHeight = 25;
    // The column is placed as if it were this high, which puts it 10 pixels below the middle.
    static constexpr int kPlacedColumnHeight = 125;

    CLoadingComponent();

    // The fill; the hint and the bar take colours that stand out against it.
    void setBaseColour(juce::Colour colour);
    juce::Colour getBaseColour() const noexcept { return baseColour; }
    // Shows the cover in front of everything in `parent`, over its whole area.
    void showOver(juce::Component& parent);
    // The load's fraction, 0 to 1; anything else makes the bar run without a value. The bar
    // reads it on its own timer.
    void setProgress(double fraction) noexcept { progress = fraction; }
    double getProgress() const noexcept { return progress; }

    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    juce::Label& getHintLabel() noexcept { return hintLabel; }
    CSpinner& getSpinner() noexcept { return spinner; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    // Declared before the bar, which reads it by reference.
    double progress = -1.0;
    juce::ProgressBar progressBar{progress};
    juce::Label hintLabel{"Hint", kHintText};
    CSpinner spinner;
    juce::Colour baseColour{kDefaultBaseColour};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CLoadingComponent)
};
