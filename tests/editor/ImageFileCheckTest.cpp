/*
 * Checks layout::decodesCleanly and layout::decodeImageFile on PNG, JPEG and GIF bytes, both
 * intact and damaged. Damaged PNG and JPEG files must be flagged as not clean and give no image,
 * while intact files and GIFs pass. Bytes of no known format pass the check yet decode to nothing.
 */
#include "support/GifWriter.h"
#include "support/LayoutFixtures.h"

#include "editor/ImageFileCheck.h"
#include "editor/LayoutDecoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// PNG chunks: length, type, data, CRC. The header chunk's CRC follows the signature and its
// 8 + 13 bytes.
constexpr size_t kPngHeaderCrc = 8 + 8 + 13;

// XOR with the non-zero 0x5a always changes the byte, so the damage can never leave the file as it
// was.
Bytes changed(Bytes bytes, size_t at)
{
    bytes[at] ^= 0x5a;
    return bytes;
}

Bytes firstHalf(const Bytes& bytes)
{
    // Keeps the first size / 2 bytes and drops the rest of the file.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)};
}

// Image files the framework's readers would fail on never reach them (where the failure would
// take the process down); the others decode as before.
TEST(ImageFileCheck, OnlyFilesThatDecodeCleanlyReachTheFramework)
{
    const auto picture = testsupport::twoHalves(16, 12, juce::Colour(0xff2050c0), juce::Colour(0xffe0a020));
    const auto png = testsupport::pngBytes(picture);
    const auto jpeg = testsupport::jpegBytes(picture);
    Bytes garbledJpeg = {0xff, 0xd8, 0xff, 0xc0};
    // A JPEG start marker followed by a frame marker and filler bytes, so the file begins like a
    // JPEG but holds no valid frame.
    garbledJpeg.resize(64, 0x33);
    struct Case
    {
        const char* name;
        Bytes file;
        bool clean;
        bool decodes;
    };
    const Case cases[] = {
        {"PNG", png, true, true},
        {"PNG with a damaged header", changed(png, kPngHeaderCrc), false, false},
        {"PNG with damaged image data", changed(png, png.size() - 20), false, false},
        {"PNG cut short", firstHalf(png), false, false},
        {"PNG with a wrong first byte", changed(png, 0), false, false},
        {"JPEG", jpeg, true, true},
        {"JPEG cut short", firstHalf(jpeg), false, false},
        {"JPEG of garbage", garbledJpeg, false, false},
        {"GIF, which is not checked", testsupport::gifFile(testsupport::GifSpec{}), true, true},
        {"no image", {1, 2, 3, 4, 5}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout::decodesCleanly(c.file.data(), c.file.size()), c.clean);
        // A fresh budget for each case, so one file's pixels never count against another's.
        layout::ImageBudget budget;
        const auto image = layout::decodeImageFile(c.file.data(), c.file.size(), budget);
        EXPECT_EQ(image.isValid(), c.decodes);
        if (c.file == png)
        {
            EXPECT_EQ(image.getPixelAt(20, 5), picture.getPixelAt(20, 5));
        }
    }
}

} // namespace
