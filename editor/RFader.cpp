/*
 * Maps the value to the handle's top edge across the travel the handle leaves in the fader's
 * height, and maps mouse positions back the same way. A press on the handle starts a drag, and a
 * press elsewhere acts on release. Every change goes through setValue, which clamps, repaints and
 * notifies.
 */
#include "RFader.h"

#include <cmath>

RFader::RFader() = default;

void RFader::setImage(const juce::Image& handle)
{
    handleImage = handle;
    repaint();
}

void RFader::setValue(float newValue, bool discrete, bool notify)
{
    if (newValue == value || std::isnan(newValue))
        return;
    value = juce::jlimit(0.0f, 1.0f, newValue);
    repaint();
    if (notify && delegate != nullptr)
        delegate->faderValueChanged(this, discrete);
}

int RFader::getTravel() const noexcept
{
    return getHeight() - (handleImage.isValid() ? handleImage.getHeight() : 0);
}

int RFader::getHandleTop() const noexcept
{
    if (!hasTravel())
        return 0;
    // Example: a height of 200 and a handle of 40 leave 160 of travel, so value 0.25 puts the top
    // at 0.75 × 160 = 120.
    return static_cast<int>((1.0f - value) * static_cast<float>(getTravel()));
}

float RFader::valueForHandleTop(int y) const noexcept
{
    // This is the inverse of getHandleTop: y 120 on that travel gives 0.25. A y past either end
    // falls outside 0..1, and setValue clamps it.
    return 1.0f - static_cast<float>(y) / static_cast<float>(getTravel());
}

void RFader::mouseDown(const juce::MouseEvent& event)
{
    const int y = juce::roundToInt(event.position.y);
    const int top = getHandleTop();
    const int handleHeight = handleImage.isValid() ? handleImage.getHeight() : 0;
    if (y >= top && y <= top + handleHeight)
    {
        // The drag starts from the handle's top, not from the pointer, so the handle does not jump
        // under the pointer.
        dragStartPosition = top;
        dragging = true;
    }
}

void RFader::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || !hasTravel())
        return;
    setValue(valueForHandleTop(dragStartPosition + event.getDistanceFromDragStartY()), false, true);
}

void RFader::mouseUp(const juce::MouseEvent& event)
{
    if (!dragging && hasTravel())
        setValue(valueForHandleTop(event.y), true, true);
    dragging = false;
}

void RFader::mouseDoubleClick(const juce::MouseEvent&)
{
    setValue(defaultValue, true, true);
}

void RFader::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    setValue(value + wheel.deltaY, true, true);
}

void RFader::paint(juce::Graphics& g)
{
    if (!handleImage.isValid() || !isEnabled())
        return;
    g.setOpacity(1.0f);
    g.drawImageAt(handleImage, 0, getHandleTop());
}

void RFader::enablementChanged()
{
    repaint();
}
