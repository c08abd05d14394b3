#pragma once

// Header-only writers of player-layout fixtures: image files as bytes and as the base-64 text
// that a layout's image element holds.

#include "support/WidgetTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{

// An image with its left and right halves in two colours, as a two-state button's image is.
inline juce::Image twoHalves(int halfWidth, int height, juce::Colour left, juce::Colour right)
{
    auto image = filledImage(2 * halfWidth, height, left);
    image.clear({halfWidth, 0, halfWidth, height}, right);
    return image;
}

inline std::vector<std::uint8_t> pngBytes(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    const auto* data = static_cast<const std::uint8_t*>(stream.getData());
    return {data, data + stream.getDataSize()};
}

// The framework's base-64 form of the image's PNG file: "size." then the digits.
inline std::string imageText(const juce::Image& image)
{
    const auto bytes = pngBytes(image);
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

// One image element of a layout's "Images" element.
inline std::string imageElement(const std::string& name, const juce::Image& image)
{
    return "<" + name + ">" + imageText(image) + "</" + name + ">";
}

} // namespace testsupport
