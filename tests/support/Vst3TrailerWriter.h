#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

// The trailer that JUCE's VST3 client appends to a processor's state, written byte for byte:
//   int64 0 | private data | int64 stated size | "JUCEPrivateData"
// The private data is a binary value tree (a type name, counted properties, counted children;
// counts as JUCE's compressed integers);
// the client writes one property, "Bypass", as a flag. The writers below make that tree as the
// client does and the damaged ones a disk or a hostile file brings.
namespace testsupport::vst3trailer
{

inline constexpr const char* kIdentifier = "JUCEPrivateData";

inline void writeName(juce::MemoryOutputStream& out, const char* name)
{
    out.write(name, std::strlen(name) + 1);
}

// One flag property value: a length of 1 and the true or false marker.
inline void writeFlag(juce::MemoryOutputStream& out, bool value)
{
    constexpr int kTrueMarker = 2;
    constexpr int kFalseMarker = 3;
    out.writeCompressedInt(1);
    out.writeByte(static_cast<char>(value ? kTrueMarker : kFalseMarker));
}

// The private data the client writes: the tree "JUCEPrivateData" with its bypass flag and no
// children.
inline juce::MemoryBlock bypassTree(bool bypass)
{
    juce::MemoryOutputStream out;
    writeName(out, kIdentifier);
    out.writeCompressedInt(1);
    writeName(out, "Bypass");
    writeFlag(out, bypass);
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

// A tree `depth` levels deep, each level one child of the one above, the bypass flag set on the
// root.
inline juce::MemoryBlock nestedTree(int depth)
{
    juce::MemoryOutputStream out;
    writeName(out, kIdentifier);
    out.writeCompressedInt(1);
    writeName(out, "Bypass");
    writeFlag(out, true);
    out.writeCompressedInt(1);
    for (int level = 1; level < depth; ++level)
    {
        writeName(out, "L");
        out.writeCompressedInt(0);
        out.writeCompressedInt(1);
    }
    writeName(out, "L");
    out.writeCompressedInt(0);
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

// A root that claims `count` properties and holds one: the bypass flag.
inline juce::MemoryBlock treeClaimingProperties(int count)
{
    juce::MemoryOutputStream out;
    writeName(out, kIdentifier);
    out.writeCompressedInt(count);
    writeName(out, "Bypass");
    writeFlag(out, true);
    return out.getMemoryBlock();
}

// The processor's state followed by a trailer around the private data, stating `statedSize`.
inline juce::MemoryBlock withTrailer(const juce::MemoryBlock& state, const juce::MemoryBlock& privateData,
                                     std::uint64_t statedSize)
{
    juce::MemoryOutputStream out;
    out.write(state.getData(), state.getSize());
    out.writeInt64(0);
    out.write(privateData.getData(), privateData.getSize());
    out.writeInt64(static_cast<juce::int64>(statedSize));
    out.write(kIdentifier, std::strlen(kIdentifier));
    return out.getMemoryBlock();
}

// The same with the private data's true size, as the client writes it.
inline juce::MemoryBlock withTrailer(const juce::MemoryBlock& state, const juce::MemoryBlock& privateData)
{
    return withTrailer(state, privateData, privateData.getSize());
}

} // namespace testsupport::vst3trailer
