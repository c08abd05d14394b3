#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

// An output level meter drawn from an image: as a bar that grows upward with the level, or in
// LED mode as the whole image faded by the level. It holds one level in dB that only rises
// with a higher reading and falls 1 dB per tick of the process-wide RLevelMeterDriver, with
// which every meter is registered from construction to destruction. A level change repaints
// the meter's own bounds, and only when what it shows changes. Message thread only.
class RLevelMeter : public juce::Component
{
public:
    static constexpr float kDefaultMinimumDb = -30.0f;
    static constexpr float kDefaultMaximumDb = 0.0f;
    // Reading of a silent channel, or of a meter whose function id names no peak slot.
    static constexpr float kSilenceDb = -100.0f;
    static constexpr float kDecayStepDb = 1.0f;

    // The processor's peak block (one slot per output channel, then the loudest left and
    // right channel), shared with the audio thread, which only raises slots.
    static constexpr int kNumPeakSlots = 34;
    using PeakSlots = std::array<std::atomic<float>, kNumPeakSlots>;

    // Takes the image's size and starts full, at 0 dB, so that a new meter falls into place.
    explicit RLevelMeter(const juce::Image& image);
    ~RLevelMeter() override;

    void setLedMode(bool led);
    // No check: a minimum at or above the maximum makes the meter show nothing.
    void setMinimumDb(float db);
    // Ignored unless above the current minimum.
    void setMaximumDb(float db);
    // Raises the level to db when that is higher; a reading that is not finite is ignored.
    void setLevelIfHigher(float db);
    // Raises the level to a linear peak in dB (at least kSilenceDb; 0 or less reads as silence).
    void setLevelFromGain(float peak);
    // The driver's tick: a level at or above the minimum falls by kDecayStepDb.
    void decay();

    // Raises the meter to the peak slot that its function id (property "2", 1 to 34 for slots
    // 0 to 33) names; any other id reads as silence.
    void readPeakSlot(const PeakSlots& peaks);
    static void clearPeakSlots(PeakSlots& peaks) noexcept;
    // Message thread, the editor's meter pass: every meter of the list (anything whose elements point to
    // meters) reads its slot, then every slot is cleared for the next pass.
    template <typename MeterList> static void updateFromPeaks(const MeterList& meters, PeakSlots& peaks)
    {
        for (const auto& meter : meters)
            meter->readPeakSlot(peaks);
        clearPeakSlots(peaks);
    }

    const juce::Image& getImage() const noexcept { return image; }
    bool isLedMode() const noexcept { return ledMode; }
    float getMinimumDb() const noexcept { return minimumDb; }
    float getMaximumDb() const noexcept { return maximumDb; }
    float getLevelDb() const noexcept { return levelDb; }
    // The range is drawable: its minimum lies below its maximum.
    bool hasRange() const noexcept { return minimumDb < maximumDb; }
    // How far the level lies below the top of the range: 0 at its top (and, folded back,
    // above it), 1 at its bottom and below. Only the range's width counts, not its top.
    float getDepth() const noexcept;
    // Image rows the bar leaves undrawn at the top: all of them while the range is empty.
    int getCroppedRows() const noexcept;
    // The LED image's opacity: 0 at the minimum and below, or while the range is empty.
    float getLedOpacity() const noexcept;

    void paint(juce::Graphics& g) override;

protected:
    // What the meter draws for its level, as one number (rows, opacity step or frame). A level
    // change repaints the meter only when this changes.
    virtual int getShownStep() const noexcept;
    // Something other than the level changed what the meter draws: repaint now.
    void appearanceChanged();

private:
    void levelChanged();

    juce::Image image;
    bool ledMode = false;
    float minimumDb = kDefaultMinimumDb;
    float maximumDb = kDefaultMaximumDb;
    float levelDb = kDefaultMinimumDb;
    int shownStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RLevelMeter)
};
