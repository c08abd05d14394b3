#pragma once

#include "engine/MGroupSettings.h"
#include "engine/MInstrumentSettings.h"

#include <juce_core/juce_core.h>

#include <cstddef>

class MInstrument;

// The saved plug-in state, little-endian and packed, with no header:
//   path      the UTF-8 path of the instrument last loaded with success and a NUL (1 to 4096
//             bytes; a single NUL before any load);
//   then the settings part:
//   0         MInstrumentSettings, raw (592 bytes);
//   592       int32 G, the number of groups;
//   596       int32 index of the current group, -1 for none;
//   600       G MGroupSettings records, raw (580 bytes each).
class CKJXState
{
public:
    // The path field with its NUL.
    static constexpr int kMaxPathBytes = 4096;
    static constexpr std::size_t kGroupCountOffset = sizeof(MInstrumentSettings);
    static constexpr std::size_t kCurrentGroupOffset = kGroupCountOffset + 4;
    static constexpr std::size_t kGroupRecordsOffset = kCurrentGroupOffset + 4;

    // What an apply changed.
    enum class Applied
    {
        nothing,
        instrument, // the user-adjustable fields of MInstrumentSettings
        instrumentAndGroups,
    };

    // The block for the engine's settings as they stand between two blocks (it may wait for the
    // end of a block in progress); the caller keeps jobs out of the engine (holds the structure
    // guard). A path over 4095 bytes is cut at a character boundary.
    static juce::MemoryBlock write(const juce::String& instrumentPath, MInstrument& engine);

    // Splits a block a host hands back into its path and settings part (which may be empty).
    // False, leaving both untouched, when the block holds no NUL or the path is empty, not
    // UTF-8 or not a full path: nothing is to be restored.
    static bool split(const void* data, int size, juce::String& path, juce::MemoryBlock& settingsPart);
    // The block that split() took apart.
    static juce::MemoryBlock join(const juce::String& path, const juce::MemoryBlock& settingsPart);

    // Applies a settings part to the engine: the user-adjustable fields of the instrument
    // record always, the group records, active groups and current group only when the group
    // count matches the engine's and every record is there. Every record passes the
    // sanitiser first. Load thread, with processing suspended and the structure guard held.
    static Applied apply(const juce::MemoryBlock& settingsPart, MInstrument& engine);
};
