#pragma once

class RFader;

// Receives the value changes of an RFader. Message thread.
class RFaderDelegate
{
public:
    virtual ~RFaderDelegate() = default;

    // The fader's value changed: discrete is true for a click, a double click or a wheel step,
    // false for each movement of a drag.
    virtual void faderValueChanged(RFader* fader, bool discrete) = 0;
};
