#pragma once

// The tags of the layout elements that build the panel's widgets, compared ignoring case.
namespace layout::tags
{

constexpr const char* kLabel = "Label";
constexpr const char* kKeyboard = "keyboard";
constexpr const char* kKnob = "knob";
constexpr const char* kCombo = "Combo";
constexpr const char* kButton = "Button";
constexpr const char* kFader = "fader";
constexpr const char* kMeter = "meter";
constexpr const char* kNeedleMeter = "vu";

constexpr const char* kWidgets[] = {kLabel, kKeyboard, kKnob, kCombo, kButton, kFader, kMeter, kNeedleMeter};

} // namespace layout::tags
