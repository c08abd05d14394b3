#include "CKJXState.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordSanitiser.h"

#include <cstdint>
#include <cstring>

namespace
{
struct ByteRange
{
    std::size_t begin;
    std::size_t end;
};

// The user-adjustable fields of MInstrumentSettings: interpolation to LFO depth, the
// velocity range, filter type and cutoff, and every effect setting. The engine fields, the
// effects depth, colour, clipping and the reserved bytes keep the instrument file's values.
constexpr ByteRange kAppliedInstrumentFields[] = {
    {offsetof(MInstrumentSettings, interpolation), offsetof(MInstrumentSettings, effectsDepth)},
    {offsetof(MInstrumentSettings, velocityFloor), offsetof(MInstrumentSettings, reserved88)},
    {offsetof(MInstrumentSettings, filterType), offsetof(MInstrumentSettings, colour)},
    {offsetof(MInstrumentSettings, distortionOn), offsetof(MInstrumentSettings, reserved)},
};

std::int32_t readInt32(const juce::MemoryBlock& block, std::size_t offset) noexcept
{
    return static_cast<std::int32_t>(
        juce::ByteOrder::littleEndianInt(static_cast<const char*>(block.getData()) + offset));
}

// The full path a state names: what the file system calls the path, for a path JUCE can
// take as a file; anything else as it was given.
juce::String fullPathOf(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) ? juce::File(path).getFullPathName() : path;
}
} // namespace

juce::MemoryBlock CKJXState::write(const juce::String& instrumentPath, MInstrument& engine)
{
    MInstrumentSettings settings;
    std::vector<MGroupSettings> groups;
    engine.copySettings(settings, groups);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    char path[kMaxPathBytes];
    const std::size_t pathBytes = fullPathOf(instrumentPath).copyToUTF8(path, kMaxPathBytes);
    out.write(path, pathBytes);
    out.write(&settings, sizeof(settings));
    out.writeInt(static_cast<int>(groups.size()));
    out.writeInt(engine.getCurrentGroupIndex());
    for (const MGroupSettings& group : groups)
        out.write(&group, sizeof(group));
    out.flush();
    return block;
}

bool CKJXState::split(const void* data, int size, juce::String& path, juce::MemoryBlock& settingsPart)
{
    if (data == nullptr || size <= 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    const auto* nul = static_cast<const char*>(std::memchr(bytes, 0, static_cast<std::size_t>(size)));
    if (nul == nullptr || nul == bytes)
        return false;
    const auto pathBytes = static_cast<int>(nul - bytes);
    if (!juce::CharPointer_UTF8::isValidString(bytes, pathBytes))
        return false;
    const juce::String named = juce::String::fromUTF8(bytes, pathBytes);
    // A state names the full path it was saved with; anything else would be looked up
    // relative to whatever folder the host runs in.
    if (!juce::File::isAbsolutePath(named))
        return false;
    path = named;
    settingsPart.replaceAll(nul + 1, static_cast<std::size_t>(size - pathBytes - 1));
    return true;
}

juce::MemoryBlock CKJXState::join(const juce::String& path, const juce::MemoryBlock& settingsPart)
{
    juce::MemoryBlock block;
    block.append(path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
    block.append(settingsPart.getData(), settingsPart.getSize());
    return block;
}

CKJXState::Applied CKJXState::apply(const juce::MemoryBlock& settingsPart, MInstrument& engine)
{
    const std::size_t size = settingsPart.getSize();
    if (size < kGroupRecordsOffset)
        return Applied::nothing;

    MInstrumentSettings incoming = engine.settings;
    for (const auto& range : kAppliedInstrumentFields)
        std::memcpy(reinterpret_cast<char*>(&incoming) + range.begin,
                    static_cast<const char*>(settingsPart.getData()) + range.begin, range.end - range.begin);
    sanitiseRecord(incoming);
    engine.settings = incoming;
    engine.updateParameters();

    const std::int32_t groupCount = readInt32(settingsPart, kGroupCountOffset);
    const std::int32_t currentIndex = readInt32(settingsPart, kCurrentGroupOffset);
    if (groupCount != engine.getNumGroups() ||
        size < kGroupRecordsOffset + sizeof(MGroupSettings) * static_cast<std::uint64_t>(groupCount))
        return Applied::instrument;

    engine.deactivateAllGroups();
    for (int i = 0; i < groupCount; ++i)
    {
        MGroup* group = engine.groups[static_cast<std::size_t>(i)];
        MGroupSettings record;
        std::memcpy(&record,
                    static_cast<const char*>(settingsPart.getData()) + kGroupRecordsOffset +
                        sizeof(MGroupSettings) * static_cast<std::size_t>(i),
                    sizeof(record));
        sanitiseRecord(record);
        group->settings = record;
        group->updateZones();
        if (record.active != 0)
            engine.activateGroup(group);
    }
    engine.setCurrentGroup(currentIndex);
    return Applied::instrumentAndGroups;
}
