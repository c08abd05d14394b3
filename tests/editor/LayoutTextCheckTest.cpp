#include "editor/LayoutTextCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using layout::checkText;
using layout::kMaxElements;
using layout::kMaxNestingDepth;

// `levels` elements, each inside the one before.
std::string nested(int levels, const std::string& tag = "a")
{
    std::string text;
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

// The deepest level of a parsed tree, walked without recursion.
int treeDepth(const juce::XmlElement& root)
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

const std::string kTooDeep = opened(kMaxNestingDepth + 10);

struct Case
{
    const char* name;
    std::string text;
    int depth;           // the level the scan reports
    const char* refusal; // the start of the refusal, or null for a readable text
};

TEST(LayoutTextCheck, FindsTheNestingAndRefusesWhatTheParserMustNotRead)
{
    // With the root, as many elements as may be.
    std::string siblings;
    for (int i = 1; i < kMaxElements; ++i)
        siblings += "<a/>";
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
        {"at the element bound", "<Player>" + siblings + "</Player>", 2, nullptr},
        {"past the element bound", "<Player>" + siblings + "<a/></Player>", 2, "more than 65536 elements"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto check = checkText(c.text);
        EXPECT_EQ(check.depth, c.depth);
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE(check.readable()) << check.refusal;
            // Where the parser builds a tree, the scan found its depth.
            juce::XmlDocument document(c.text);
            if (const auto root = document.getDocumentElement())
                EXPECT_EQ(treeDepth(*root), c.depth);
        }
        else
        {
            EXPECT_TRUE(check.refusal.startsWith(c.refusal)) << check.refusal;
        }
    }
}

} // namespace
