/*
 * Gives the editor the item texts of each record choice as a pointer and a count. Each array lists
 * its texts in the order of its enum's values, so a stored value is also the index of its text.
 */
#include "MRecordEnums.h"

namespace
{
// N is deduced from the array, so the count always matches the number of texts listed.
template <int N>
MEnumLabels labels(const char* const (&texts)[N]) noexcept
{
    return {texts, N};
}

const char* const kInterpolation[] = {"Low", "Mid", "High"};
const char* const kVelocityCurve[] = {"Normal", "Weak", "Strong"};
const char* const kVoiceMode[] = {"Poly", "Mono", "Legato"};
const char* const kLfoShape[] = {"Triangle", "Sin", "Saw", "Square", "Exponent"};
const char* const kLfoTarget[] = {"None", "Pitch", "Expression", "Pan"};
const char* const kLfoSource[] = {"None", "Mod Wheel", "After Touch", "Velocity"};
const char* const kFilterType[] = {"None", "Low Pass", "High Pass"};
// Six texts, one for each MGroupTrigger value from always (0) to manual (5).
const char* const kGroupTrigger[] = {"Always", "Channel", "Note", "Controller", "Program", "Manual"};
const char* const kZoneChoice[] = {"Stack", "Round Robin", "Random Robin", "Total Random"};
} // namespace

MEnumLabels interpolationLabels() noexcept { return labels(kInterpolation); }
MEnumLabels velocityCurveLabels() noexcept { return labels(kVelocityCurve); }
MEnumLabels voiceModeLabels() noexcept { return labels(kVoiceMode); }
MEnumLabels lfoShapeLabels() noexcept { return labels(kLfoShape); }
MEnumLabels lfoTargetLabels() noexcept { return labels(kLfoTarget); }
MEnumLabels lfoSourceLabels() noexcept { return labels(kLfoSource); }
MEnumLabels filterTypeLabels() noexcept { return labels(kFilterType); }
MEnumLabels groupTriggerLabels() noexcept { return labels(kGroupTrigger); }
MEnumLabels zoneChoiceLabels() noexcept { return labels(kZoneChoice); }
