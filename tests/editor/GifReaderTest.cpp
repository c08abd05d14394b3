#include "support/GifWriter.h"
#include "support/LayoutFixtures.h"

#include "editor/GifReader.h"
#include "editor/LayoutDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using testsupport::GifSpec;

constexpr std::int64_t kAnySize = 1 << 24;

// A picture with runs and repeats, so that the encoder uses its dictionary.
GifSpec picture(int width, int height, int colours)
{
    GifSpec spec;
    spec.width = width;
    spec.height = height;
    spec.palette.clear();
    for (int i = 0; i < colours; ++i)
        spec.palette.push_back(static_cast<std::uint32_t>((i * 0x3b1d27) & 0xffffff));
    spec.indices.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            spec.indices.push_back(static_cast<std::uint8_t>(((x / 3) * 7 + y * y) % colours));
    return spec;
}

juce::Image decode(const std::vector<std::uint8_t>& file, std::int64_t maxPixels = kAnySize)
{
    return layout::decodeGif(file.data(), file.size(), maxPixels);
}

// Well-formed files show the pixels they hold, as the framework's own reader shows them: an
// ARGB image with the transparent colour see-through when one is set, an RGB image otherwise.
TEST(GifReader, ShowsWellFormedFilesAsTheFrameworkDoes)
{
    auto interlaced = picture(23, 19, 16);
    interlaced.interlaced = true;
    auto transparent = picture(17, 9, 4);
    transparent.transparent = 2;
    auto interlacedTransparent = picture(40, 33, 256);
    interlacedTransparent.interlaced = true;
    interlacedTransparent.transparent = 0;
    struct Case
    {
        const char* name;
        GifSpec spec;
    };
    const Case cases[] = {
        {"one pixel", GifSpec{}},
        {"two colours", picture(9, 4, 2)},
        {"sixteen colours", picture(31, 12, 16)},
        {"a full palette and a full dictionary", picture(160, 120, 256)},
        {"interlaced", interlaced},
        {"a transparent colour", transparent},
        {"interlaced, transparent, a full palette", interlacedTransparent},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = decode(testsupport::gifFile(c.spec));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getFormat(), c.spec.transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB);
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(c.spec.width, c.spec.height));
        int differing = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const int index = c.spec.indices[static_cast<size_t>(y * c.spec.width + x)];
                const auto expected =
                    index == c.spec.transparent
                        ? juce::Colour()
                        : juce::Colour(0xff000000 | c.spec.palette[static_cast<size_t>(index)]);
                differing += image.getPixelAt(x, y) != expected ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
    }
}

// Files that would make the framework's reader write past its tables or index past its palette
// give no image or the pixels read so far, never more than the budget allows.
TEST(GifReader, BoundsEveryFileItCannotTrust)
{
    const auto good = testsupport::gifFile(picture(12, 8, 4));
    // The code size byte follows the image descriptor: "," and nine bytes.
    auto withCodeSize = [](int size)
    {
        auto file = testsupport::gifFile(picture(6, 4, 4));
        const auto descriptor = std::find(file.begin() + 13 + 3 * 4, file.end(), ',');
        *(descriptor + 10) = static_cast<std::uint8_t>(size);
        return file;
    };
    auto truncated = good;
    truncated.resize(good.size() - 12);

    EXPECT_TRUE(decode(withCodeSize(2)).isValid());
    for (const int size : {0, 9, 12, 200})
        EXPECT_FALSE(decode(withCodeSize(size)).isValid()) << "code size " << size;
    EXPECT_FALSE(decode(good, 12 * 8 - 1).isValid());
    EXPECT_TRUE(decode(good, 12 * 8).isValid());

    // Cut short: the rows read so far, the others transparent black.
    const auto part = decode(truncated);
    ASSERT_TRUE(part.isValid());
    EXPECT_EQ(part.getPixelAt(0, 0), decode(good).getPixelAt(0, 0));
    EXPECT_EQ(part.getPixelAt(11, 7).getARGB(), 0xff000000u);

    // No image at all, or not a GIF.
    EXPECT_FALSE(decode({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}).isValid());
    EXPECT_FALSE(decode({'G', 'I', 'F', '8'}).isValid());
}

} // namespace
