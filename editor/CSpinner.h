#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// A busy indicator: twelve pale petals around the centre, over which a dark petal lights up at
// the next position clockwise every 75 ms and fades out over half a second. Message thread only.
class CSpinner : public juce::Component, private juce::Timer
{
public:
    static constexpr juce::uint32 kPetalColour = 0x4c555555;
    static constexpr juce::uint32 kFlashColour = 0xcc555555;
    static constexpr int kTickMs = 75;
    static constexpr int kFadeMs = 500;

    CSpinner();
    ~CSpinner() override;

    void paint(juce::Graphics& g) override;
    void visibilityChanged() override;

    // The rotation of the petal at position `index` of the angle table, about the pivot.
    juce::AffineTransform getPetalTransform(int index) const;
    // Position of the petal that flashed last; 1 to 12, and 0 before the first tick.
    int getFlashIndex() const noexcept { return flashIndex; }
    const std::vector<float>& getPetalAngles() const noexcept { return petalAngles; }
    juce::Rectangle<float> getPetalBounds() const noexcept
    {
        return {petalX, petalY, petalWidth, petalLength};
    }
    // The flashing runs while the spinner's own visible flag is set.
    bool isSpinning() const noexcept { return isTimerRunning(); }
    // The flash of one timer tick, for tests that step the spinner themselves.
    void tick() { timerCallback(); }

private:
    // One flashing petal; it fades out when it goes while shown.
    class ProgressPetal : public juce::Component
    {
    public:
        ProgressPetal(juce::AffineTransform petalTransform, juce::Path petalPath);
        ~ProgressPetal() override;
        void paint(juce::Graphics& g) override;

    private:
        juce::AffineTransform transform;
        juce::Path path;
    };

    void timerCallback() override;
    void addPetal();

    float petalWidth = 0.0f;
    float petalLength = 0.0f;
    float petalX = 0.0f;
    float petalY = 0.0f;
    juce::Path petalPath;
    int flashIndex = 0;
    std::vector<float> petalAngles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CSpinner)
};
