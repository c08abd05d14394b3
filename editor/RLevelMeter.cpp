/*
 * Turns a dB level into what the meter draws: rows cropped from the top of a bar image, or, in LED
 * mode, an opacity for the whole image. Readings only raise the level and the driver's decay
 * lowers it. Both go through levelChanged, which repaints only when getShownStep gives a new
 * number. Mode and range setters go through appearanceChanged, which always repaints. Subclasses
 * change what counts as a step by overriding getShownStep.
 */
#include "RLevelMeter.h"

#include "editor/RLevelMeterDriver.h"
#include "editor/WidgetProperties.h"

#include <cmath>

namespace
{
// LED opacity counts in 255 steps, so a level move too small to change the opacity repaints
// nothing.
constexpr int kOpacitySteps = 255;

// |numerator / denominator| limited to 1; a quotient that is no number at all counts as 1.
float limitedRatio(float numerator, float denominator) noexcept
{
    // A zero denominator gives infinity or NaN, and both fail the comparison and give 1.
    const float ratio = std::abs(numerator / denominator);
    return ratio < 1.0f ? ratio : 1.0f;
}
} // namespace

RLevelMeter::RLevelMeter(const juce::Image& meterImage) : image(meterImage)
{
    setSize(image.getWidth(), image.getHeight());
    setLevelIfHigher(0.0f);
    setOpaque(false);
    RLevelMeterDriver::getInstance()->addMeter(this);
}

RLevelMeter::~RLevelMeter()
{
    if (auto* driver = RLevelMeterDriver::getInstanceWithoutCreating())
        driver->removeMeter(this);
}

void RLevelMeter::setLedMode(bool led)
{
    ledMode = led;
    appearanceChanged();
}

void RLevelMeter::setMinimumDb(float db)
{
    minimumDb = db;
    appearanceChanged();
}

void RLevelMeter::setMaximumDb(float db)
{
    if (!(db > minimumDb))
        return;
    maximumDb = db;
    appearanceChanged();
}

void RLevelMeter::setLevelIfHigher(float db)
{
    if (!(db > levelDb) || !std::isfinite(db))
        return;
    levelDb = db;
    levelChanged();
}

void RLevelMeter::setLevelFromGain(float peak)
{
    // Example: a peak of 0.5 gives about −6 dB, and a peak of 0.000001 gives −120, which is raised
    // to −100. A NaN peak fails the test and reads as silence.
    const float db = peak > 0.0f ? std::max(kSilenceDb, 20.0f * std::log10(peak)) : kSilenceDb;
    setLevelIfHigher(db);
}

void RLevelMeter::decay()
{
    if (!(levelDb >= minimumDb))
        return;
    // A level just above the minimum ends one step below it, for example −29.5 to −30.5 with a
    // minimum of −30, and then stops falling.
    levelDb -= kDecayStepDb;
    levelChanged();
}

void RLevelMeter::readPeakSlot(const PeakSlots& peaks)
{
    const int functionId = widgetprops::functionIdOf(*this);
    const bool namesSlot = functionId >= 1 && functionId <= kNumPeakSlots;
    setLevelFromGain(namesSlot ? peaks[static_cast<size_t>(functionId - 1)].load(std::memory_order_relaxed)
                               : 0.0f);
}

void RLevelMeter::clearPeakSlots(PeakSlots& peaks) noexcept
{
    for (auto& slot : peaks)
        slot.store(0.0f, std::memory_order_relaxed);
}

float RLevelMeter::getDepth() const noexcept
{
    return limitedRatio(levelDb, minimumDb - maximumDb);
}

int RLevelMeter::getCroppedRows() const noexcept
{
    const int height = image.getHeight();
    if (!hasRange())
        return height;
    // Example: a 100-row image at depth 0.5 (−15 dB in a −30..0 range) crops 50 rows.
    return static_cast<int>(static_cast<float>(height) * getDepth());
}

float RLevelMeter::getLedOpacity() const noexcept
{
    if (!hasRange())
        return 0.0f;
    return 1.0f - limitedRatio(levelDb, minimumDb);
}

int RLevelMeter::getShownStep() const noexcept
{
    if (ledMode)
        return juce::roundToInt(getLedOpacity() * static_cast<float>(kOpacitySteps));
    return getCroppedRows();
}

void RLevelMeter::levelChanged()
{
    const int step = getShownStep();
    if (step == shownStep)
        return;
    shownStep = step;
    repaint();
}

void RLevelMeter::appearanceChanged()
{
    shownStep = getShownStep();
    repaint();
}

void RLevelMeter::paint(juce::Graphics& g)
{
    if (!image.isValid())
        return;
    g.setOpacity(1.0f);
    if (ledMode)
    {
        const float opacity = getLedOpacity();
        if (opacity <= 0.0f)
            return;
        g.setOpacity(opacity);
        g.drawImageAt(image, 0, 0);
        return;
    }
    const int rows = getCroppedRows();
    const int width = image.getWidth();
    const int shownRows = image.getHeight() - rows;
    if (shownRows > 0)
        g.drawImage(image, 0, rows, width, shownRows, 0, rows, width, shownRows);
}
