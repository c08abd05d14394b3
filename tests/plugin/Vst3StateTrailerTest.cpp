// The VST3 client's trailer, read without trusting it: where the processor's state ends, and the
// bypass flag of the private data, compared with what the framework's own writer and reader make
// of the same bytes.
#include "plugin/Vst3StateTrailer.h"
#include "support/Vst3TrailerWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace
{
namespace writer = testsupport::vst3trailer;

// Identifier, stated size and zero marker around the private data.
constexpr std::size_t kFrameBytes = 15 + 8 + 8;

// A NUL-terminated path followed by 600 zero bytes, so the processor state ends in a long run of
// zeros just before the trailer.
juce::MemoryBlock processorState()
{
    const std::string text = "/instruments/Keys.zuq";
    juce::MemoryBlock state(text.c_str(), text.size() + 1);
    state.setSize(state.getSize() + 600, true);
    return state;
}

// The private data exactly as the framework writes a tree.
juce::MemoryBlock written(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

// Uses the framework's own reading: a missing Bypass property, or an unreadable tree, gives the
// default false, and other value types go through var's bool conversion.
bool frameworkReadsBypass(const juce::MemoryBlock& data)
{
    const auto tree = juce::ValueTree::readFromData(data.getData(), data.getSize());
    return static_cast<bool>(tree.getProperty("Bypass", juce::var(false)));
}

bool readBypass(const juce::MemoryBlock& data)
{
    return vst3trailer::readBypass(data.getData(), data.getSize());
}

// Split takes the processor state, an 8-byte zero marker, the private data, an 8-byte
// little-endian stated size and a 15-byte identifier, in that order. It trusts the stated size
// only when that size fits inside the block. Otherwise the whole block counts as processor state
// with no private data.
TEST(Vst3StateTrailer, SplitsOnlyATrailerThatFitsInsideTheBlock)
{
    const auto state = processorState();
    const auto tree = writer::bypassTree(true);
    // The full size of a well-formed block: state, 31 frame bytes and the tree.
    const std::size_t whole = state.getSize() + kFrameBytes + tree.getSize();
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool split;
    };
    juce::MemoryBlock misnamed = writer::withTrailer(state, tree);
    // Flipping the low bit of the identifier's last byte is enough to make the identifier not
    // match.
    static_cast<char*>(misnamed.getData())[misnamed.getSize() - 1] ^= 1;
    // With stated = tree + state, processorBytes = whole − 31 − stated = 0, which is accepted. One
    // more byte would need −1 processor bytes and is refused. Sizes past the block, including ones
    // near the top of the 64-bit range, must be refused without the arithmetic wrapping into a
    // split that looks valid.
    const Case cases[] = {
        {"as the client writes it", writer::withTrailer(state, tree), true},
        {"no private data", writer::withTrailer(state, {}), true},
        {"no trailer", state, false},
        {"identifier damaged", misnamed, false},
        {"size one past the marker", writer::withTrailer(state, tree, tree.getSize() + state.getSize() + 1),
         false},
        {"size reaching the block's start",
         writer::withTrailer(state, tree, tree.getSize() + state.getSize()), true},
        {"size 64 past the block", writer::withTrailer(state, tree, whole + 64), false},
        {"size near the largest int64", writer::withTrailer(state, tree, 0x7FFFFFFFFFFFFF00ull), false},
        {"size that wraps the subtraction", writer::withTrailer(state, tree, kMax - (1ull << 20) + 1), false},
        {"largest size", writer::withTrailer(state, tree, kMax), false},
        {"identifier alone", juce::MemoryBlock(writer::kIdentifier, 15), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto parts = vst3trailer::split(c.block.getData(), c.block.getSize());
        // Whatever the input, both parts must stay within the block.
        EXPECT_LE(parts.processorBytes, c.block.getSize());
        EXPECT_LE(parts.privateOffset + parts.privateBytes, c.block.getSize());
        if (!c.split)
        {
            EXPECT_EQ(parts.processorBytes, c.block.getSize());
            EXPECT_EQ(parts.privateBytes, 0u);
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(c.block.getData());
        // The stated size sits 23 bytes before the end, just ahead of the 15-byte identifier.
        const std::uint64_t stated = juce::ByteOrder::littleEndianInt64(bytes + c.block.getSize() - 23);
        EXPECT_EQ(parts.privateBytes, stated);
        EXPECT_EQ(parts.processorBytes, c.block.getSize() - kFrameBytes - stated);
        // Private data begins after the 8-byte zero marker that follows the processor state.
        EXPECT_EQ(parts.privateOffset, parts.processorBytes + 8);
    }
    // Null data yields no split, even with a nonzero size.
    EXPECT_EQ(vst3trailer::split(nullptr, 100).processorBytes, 100u);
}

// Each value type must read as the framework reads it, including 0.5 reading as true. The
// properties before and after Bypass, the binary data and the nested list make the reader skip
// values of several types. The child carries the opposite flag, so only the root's property may
// count.
TEST(Vst3StateTrailer, ReadsTheBypassFlagAsTheFrameworkReadsWellFormedTrees)
{
    struct Case
    {
        const char* name;
        juce::var value;
    };
    const Case cases[] = {
        {"true", true},
        {"false", false},
        {"int 1", 1},
        {"int 0", 0},
        {"int64", juce::int64(1) << 40},
        {"int64 0", juce::int64(0)},
        {"double", 0.5},
        {"double 0", 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ValueTree tree("JUCEPrivateData");
        tree.setProperty("Before", "text", nullptr);
        tree.setProperty("Data", juce::var(juce::MemoryBlock(300, true)), nullptr);
        tree.setProperty("List", juce::Array<juce::var>{1, "two", juce::Array<juce::var>{3.0}}, nullptr);
        tree.setProperty("Bypass", c.value, nullptr);
        tree.setProperty("After", 7, nullptr);
        tree.appendChild(juce::ValueTree("Child").setProperty("Bypass", !c.value, nullptr), nullptr);
        const auto data = written(tree);
        EXPECT_EQ(readBypass(data), frameworkReadsBypass(data));
    }
    // The writer of the tests writes what the client writes.
    for (const bool flag : {true, false})
    {
        juce::ValueTree tree("JUCEPrivateData");
        tree.setProperty("Bypass", flag, nullptr);
        // Byte for byte, the test writer's tree must equal the framework's own serialisation.
        EXPECT_EQ(writer::bypassTree(flag), written(tree));
        EXPECT_EQ(readBypass(writer::bypassTree(flag)), flag);
    }
    // A root without Bypass reads as false.
    EXPECT_FALSE(readBypass(written(juce::ValueTree("JUCEPrivateData"))));
}

TEST(Vst3StateTrailer, RefusesDamagedPrivateDataWithoutReadingPastItOrDeep)
{
    juce::MemoryOutputStream hugeValue;
    // Writing 16 bytes includes the type name's NUL.
    hugeValue.write("JUCEPrivateData", 16);
    hugeValue.writeCompressedInt(1);
    hugeValue.write("Bypass", 7);
    hugeValue.writeCompressedInt(std::numeric_limits<int>::max()); // a text claiming 2 GB
    hugeValue.writeByte(5);
    hugeValue.write("1", 2);

    juce::MemoryOutputStream negativeCount;
    negativeCount.write("JUCEPrivateData", 16);
    negativeCount.writeCompressedInt(-1);

    juce::MemoryOutputStream longCount; // a count's length byte over four bytes
    longCount.write("JUCEPrivateData", 16);
    longCount.writeByte(5);
    longCount.writeInt64(1);

    const auto unterminated = juce::MemoryBlock("JUCEPrivateData", 15);
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    // Each case is damaged in a different way: a property count of 2^31−1, a value claiming more
    // bytes than exist, a count of −1, a count whose length byte is over four, a type name with no
    // NUL, an empty type name, and no data at all. Each must read as false without reading past
    // the data.
    const Case cases[] = {
        {"property count 2^31-1", writer::treeClaimingProperties(std::numeric_limits<int>::max())},
        {"value longer than the data", hugeValue.getMemoryBlock()},
        {"negative count", negativeCount.getMemoryBlock()},
        {"count of five bytes", longCount.getMemoryBlock()},
        {"type without its end", unterminated},
        {"empty type", juce::MemoryBlock(1, true)},
        {"nothing", juce::MemoryBlock()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readBypass(c.data));
    }
    // A flag cut short anywhere before its end is no flag; the children after it are not read.
    const auto tree = writer::bypassTree(true);
    for (std::size_t cut = 0; cut + 1 < tree.getSize(); ++cut)
        EXPECT_FALSE(vst3trailer::readBypass(tree.getData(), cut)) << "cut at " << cut;
    // Dropping only the last byte still reads true, because that byte comes after the flag's
    // value.
    EXPECT_TRUE(vst3trailer::readBypass(tree.getData(), tree.getSize() - 1));
    // Deep nesting below the root costs nothing: the root's flag is all that is read.
    EXPECT_TRUE(readBypass(writer::nestedTree(300000)));
}

} // namespace
