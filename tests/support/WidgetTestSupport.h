#pragma once

// Header-only helpers of the editor tests: synthetic images, components painted into images,
// and mouse events made up for a component, all without a display.

#include "support/LayoutFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

// A colour of its own for each frame of a synthetic strip (up to 21 frames), fully opaque.
inline juce::Colour frameColour(int frame)
{
    return juce::Colour::fromRGB(static_cast<juce::uint8>(12 * frame),
                                 static_cast<juce::uint8>(255 - 12 * frame),
                                 static_cast<juce::uint8>((37 * frame) % 256));
}

// A film strip of `frames` frames of width x height, stacked from top to bottom or running left
// to right, frame k filled with frameColour(k).
inline juce::Image makeStrip(int width, int height, int frames, bool vertical)
{
    juce::Image strip(juce::Image::ARGB, vertical ? width : width * frames,
                      vertical ? height * frames : height, true);
    for (int frame = 0; frame < frames; ++frame)
        strip.clear(vertical ? juce::Rectangle<int>(0, frame * height, width, height)
                             : juce::Rectangle<int>(frame * width, 0, width, height),
                    frameColour(frame));
    return strip;
}

// The component painted into an image of its size, over transparent black.
inline juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, true);
    return image;
}

// A mouse event on `component` at `position`, for a gesture that pressed at `pressedAt`, with
// the given buttons held. Each event gets a time of its own, as the framework's wheel
// handling expects.
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                                   juce::Point<float> pressedAt, int clicks = 1,
                                   juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    static juce::int64 clock = juce::Time::currentTimeMillis();
    const juce::Time now(++clock);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, buttons,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, pressedAt, now,
                            clicks, position != pressedAt);
}

// A left-button press, release or double click where the mouse is.
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position)
{
    return mouseEvent(component, position, position);
}

// The event of a wheel turn: no button held.
inline juce::MouseEvent wheelEvent(juce::Component& component, juce::Point<float> position)
{
    return mouseEvent(component, position, position, 0, juce::ModifierKeys());
}

// A wheel step of the given vertical delta.
inline juce::MouseWheelDetails wheelStep(float deltaY)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    return wheel;
}

// Records where a component and its children asked to be repainted, in the component's own
// coordinates, by standing in for its cached image. The component owns the recorder; install
// it only on a component that is not painted afterwards.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& installOn(juce::Component& component)
    {
        auto* recorder = new RepaintRecorder(component);
        component.setCachedComponentImage(recorder);
        recorder->areas.clear();
        return *recorder;
    }

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add(component.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::Array<juce::Rectangle<int>> areas;

private:
    explicit RepaintRecorder(juce::Component& watched) : component(watched) {}

    juce::Component& component;
};

} // namespace testsupport
