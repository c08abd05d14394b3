#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob of the player panel drawn as one frame of a film strip: a single image that
// holds every position of the knob, stacked from top to bottom or running left to right. The
// value runs from 0 to 1 and changes by vertical drags and the mouse wheel, as any rotary
// slider's does. Message thread only.
class CKnob : public juce::Slider
{
public:
    enum ColourIds
    {
        // Fill of a knob that has no strip to show.
        placeholderColourId = 0x2001000,
    };
    static constexpr juce::uint32 kPlaceholderArgb = 0xffd3d3d3;

    CKnob();

    // Takes the strip: one wider than tall runs left to right, any other is stacked from top
    // to bottom; frames are square and the knob takes the size of one. An empty image leaves
    // the knob's size and frames as they were and makes it paint its placeholder.
    void setImage(const juce::Image& strip);
    // Cuts the strip into n frames along its length (n below 1 is ignored) and takes the size
    // of one.
    void setFrameCount(int n);

    const juce::Image& getImage() const noexcept { return image; }
    int getFrameCount() const noexcept { return frameCount; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    bool isVerticalStrip() const noexcept { return verticalStrip; }
    // The frame the current value shows. Frame 0 covers the first two steps of the range and
    // the last frame only its very top.
    int getFrameIndex();

    void paint(juce::Graphics& g) override;

private:
    // A strip whose frames are too small to hold a pixel shows the placeholder instead.
    bool hasFrames() const noexcept;
    juce::Colour placeholderColour() const;
    void resizeToFrame();

    juce::Image image;
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool verticalStrip = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKnob)
};
