/*
 * Picks one frame of the strip from the level's depth in the dB range and draws only that frame,
 * with the component sized to one frame.
 */
#include "RVUMeter.h"

RVUMeter::RVUMeter(const juce::Image& image) : RLevelMeter(image)
{
    // Inside this class the name refers to RVUMeter's −20 dB, not the base's −30.
    setMinimumDb(kDefaultMinimumDb);
    const int width = image.getWidth();
    frameCount = width > 0 ? image.getHeight() / width : 0;
    setSize(width, width);
    // Needed again because the base constructor used its own getShownStep, and frameCount was
    // still 0 when setMinimumDb ran.
    appearanceChanged();
}

void RVUMeter::setFrameCount(int n)
{
    if (n < 2)
        return;
    frameCount = n;
    setSize(getImage().getWidth(), getImage().getHeight() / n);
    appearanceChanged();
}

int RVUMeter::getFrameHeight() const noexcept
{
    return frameCount > 0 ? getImage().getHeight() / frameCount : 0;
}

int RVUMeter::getFrameIndex() const noexcept
{
    const int frameHeight = getFrameHeight();
    if (frameHeight < 1 || !hasRange())
        return -1;
    const float travel = static_cast<float>(getImage().getHeight() - frameHeight);
    // Example: a 500-row strip of 50-row frames has a travel of 450, and depth 0.5 gives 225 / 50
    // = 4.5, so frame 4.
    return static_cast<int>(travel * (1.0f - getDepth()) / static_cast<float>(frameHeight));
}

int RVUMeter::getShownStep() const noexcept
{
    return getFrameIndex();
}

void RVUMeter::paint(juce::Graphics& g)
{
    const int index = getFrameIndex();
    if (index < 0)
        return;
    const int width = getImage().getWidth();
    const int frameHeight = getFrameHeight();
    g.setOpacity(1.0f);
    g.drawImage(getImage(), 0, 0, width, frameHeight, 0, index * frameHeight, width, frameHeight);
}
