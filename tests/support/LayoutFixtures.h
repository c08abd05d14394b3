#pragma once

// Header-only writers of player-layout fixtures: synthetic images, image files as bytes and as
// the base-64 text that a layout's image element holds.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

inline juce::Image filledImage(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}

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

inline std::vector<std::uint8_t> jpegBytes(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::JPEGImageFormat().writeImageToStream(image, stream);
    const auto* data = static_cast<const std::uint8_t*>(stream.getData());
    return {data, data + stream.getDataSize()};
}

// The framework's base-64 form of bytes.
inline std::string base64Text(const std::vector<std::uint8_t>& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

// The framework's base-64 form of the image's PNG file: "size." then the digits.
inline std::string imageText(const juce::Image& image)
{
    return base64Text(pngBytes(image));
}

// One image element of a layout's "Images" element.
inline std::string imageElement(const std::string& name, const juce::Image& image)
{
    return "<" + name + ">" + imageText(image) + "</" + name + ">";
}

// The deepest element level of a parsed layout (the root is level 1), walked without recursion.
inline int treeDepth(const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending{{&root, 1}};
    while (!pending.empty())
    {
        const auto [element, level] = pending.back();
        pending.pop_back();
        if (element->isTextElement())
            continue;
        deepest = std::max(deepest, level);
        for (const auto* child : element->getChildIterator())
            pending.emplace_back(child, level + 1);
    }
    return deepest;
}

} // namespace testsupport
