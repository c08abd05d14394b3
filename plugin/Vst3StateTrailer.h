#pragma once

#include <cstddef>

// The VST3 client appends a trailer of its own to the processor's state:
//   int64 0 | private data (a binary tree holding the bypass flag) | int64 size | "JUCEPrivateData"
// A host hands the whole block back on restore, damaged or not. These read it without trusting
// it; the client's restore calls them before anything else sees the block.
namespace vst3trailer
{

struct Parts
{
    // The leading bytes that are the processor's own state: the whole block when it has no
    // trailer that fits inside it.
    std::size_t processorBytes = 0;
    // Where the private data lies in the block, and its length (0 when there is none).
    std::size_t privateOffset = 0;
    std::size_t privateBytes = 0;
};

// Any thread. A trailer counts only when its identifier ends the block and its stated size fits
// inside the block together with the zero marker before the private data and the size and
// identifier after it; every offset and length returned lies inside the block.
Parts split(const void* data, std::size_t size) noexcept;

// Any thread. The bypass flag the private data holds: the last "Bypass" property of the tree's
// root, read as the framework reads a value as true: a true flag or a non-zero number (the
// client writes only flags; other kinds count as false). False when the root has no such
// property, or when anything up to the end of the root's properties is malformed: a count beyond
// the bytes left, a name without its end, a value cut short. Reads each byte at most once and
// never recurses: values of other kinds are passed over by the length they declare.
bool readBypass(const void* data, std::size_t size) noexcept;

} // namespace vst3trailer
