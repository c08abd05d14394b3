/*
 * Turns the knob's value into one square frame of a film strip and paints it, or fills the knob
 * with a placeholder colour when there is no usable strip. setImage and setFrameCount set the
 * frame size and count, and each then resizes the knob to one frame. paint asks getFrameIndex for
 * the frame and copies it from the strip.
 */
#include "CKnob.h"

#include <algorithm>

CKnob::CKnob() : juce::Slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setTextBoxIsEditable(false);
    setRange(0.0, 1.0, 0.0);
}

void CKnob::setImage(const juce::Image& strip)
{
    image = strip;
    if (!image.isValid())
    {
        repaint();
        return;
    }
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Example: a 64 by 640 strip is stacked, its side is 64, and it gets 10 frames; any remainder
    // of a frame is dropped.
    verticalStrip = height >= width;
    const int side = verticalStrip ? width : height;
    frameCount = (verticalStrip ? height : width) / side;
    frameWidth = side;
    frameHeight = side;
    resizeToFrame();
}

void CKnob::setFrameCount(int n)
{
    if (n < 1)
        return;
    frameCount = n;
    const int width = image.isValid() ? image.getWidth() : 0;
    const int height = image.isValid() ? image.getHeight() : 0;
    // With no image, both sizes are 0, so hasFrames stays false.
    frameWidth = verticalStrip ? width : width / n;
    frameHeight = verticalStrip ? height / n : height;
    resizeToFrame();
}

void CKnob::resizeToFrame()
{
    setSize(frameWidth, frameHeight);
    repaint();
}

int CKnob::getFrameIndex()
{
    if (frameCount < 1)
        return 0;
    const double step = getMaximum() / frameCount;
    // Example with range 0 to 1 and 10 frames: the step is 0.1, so 0.25 gives 2.5 steps and frame
    // 1, and 1.0 gives frame 9.
    const double steps = valueToProportionOfLength(getValue()) / step;
    // Bounded before the conversion: a range that makes the step 0 or NaN shows frame 0.
    if (!(steps >= 1.0))
        return 0;
    const int index = static_cast<int>(std::min(steps, static_cast<double>(frameCount))) - 1;
    return juce::jlimit(0, frameCount - 1, index);
}

bool CKnob::hasFrames() const noexcept
{
    return image.isValid() && frameCount >= 1 && frameWidth > 0 && frameHeight > 0;
}

juce::Colour CKnob::placeholderColour() const
{
    // The knob's own colour, or one from its look and feel, wins over the built-in grey.
    if (isColourSpecified(placeholderColourId) || getLookAndFeel().isColourSpecified(placeholderColourId))
        return findColour(placeholderColourId);
    return juce::Colour(kPlaceholderArgb);
}

void CKnob::paint(juce::Graphics& g)
{
    if (!hasFrames())
    {
        g.fillAll(placeholderColour());
        return;
    }
    const int index = getFrameIndex();
    const int sourceX = verticalStrip ? 0 : frameWidth * index;
    const int sourceY = verticalStrip ? frameHeight * index : 0;
    g.setOpacity(1.0f);
    g.drawImage(image, 0, 0, frameWidth, frameHeight, sourceX, sourceY, frameWidth, frameHeight);
}
