#pragma once

#include "engine/MGroupSettings.h"
#include "engine/MInstrumentSettings.h"

#include <cstdint>
#include <vector>

// What the function id of a panel widget shows and changes in the engine: for knobs and
// faders the setting, how the widget's 0..1 value maps onto it and back, and the value a double
// click restores; for combo boxes and buttons the setting they show. The editor writes through
// it when the user works a widget and reads through it when it refreshes the panel.
namespace controlmap
{

// The engine values a refresh reads, copied between two blocks.
struct EngineValues
{
    MInstrumentSettings instrument{};
    std::vector<MGroupSettings> groups;
    float pitchBend = 0.0f;
};

// Knob and fader ids with a meaning of their own; the rest are looked up in the table.
constexpr int kPitchBendId = 9;
// Ids 200 to 327 send the controllers 0 to 127. The ids up to 399 that follow name no MIDI
// controller: they send, show and restore nothing.
constexpr int kFirstControllerId = 200;
constexpr int kLastControllerId = kFirstControllerId + 127;
// Group ids act on the groups of the widget's group list.
constexpr int kFirstGroupId = 100;
constexpr int kLastGroupId = 107;
// getDefaultValue of an id without a double-click value.
constexpr double kNoDefault = -1.0;

// One knob or fader id: the field it writes (exactly one pointer is set), the widget value's
// mapping onto the field and back, and the double-click value.
struct KnobFunction
{
    int id;
    float MInstrumentSettings::*instrumentFloat;
    std::int32_t MInstrumentSettings::*instrumentInt;
    float MGroupSettings::*groupFloat;
    double (*toEngine)(double widgetValue);
    double (*toWidget)(double engineValue);
    double defaultValue;

    bool isGroupFunction() const noexcept { return groupFloat != nullptr; }
};

// The table entry of a knob or fader id; null for the bend, the controllers and ids without
// an engine field.
const KnobFunction* findKnobFunction(int id) noexcept;
bool isControllerId(int id) noexcept;
// The controller value a knob or fader at x sends: 127·x to the nearest integer, within 0..127.
int controllerValue(double widgetValue) noexcept;
// The widget value the engine's state maps to; 0 for ids without one. group: the index of the
// group a group id reads, or -1 for none (a group id then reads 0).
double readKnob(const EngineValues& values, int id, int group) noexcept;
double getDefaultValue(int id) noexcept;
// A value truncated toward zero into an integer field (non-finite values give 0).
std::int32_t truncatedToInt(double value) noexcept;

// One combo box id: the field that holds the selected item's index (exactly one pointer set)
// and the highest index it takes (a larger one is written as this).
struct ComboFunction
{
    int id;
    std::int32_t MInstrumentSettings::*instrumentField;
    std::int32_t MGroupSettings::*groupField;
    int highestIndex;
};

const ComboFunction* findComboFunction(int id) noexcept;

// One button id that shows a flag: on when the field is not 0. Group activation (id 102) has
// no field; the engine's active list shows it.
struct ButtonFunction
{
    int id;
    std::int32_t MInstrumentSettings::*instrumentFlag;
    std::int32_t MGroupSettings::*groupFlag;
};

constexpr int kGroupActivationId = 102;

const ButtonFunction* findButtonFunction(int id) noexcept;

} // namespace controlmap
