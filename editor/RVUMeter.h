#pragma once

#include "editor/RLevelMeter.h"

// A level meter that shows one frame of a film strip stacked from top to bottom: the top
// frame at the bottom of its dB range and below, the bottom frame at the top of the range.
// Frames are square unless a frame count says otherwise. Message thread only.
class RVUMeter : public RLevelMeter
{
public:
    static constexpr float kDefaultMinimumDb = -20.0f;

    // Takes the size of one frame. An image wider than tall holds no square frame and shows
    // nothing until a frame count is set.
    explicit RVUMeter(const juce::Image& image);

    // Cuts the image into n frames (n below 2 is ignored) and takes the size of one.
    void setFrameCount(int n);
    int getFrameCount() const noexcept { return frameCount; }
    // Height of one frame; 0 when the image holds no frame a pixel high.
    int getFrameHeight() const noexcept;
    // The frame the level shows, or -1 when the meter shows nothing (no frames, or a range
    // whose minimum is not below its maximum).
    int getFrameIndex() const noexcept;

    void paint(juce::Graphics& g) override;

protected:
    int getShownStep() const noexcept override;

private:
    int frameCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RVUMeter)
};
