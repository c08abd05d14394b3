#pragma once

#include "MGroupSettings.h"
#include "MInstrumentSettings.h"

#include <cstdint>

// One change of a setting that another thread hands to the engine: a field of the instrument's
// settings or of one group's settings, and its new value. Exactly one field pointer is set.
struct MSettingChange
{
    // group of a change of the instrument's settings.
    static constexpr std::int32_t kInstrument = -1;

    std::int32_t group = kInstrument;
    float MInstrumentSettings::*instrumentFloat = nullptr;
    std::int32_t MInstrumentSettings::*instrumentInt = nullptr;
    float MGroupSettings::*groupFloat = nullptr;
    std::int32_t MGroupSettings::*groupInt = nullptr;
    float floatValue = 0.0f;
    std::int32_t intValue = 0;

    static MSettingChange of(float MInstrumentSettings::*field, float value) noexcept
    {
        MSettingChange change;
        change.instrumentFloat = field;
        change.floatValue = value;
        return change;
    }
    static MSettingChange of(std::int32_t MInstrumentSettings::*field, std::int32_t value) noexcept
    {
        MSettingChange change;
        change.instrumentInt = field;
        change.intValue = value;
        return change;
    }
    static MSettingChange of(std::int32_t groupIndex, float MGroupSettings::*field, float value) noexcept
    {
        MSettingChange change;
        change.group = groupIndex;
        change.groupFloat = field;
        change.floatValue = value;
        return change;
    }
    static MSettingChange of(std::int32_t groupIndex, std::int32_t MGroupSettings::*field,
                             std::int32_t value) noexcept
    {
        MSettingChange change;
        change.group = groupIndex;
        change.groupInt = field;
        change.intValue = value;
        return change;
    }

    // The same field of the same record: a newer change replaces an older one.
    bool sameField(const MSettingChange& other) const noexcept
    {
        return group == other.group && instrumentFloat == other.instrumentFloat &&
               instrumentInt == other.instrumentInt && groupFloat == other.groupFloat &&
               groupInt == other.groupInt;
    }
    bool isInstrumentChange() const noexcept { return group == kInstrument; }
    // Writes the value into the record the change names.
    void writeInto(MInstrumentSettings& settings) const noexcept
    {
        if (instrumentFloat != nullptr)
            settings.*instrumentFloat = floatValue;
        else if (instrumentInt != nullptr)
            settings.*instrumentInt = intValue;
    }
    void writeInto(MGroupSettings& settings) const noexcept
    {
        if (groupFloat != nullptr)
            settings.*groupFloat = floatValue;
        else if (groupInt != nullptr)
            settings.*groupInt = intValue;
    }
};
