/*
 * Tests layout::checkText, the scan that reads layout text before the XML parser does. It must
 * report how deep elements nest and refuse texts that pass a bound or hold a construct the parser
 * must not read. The helpers build texts from repeated tags, attributes and entity references. The
 * first test compares the reported depth and the start of each refusal. For readable texts it also
 * compares that depth with the tree juce::XmlDocument builds. The second test feeds crowdedLayout
 * texts to the widget bounds, per kind and in total, and expects each refusal word for word.
 */
#include "support/CrowdedLayouts.h"
#include "support/LayoutFixtures.h"

#include "editor/LayoutTextCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using layout::checkText;
using layout::kMaxAttributeNames;
using layout::kMaxAttributesPerElement;
using layout::kMaxComboBoxes;
using layout::kMaxDocumentTypeLength;
using layout::kMaxElements;
using layout::kMaxKeyboards;
using layout::kMaxMeters;
using layout::kMaxNestingDepth;
using layout::kMaxReferencesPerValue;
using layout::kMaxWidgets;
using testsupport::crowdedLayout;

// `levels` elements, each inside the one before.
std::string nested(int levels, const std::string& tag = "a")
{
    std::string text;
    // Opening tags come first and closing tags after, so the depth equals `levels`. For example,
    // nested(2) gives "<a><a></a></a>".
    for (int i = 0; i < levels; ++i)
        text += "<" + tag + ">";
    for (int i = 0; i < levels; ++i)
        text += "</" + tag + ">";
    return text;
}

// Only the opening tags: what the parser reads before it finds the text cut short.
std::string opened(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    return text;
}

// Ten levels past the bound with no closing tags. It is placed in comments, CDATA, values and
// instructions that the scan must skip, so any text it fails to skip shows up as a depth refusal.
const std::string kTooDeep = opened(kMaxNestingDepth + 10);

// One row of the first test. `depth` is checked even when the text is refused.
struct Case
{
    const char* name;
    std::string text;
    int depth;           // the level the scan reports
    const char* refusal; // the start of the refusal, or null for a readable text
};

// `count` attributes named by `prefix` and a number from `first` on.
std::string attributes(int count, const std::string& prefix = "a", int first = 0)
{
    std::string text;
    // Numbering starts at `first`, so blocks built one after another never repeat a name. For
    // example, attributes(2, "n", 4) gives " n4='1' n5='1'".
    for (int i = first; i < first + count; ++i)
        text += " " + prefix + std::to_string(i) + "='1'";
    return text;
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

TEST(LayoutTextCheck, FindsTheNestingAndRefusesWhatTheParserMustNotRead)
{
    // With the root, as many elements as may be.
    const std::string siblings = repeated("<a/>", kMaxElements - 1);
    // As many attribute names as may be, in elements of as many attributes as may be.
    std::string named;
    // Each Label takes the next block of names. The "at the attribute bounds" row expects a
    // readable text, so this loop must stop exactly at kMaxAttributeNames. By the refusal texts,
    // 4096 names in blocks of 1024 make four full Labels.
    for (int first = 0; first < kMaxAttributeNames; first += kMaxAttributesPerElement)
        named += "<Label" + attributes(kMaxAttributesPerElement, "n", first) + "/>";
    // The depth column shows where the scan stops. With kTooDeep it reports kMaxNestingDepth + 1,
    // not the full count, so counting ends at the first level past the bound. Refusals found
    // before any element, such as entity declarations or a long document type, report depth 0. In
    // "a long document type" the spaces alone reach kMaxDocumentTypeLength, so the declaration
    // around them takes it past the bound. A decimal reference followed by letters gets the same
    // refusal as one beyond U+10FFFF.
    const Case cases[] = {
        {"empty", "", 0, nullptr},
        {"flat layout", "<?xml version='1.0'?><Player><Images><1>3.AAAA</1></Images><Label x='1'/></Player>",
         3, nullptr},
        {"at the bound", "<Player>" + nested(kMaxNestingDepth - 1) + "</Player>", kMaxNestingDepth, nullptr},
        {"one past the bound", "<Player>" + nested(kMaxNestingDepth) + "</Player>", kMaxNestingDepth + 1,
         "elements nested deeper than 64 levels"},
        {"cut short, too deep", "<Player>" + kTooDeep, kMaxNestingDepth + 1, "elements nested"},
        {"nesting in a comment", "<Player><!--" + kTooDeep + "--><Label/></Player>", 2, nullptr},
        {"nesting in CDATA", "<Player><![CDATA[" + kTooDeep + "]]></Player>", 1, nullptr},
        {"nesting in attribute values", "<Player a=\"" + kTooDeep + "\" b='" + kTooDeep + "'/>", 1, nullptr},
        {"nesting in a processing instruction", "<Player><?skin " + kTooDeep + "?></Player>", 1, nullptr},
        {"nesting in the document type", "<!DOCTYPE Player [" + kTooDeep + "]><Player/>", 1, nullptr},
        {"a comment between attributes", "<Player <!-- > -->width='3'><Label/></Player>", 2, nullptr},
        {"escaped markup in text", "<Player>&lt;a&gt;&lt;a&gt;&#60;a&#x3e;</Player>", 1, nullptr},
        // Where the parser does not skip, what merely looks like a comment hides nothing.
        {"a comment opening in an attribute value", "<Player a='<!--'>" + kTooDeep + "--></Player>",
         kMaxNestingDepth + 1, "elements nested"},
        {"a comment opening in an entity name", "<Player>&x<!--;" + kTooDeep + "--></Player>",
         kMaxNestingDepth + 1, "elements nested"},
        // The parser goes on after an attribute it cannot read, in the parent's content.
        {"a stray quote in a tag", "<Player><Label \"/>" + kTooDeep + "\"</Player>", kMaxNestingDepth + 1,
         "elements nested"},
        {"an unquoted attribute", "<Player><Label x=3>" + kTooDeep, kMaxNestingDepth + 1, "elements nested"},
        {"entity declarations", "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><Player>&a;</Player>", 0,
         "the layout declares entities"},
        {"markup inside an entity reference", "<Player>&" + kTooDeep + ";</Player>", 1,
         "markup inside an entity reference"},
        {"a character reference at the end", "<Player><Label text='&#x41", 2, "a character reference"},
        {"a character reference at the end of text", "<Player>&a&#x41", 1, "a character reference"},
        {"the last character", "<Player a='&#x10ffff;'>&#1114111;</Player>", 1, nullptr},
        {"beyond the last character", "<Player>&#x110000;</Player>", 1, "a character reference beyond"},
        {"beyond the last character in a value", "<Player a='&#1114112;'/>", 1,
         "a character reference beyond"},
        {"a decimal number of other characters", "<Player>&#9zzzzzzzzzzz;</Player>", 1,
         "a character reference beyond"},
        {"at the element bound", "<Player>" + siblings + "</Player>", 2, nullptr},
        {"past the element bound", "<Player>" + siblings + "<a/></Player>", 2, "more than 65536 elements"},
        {"at the attribute bounds", "<Player>" + named + "</Player>", 2, nullptr},
        {"past the attributes of an element",
         "<Player><Label" + attributes(kMaxAttributesPerElement + 1) + "/></Player>", 2,
         "an element with more than 1024 attributes"},
        {"past the attribute names", "<Player>" + named + "<Label x0='1'/></Player>", 2,
         "more than 4096 attribute names"},
        {"at the references of a value", "<Player a='" + repeated("&amp;", kMaxReferencesPerValue) + "'/>", 1,
         nullptr},
        {"past the references of a value",
         "<Player a='" + repeated("&amp;", kMaxReferencesPerValue + 1) + "'/>", 1,
         "an attribute value with more than 1024 entity references"},
        {"a long document type",
         "<!DOCTYPE Player [" + std::string(kMaxDocumentTypeLength, ' ') + "]><Player/>", 0,
         "a document type longer than 1024 characters"},
        {"an instruction before an element", "<Player><?skin?><Label/></Player>", 2, nullptr},
        {"text after an instruction", "<Player><?skin?>text</Player>", 1,
         "text after a processing instruction"},
    };
    // SCOPED_TRACE tags every failure with the row's name, because all rows run in one test.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto check = checkText(c.text);
        // The depth is compared before the refusal check, so it must also be right for refused
        // texts.
        EXPECT_EQ(check.depth, c.depth);
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE(check.readable()) << check.refusal;
            // Where the parser builds a tree, the scan found its depth.
            juce::XmlDocument document(c.text);
            if (const auto root = document.getDocumentElement())
            {
                EXPECT_EQ(testsupport::treeDepth(*root), c.depth);
            }
        }
        else
        {
            // Only the start is compared, because the end of some refusal texts is not pinned down
            // here.
            EXPECT_TRUE(check.refusal.startsWith(c.refusal)) << check.refusal;
        }
    }
}

// Each bound of the widgets and one past it, per kind and in all; what builds no widget does
// not count.
TEST(LayoutTextCheck, RefusesMoreWidgetsThanTheBoundsOfTheirKindAndOfAll)
{
    // Plain widgets take whatever is left of the total once keyboards, meters and combo boxes are
    // each at their own bound.
    const int plain = kMaxWidgets - kMaxKeyboards - kMaxMeters - kMaxComboBoxes;
    // The meters are split between "meter" and "vu", and the plain widgets between "knob" and
    // "Label". Each kind is at its own bound and the sum is exactly kMaxWidgets. The rows also mix
    // tag case, for example "Combo" and "combo", or "knob" and "BUTTON", and expect the same
    // counts.
    const std::vector<testsupport::WidgetCount> everyBound = {
        {"keyboard", kMaxKeyboards}, {"meter", kMaxMeters / 2}, {"vu", kMaxMeters - kMaxMeters / 2},
        {"Combo", kMaxComboBoxes},   {"knob", plain / 2},       {"Label", plain - plain / 2}};
    // One fader more breaks only the total bound, since every kind-specific bound is already full.
    auto pastAll = everyBound;
    pastAll.emplace_back("fader", 1);
    // A widget element may only be a child of the root.
    const std::string nestedWidgets = "<Images>" + repeated("<keyboard/><Combo/><meter/>", kMaxWidgets) +
                                      "</Images><knob>" + repeated("<keyboard/>", kMaxKeyboards + 1) +
                                      "</knob>";
    // Unlike Case, this row has no depth, because only the widget bounds are under test here.
    const struct
    {
        const char* name;
        std::string text;
        const char* refusal; // null for a readable text
    } cases[] = {
        {"keyboards at the bound", crowdedLayout({{"keyboard", kMaxKeyboards}}), nullptr},
        {"keyboards past the bound", crowdedLayout({{"keyboard", kMaxKeyboards + 1}}),
         "more than 16 keyboards"},
        {"meters at the bound", crowdedLayout({{"meter", kMaxMeters}}), nullptr},
        {"meters past the bound", crowdedLayout({{"meter", kMaxMeters + 1}}), "more than 256 meters"},
        {"needle meters past the bound", crowdedLayout({{"vu", kMaxMeters + 1}}), "more than 256 meters"},
        {"both meters past the bound", crowdedLayout({{"meter", kMaxMeters}, {"VU", 1}}),
         "more than 256 meters"},
        {"combo boxes at the bound", crowdedLayout({{"Combo", kMaxComboBoxes}}), nullptr},
        {"combo boxes past the bound", crowdedLayout({{"combo", kMaxComboBoxes + 1}}),
         "more than 128 combo boxes"},
        {"widgets at the bound", crowdedLayout({{"knob", kMaxWidgets}}), nullptr},
        {"widgets past the bound", crowdedLayout({{"knob", kMaxWidgets}, {"BUTTON", 1}}),
         "more than 1024 widgets"},
        {"every bound at once", crowdedLayout(everyBound), nullptr},
        {"a fader past every bound", crowdedLayout(pastAll), "more than 1024 widgets"},
        {"other elements", crowdedLayout({{"slider", kMaxWidgets + 1}, {"keyboards", kMaxKeyboards + 1}}),
         nullptr},
        {"widgets below the root", "<Player>" + nestedWidgets + "</Player>", nullptr},
        {"widgets in a comment", "<Player><!--" + repeated("<keyboard/>", kMaxKeyboards + 1) + "--></Player>",
         nullptr},
    };
    // The texts come from crowdedLayout, which is not built in this file. Only what checkText
    // returns for each text is checked.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto check = checkText(c.text);
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE(check.readable()) << check.refusal;
        }
        else
        {
            // The whole refusal must match here, including the bound written into its text.
            EXPECT_EQ(check.refusal, c.refusal);
        }
    }
}

} // namespace
