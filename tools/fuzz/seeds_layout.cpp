// Seed corpus of fuzz_layout: the built-in layout, a skinned layout with a widget of every kind
// and its images in each image format, and a small layout with comments, CDATA, a document
// type, processing instructions and character references.
#include "Seeds.h"
#include "resources/DefaultLayout.h"
#include "support/GifWriter.h"
#include "support/LayoutFixtures.h"

namespace
{
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// An interlaced GIF with a transparent colour and enough pixels for dictionary codes.
std::string gifText()
{
    testsupport::GifSpec spec;
    spec.width = 12;
    spec.height = 9;
    spec.palette = {0x102030, 0xc0a070, 0x40e040, 0xffffff};
    spec.indices.clear();
    for (int i = 0; i < spec.width * spec.height; ++i)
        spec.indices.push_back(static_cast<std::uint8_t>((i / 5) % 4));
    spec.interlaced = true;
    spec.transparent = 3;
    return testsupport::base64Text(testsupport::gifFile(spec));
}

std::string skinnedLayout()
{
    const juce::Colour red(0xffc03030), green(0xff30c030);
    return "<Player width='320' height='140' website='https://example.org'><Images>"
           "<1>" +
           testsupport::imageText(testsupport::twoHalves(8, 8, red, green)) +
           "</1>"
           "<2>" +
           testsupport::base64Text(testsupport::jpegBytes(testsupport::filledImage(12, 12, green))) +
           "</2>"
           "<3>" +
           gifText() +
           "</3></Images>"
           "<Label x='10' y='4' width='200' height='18' 2='1' 7='14' 16777957='ffffffff'/>"
           "<Label x='10' y='24' width='200' height='18' 2='2' 5='36'/>"
           "<knob x='10' y='50' width='8' height='8' 1='1' 2='101' 11='2'/>"
           "<knob x='30' y='50' width='30' height='30' 2='2' 16782198='66dfc4c4'/>"
           "<Button x='70' y='50' width='8' height='8' 1='1' 2='9' 3='1'/>"
           "<Button x='90' y='50' width='40' height='16' 2='10' 8='C4' 10='60'/>"
           "<fader x='140' y='40' width='12' height='60' 1='2' 2='3' 4='0,100'/>"
           "<meter x='160' y='40' width='2' height='1' 1='3' 2='1'/>"
           "<vu x='170' y='40' width='8' height='8' 1='1' 2='2' 11='2'/>"
           "<Combo x='200' y='50' width='80' height='20' 2='1' 9='1,2'/>"
           "<keyboard x='10' y='100' width='300' height='36' 4='36,72' 2='2'/></Player>";
}
} // namespace

int main(int argc, char** argv)
{
    const std::string small =
        "<?xml version='1.0'?><!DOCTYPE Player><Player width='200' height='+80'><!-- skin -->"
        "<Images><1>3.AAAA</1></Images><Label x='1' y='2' 8='a&amp;b&#x41;&#66;' "
        "16777957='#ff00ff00'><![CDATA[<x>]]></Label><knob 1='1' 3='0x7f' "
        "16782198=' 66 dfc4c4'/><?pi?></Player>";
    return fuzz::writeSeeds(argc, argv,
                            {bytesOf(kDefaultLayoutXml), bytesOf(skinnedLayout()), bytesOf(small)});
}
