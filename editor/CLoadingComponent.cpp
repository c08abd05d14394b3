/*
 * Shows a loading overlay over a parent component: a base fill, a spinner, a hint text and a
 * progress bar stacked in a centred column. showOver attaches the overlay and resizes it to cover
 * the parent.
 */
#include "CLoadingComponent.h"

namespace
{
constexpr float kHintContrast = 0.7f;
constexpr float kBarContrast = 0.5f;
} // namespace

// The bar and the spinner show, and run their timers, only while the overlay does.
CLoadingComponent::CLoadingComponent()
{
    addChildComponent(progressBar);
    hintLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(hintLabel);
    addChildComponent(spinner);
}

void CLoadingComponent::visibilityChanged()
{
    progressBar.setVisible(isVisible());
    spinner.setVisible(isVisible());
}

void CLoadingComponent::setBaseColour(juce::Colour colour)
{
    baseColour = colour;
    // The hint and the bar are derived from the base colour, so one call recolours the whole
    // overlay.
    hintLabel.setColour(juce::Label::textColourId, colour.contrasting(kHintContrast));
    progressBar.setColour(juce::ProgressBar::foregroundColourId, colour.contrasting(kBarContrast));
    progressBar.setColour(juce::ProgressBar::backgroundColourId, colour);
    repaint();
}

void CLoadingComponent::showOver(juce::Component& parent)
{
    setVisible(true);
    if (getParentComponent() != &parent)
        parent.addAndMakeVisible(this);
    // The overlay covers the whole parent, which resized then lays out.
    setBounds(parent.getLocalBounds());
}

void CLoadingComponent::paint(juce::Graphics& g)
{
    g.fillAll(baseColour);
}

void CLoadingComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The spinner's top is offset by half the column height, so the spinner, label and bar
    // together sit centred vertically.
    spinner.setBounds((w - kSpinnerSize) / 2, (h - kPlacedColumnHeight) / 2, kSpinnerSize, kSpinnerSize);
    hintLabel.setBounds(0, spinner.getBottom() + kGap, w, kLabelHeight);
    progressBar.setBounds(kBarInset, hintLabel.getBottom() + kGap, w - 2 * kBarInset, kBarHeight);
}
