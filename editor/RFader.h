#pragma once

#include "editor/RFaderDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A vertical fader whose handle is an image moved along the fader's height: value 1 puts the
// handle's top edge at the top, 0 puts its bottom edge at the bottom. The handle is dragged,
// the fader is clicked (the handle's top edge jumps to the release point), turned with the
// wheel or double-clicked back to its default. Message thread only.
class RFader : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float kDefaultValue = 1.0f;

    RFader();

    // The handle, drawn at its own size; the fader keeps its size. An empty image draws nothing.
    void setImage(const juce::Image& handle);
    // Clamps the value to 0..1, stores and repaints, and tells the delegate when notify is
    // true. A value equal to the current one (compared before clamping) changes nothing, and
    // a value that is not a number at all is ignored.
    void setValue(float newValue, bool discrete, bool notify);
    void setDelegate(RFaderDelegate* newDelegate) noexcept { delegate = newDelegate; }

    float getValue() const noexcept { return value; }
    float getDefaultValue() const noexcept { return defaultValue; }
    RFaderDelegate* getDelegate() const noexcept { return delegate; }
    const juce::Image& getImage() const noexcept { return handleImage; }
    bool isDragging() const noexcept { return dragging; }
    // The handle's top edge for the current value, in pixels from the fader's top.
    int getHandleTop() const noexcept;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void enablementChanged() override;

private:
    // The handle's travel: the fader's height less the handle's. A fader no taller than its
    // handle has none; its handle sits at the top and mouse positions do not move it.
    int getTravel() const noexcept;
    bool hasTravel() const noexcept { return getTravel() > 0; }
    // Value whose handle has its top edge at y; only for a fader with travel.
    float valueForHandleTop(int y) const noexcept;

    juce::Image handleImage;
    float value = kDefaultValue;
    int dragStartPosition = 0;
    bool dragging = false;
    float defaultValue = kDefaultValue;
    RFaderDelegate* delegate = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RFader)
};
