#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

// Reading what a player layout carries: its text, one byte per character, and its images in
// the framework's base-64 text form, within limits that no layout can talk the plug-in out of.
namespace layout
{

// The text up to its first zero byte, each byte taken as the character of that code
// (ISO 8859-1): a multi-byte UTF-8 sequence becomes several characters.
juce::String latin1Text(const std::string& bytes);

// An integer of the layout as the C library's atoi reads it: leading blanks, an optional "+" or
// "-", then decimal digits up to the first other character; 0 without digits. Beyond the int
// range it stays at the range's end.
int intValue(const juce::String& text);
// The text begins with a decimal number: blanks, an optional sign, then at least one digit.
bool startsWithNumber(const juce::String& text);
// A colour text: hexadecimal digits, blanks anywhere, and "#" or "0x" in front if at all. Only
// its last eight digits count. False, with argb untouched, for anything else.
bool readColour(const juce::String& text, juce::uint32& argb);
// The attribute read by intValue, or fallback when the element has no such attribute.
int intAttribute(const juce::XmlElement& element, const juce::String& name, int fallback = 0);

// What the images of one layout load may still take: decoded file bytes and pixels. A
// crafted image or base-64 text cannot make a load allocate more.
struct ImageBudget
{
    static constexpr std::int64_t kMaxBytes = 32 * 1024 * 1024;
    static constexpr std::int64_t kMaxPixels = 32 * 1024 * 1024;

    std::int64_t bytesLeft = kMaxBytes;
    std::int64_t pixelsLeft = kMaxPixels;
};

// The bytes of base-64 text in the framework's form ("size.chars"). False, with nothing
// allocated, when there is no ".", when the stated size is negative or more than the
// characters can hold, or when it is beyond the budget, which it is charged to otherwise.
bool decodeBase64Text(const juce::String& text, juce::MemoryBlock& bytes, ImageBudget& budget);

// Width and height from the header of a PNG, GIF or JPEG file; false for anything else.
bool readImageSize(const void* data, size_t size, int& width, int& height);

// The image file decoded when its header names a size within the budget (which it is charged
// to); a null image otherwise, or when it does not decode cleanly to its end.
juce::Image decodeImageFile(const void* data, size_t size, ImageBudget& budget);

} // namespace layout
