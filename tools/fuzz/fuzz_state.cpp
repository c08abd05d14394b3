// A VST3 session's state of any bytes, read as the VST3 client and the processor read it: the
// client's trailer split off, its bypass flag read, then the processor's own block split into
// path and settings part and applied to an engine with two groups. Whatever the bytes, every part
// the split names lies inside the input, and what the engine takes lies inside the sanitiser's
// ranges.
#include "FuzzInput.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordSanitiser.h"
#include "plugin/CKJXState.h"
#include "plugin/Vst3StateTrailer.h"

#include <cstring>

namespace
{
// The group count of the engine, so that inputs can reach the group records.
constexpr int kGroups = 2;

MInstrument& engine()
{
    static MInstrument* instance = []
    {
        auto* made = new MInstrument();
        made->deleteAllGroups();
        for (int i = 0; i < kGroups; ++i)
            made->addGroup("Group " + std::to_string(i));
        made->activateGroup(made->groups.front());
        made->setCurrentGroup(0);
        return made;
    }();
    return *instance;
}

template <typename Record> bool sanitised(const Record& record)
{
    Record copy = record;
    sanitiseRecord(copy);
    return std::memcmp(&copy, &record, sizeof(Record)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = vst3trailer::split(data, size);
    fuzz::require(parts.processorBytes <= size);
    fuzz::require(parts.privateOffset <= size && parts.privateBytes <= size - parts.privateOffset);
    if (parts.privateBytes > 0)
    {
        fuzz::require(parts.processorBytes + sizeof(std::int64_t) == parts.privateOffset);
        vst3trailer::readBypass(data + parts.privateOffset, parts.privateBytes);
    }

    juce::String path;
    juce::MemoryBlock settingsPart;
    if (!CKJXState::split(data, static_cast<int>(parts.processorBytes), path, settingsPart))
        return 0;
    fuzz::require(settingsPart.getSize() < parts.processorBytes);
    MInstrument& target = engine();
    CKJXState::apply(settingsPart, target);
    fuzz::require(sanitised(target.settings));
    for (const MGroup* group : target.groups)
        fuzz::require(sanitised(group->settings));
    return 0;
}
