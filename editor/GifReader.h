#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

// The framework's GIF reader trusts the file: a code size beyond the format's writes past its
// tables, and crafted codes run its decoding stack past its end or index its palette with
// values of up to 4095. decodeGif reads GIF files in its place, bounded everywhere, and shows
// a well-formed file as the framework does: the first image of the file, an ARGB image when a
// transparent colour is set before it (that colour see-through), an RGB image otherwise.
namespace layout
{

// The size of the GIF file's first image, found as decodeGif finds it; false when it holds none.
bool readGifSize(const void* data, std::size_t size, int& width, int& height);

// The first image of the GIF file, or a null image when the file holds none, when its pixels
// are more than maxPixels, or when its code size lies outside the format's 1 to 8 bits. Pixels
// that the data leaves out stay transparent black (black in an RGB image).
juce::Image decodeGif(const void* data, std::size_t size, std::int64_t maxPixels);

} // namespace layout
