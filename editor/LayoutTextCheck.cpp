#include "LayoutTextCheck.h"

#include "LayoutWidgetTags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unordered_set>

namespace layout
{
namespace
{
using Chars = juce::String::CharPointerType;
using juce::CharacterFunctions;
using juce::CharPointer_ASCII;
using juce::juce_wchar;

// Characters below this code that may stand in a tag or attribute name: letters, digits and
// "_-:."; above it, whatever the character functions call a letter or digit.
constexpr juce_wchar kFirstNonAsciiNameChar = 160;

bool isNameChar(juce_wchar c) noexcept
{
    if (c < kFirstNonAsciiNameChar)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';
    return CharacterFunctions::isLetterOrDigit(c);
}

Chars endOfName(Chars p) noexcept
{
    while (isNameChar(*p))
        ++p;
    return p;
}

// Walks the text with the parser's own steps, one loop where the parser recurses, counting
// the elements it opens instead of building them. `outOfData` ends the walk where the parser
// stops reading for good.
class Scanner
{
public:
    explicit Scanner(const juce::String& text) : input(text.getCharPointer()) {}

    TextCheck run()
    {
        if (input.isEmpty() || !readPrologue())
            return result;
        if (readElementStart() != Start::opened)
            return result;
        while (openElements > 0 && !stopped())
            if (readChildStep() == Step::closed)
                --openElements;
        return result;
    }

private:
    enum class Start
    {
        opened,   // "<name ...>": its children follow
        complete, // an empty element, or one the parser ended early
        none,     // no element: the parser returns nothing here
    };

    enum class Step
    {
        more,   // the open element goes on
        closed, // the open element ends here
    };

    bool stopped() const noexcept { return outOfData || !result.readable(); }

    void refuse(const juce::String& why)
    {
        if (result.readable())
            result.refusal = why;
    }

    juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    // Blanks, comments and processing instructions, as the parser skips them between tags.
    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;
            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                if (!skipPast(4, "-->"))
                    return;
                continue;
            }
            if (input[1] == '?')
            {
                if (!skipPast(2, "?>"))
                    return;
                continue;
            }
            return;
        }
    }

    // Steps over an opening of `openingLength` characters and on past the closing text; runs
    // out of data when there is none.
    bool skipPast(int openingLength, const char* closing)
    {
        input += openingLength;
        const int at = input.indexOf(CharPointer_ASCII(closing));
        if (at < 0)
        {
            outOfData = true;
            return false;
        }
        input += at + static_cast<int>(std::strlen(closing));
        return true;
    }

    // The XML declaration and the document type. Entities that a document type declares are
    // expanded recursively and without a limit on their size: such a layout is refused.
    bool readPrologue()
    {
        skipNextWhiteSpace();
        if (CharacterFunctions::compareUpTo(input, CharPointer_ASCII("<?xml"), 5) == 0)
        {
            const auto end = CharacterFunctions::find(input, CharPointer_ASCII("?>"));
            if (end.isEmpty())
                return false;
            input = end + 2;
            skipNextWhiteSpace();
        }
        if (CharacterFunctions::compareUpTo(input, CharPointer_ASCII("<!DOCTYPE"), 9) != 0)
            return true;
        input += 9;
        const auto start = input;
        for (int open = 1; open > 0;)
        {
            const auto c = readNextChar();
            if (outOfData)
                return false;
            if (c == '<')
                ++open;
            else if (c == '>')
                --open;
        }
        const juce::String documentType(start, input);
        if (documentType.containsIgnoreCase("ENTITY"))
            refuse("the layout declares entities");
        else if (documentType.length() > kMaxDocumentTypeLength)
            refuse("a document type longer than " + juce::String(kMaxDocumentTypeLength) + " characters");
        return !stopped();
    }

    // One element, as far as its start tag: its name and attributes.
    Start readElementStart()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Start::none;
        ++input;
        auto end = endOfName(input);
        if (end == input)
        {
            skipNextWhiteSpace();
            end = endOfName(input);
            if (end == input)
                return Start::none;
        }
        countElement(input, end);
        if (stopped())
            return Start::none;
        input = end;
        for (int attributes = 1;; ++attributes)
        {
            skipNextWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Start::complete;
            }
            if (c == '>')
            {
                ++input;
                ++openElements;
                return Start::opened;
            }
            if (!isNameChar(c))
                return Start::complete;
            countAttribute(attributes, input, endOfName(input));
            if (stopped())
                return Start::complete;
            input = endOfName(input);
            skipNextWhiteSpace();
            if (readNextChar() != '=')
                return Start::complete;
            skipNextWhiteSpace();
            if (*input != '"' && *input != '\'')
                return Start::complete;
            readQuotedString();
            if (stopped())
                return Start::complete;
        }
    }

    // A new element one level below the open ones.
    void countElement(Chars nameStart, Chars nameEnd)
    {
        ++result.elements;
        result.depth = std::max(result.depth, openElements + 1);
        if (result.depth > kMaxNestingDepth)
            refuse("elements nested deeper than " + juce::String(kMaxNestingDepth) + " levels");
        else if (result.elements > kMaxElements)
            refuse("more than " + juce::String(kMaxElements) + " elements");
        else if (openElements == kWidgetLevel - 1)
            countWidget(juce::String(nameStart, nameEnd));
    }

    // An element of the root, which builds a widget when its tag names one; compared as the
    // panel compares it.
    void countWidget(const juce::String& tag)
    {
        const auto is = [&tag](const char* name) { return tag.equalsIgnoreCase(name); };
        if (std::none_of(std::begin(tags::kWidgets), std::end(tags::kWidgets), is))
            return;
        if (++widgets > kMaxWidgets)
            return refuse("more than " + juce::String(kMaxWidgets) + " widgets");
        if (is(tags::kKeyboard) && ++keyboards > kMaxKeyboards)
            return refuse("more than " + juce::String(kMaxKeyboards) + " keyboards");
        if ((is(tags::kMeter) || is(tags::kNeedleMeter)) && ++meters > kMaxMeters)
            return refuse("more than " + juce::String(kMaxMeters) + " meters");
        if (is(tags::kCombo) && ++comboBoxes > kMaxComboBoxes)
            refuse("more than " + juce::String(kMaxComboBoxes) + " combo boxes");
    }

    // The parser keeps every attribute name in a process-wide pool, in order.
    void countAttribute(int attributes, Chars nameStart, Chars nameEnd)
    {
        if (attributes > kMaxAttributesPerElement)
            return refuse("an element with more than " + juce::String(kMaxAttributesPerElement) +
                          " attributes");
        attributeNames.insert(juce::String(nameStart, nameEnd).toStdString());
        if (static_cast<int>(attributeNames.size()) > kMaxAttributeNames)
            refuse("more than " + juce::String(kMaxAttributeNames) + " attribute names");
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();
        for (int references = 0; !stopped();)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;
            --input;
            if (c == '&')
            {
                if (++references > kMaxReferencesPerValue)
                    return refuse("an attribute value with more than " +
                                  juce::String(kMaxReferencesPerValue) + " entity references");
                readEntity(false);
                continue;
            }
            for (;; ++input)
            {
                const auto character = *input;
                if (character == quote)
                {
                    ++input;
                    return;
                }
                if (character == '&')
                    break;
                if (character == 0)
                {
                    outOfData = true;
                    break;
                }
            }
        }
    }

    // An entity reference: "&amp;" and the other four, a character number, or a name up to
    // the next ";". In element content the parser reads a name that begins with markup as
    // elements of their own; a hexadecimal number that runs into the text's end makes it
    // read beyond the text. Both are refused.
    void readEntity(bool inContent)
    {
        ++input;
        for (const char* named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const int length = static_cast<int>(std::strlen(named));
            if (input.compareIgnoreCaseUpTo(CharPointer_ASCII(named), length) == 0)
            {
                input += length;
                return;
            }
        }
        if (*input == '#')
        {
            readCharacterNumber();
            return;
        }
        const int semicolon = input.indexOf(static_cast<juce_wchar>(';'));
        if (semicolon < 0)
        {
            outOfData = true;
            return;
        }
        if (inContent && *input == '<' && semicolon > 1)
            refuse("markup inside an entity reference");
        input += semicolon + 1;
    }

    // The parser's own limits on digits; past them it steps over one more character. It takes
    // any character of a decimal number as a digit, and keeps a number beyond the last
    // character there is as text that its own string functions read past the end of.
    void readCharacterNumber()
    {
        constexpr int kMaxHexDigits = 8;
        constexpr int kMaxDecimalDigits = 12;
        constexpr std::uint32_t kLastCharacter = 0x10ffff;
        std::int64_t number = 0;
        ++input;
        if (*input == 'x' || *input == 'X')
        {
            ++input;
            for (int digits = 0; input[0] != ';'; ++input)
            {
                const int digit = CharacterFunctions::getHexDigitValue(input[0]);
                if (digit < 0 || ++digits > kMaxHexDigits)
                {
                    if (input[0] == 0)
                        return refuse("a character reference runs into the end of the text");
                    break;
                }
                number = (number << 4) | digit;
            }
            ++input;
        }
        else if (*input >= '0' && *input <= '9')
        {
            for (int digits = 0;; ++input)
            {
                if (input[0] == 0)
                    return;
                if (input[0] == ';' || ++digits > kMaxDecimalDigits)
                    break;
                number = number * 10 + (static_cast<int>(input[0]) - '0');
            }
            ++input;
        }
        else
        {
            return;
        }
        if (static_cast<std::uint32_t>(number) > kLastCharacter)
            refuse("a character reference beyond the last character");
    }

    // One pass of the parser's loop over an open element's content: an end tag, a CDATA
    // section, a child element or a run of text.
    Step readChildStep()
    {
        const auto beforeBlanks = input;
        skipNextWhiteSpace();
        if (outOfData)
            return Step::closed;
        if (*input == '<')
        {
            if (input[1] == '/')
            {
                const int end = input.indexOf(static_cast<juce_wchar>('>'));
                if (end >= 0)
                    input += end + 1;
                return Step::closed;
            }
            if (input[1] == '!' &&
                CharacterFunctions::compareUpTo(input + 2, CharPointer_ASCII("[CDATA["), 7) == 0)
            {
                skipPast(9, "]]>");
                return Step::more;
            }
            return readElementStart() == Start::none ? Step::closed : Step::more;
        }
        // Text after a processing instruction: the parser steps back over the instruction into
        // the text and finds the instruction again, for ever.
        input = beforeBlanks;
        readText();
        if (input == beforeBlanks && !stopped())
            refuse("text after a processing instruction");
        return Step::more;
    }

    // A run of text ends at markup or at the text's end only: an entity reference without a
    // ";" ends the parse, but not before the run is read to its end.
    void readText()
    {
        while (result.readable())
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-' && skipPast(4, "-->"))
                    continue;
                return;
            }
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == '&')
            {
                readEntity(true);
                continue;
            }
            while (*input != '<' && *input != '&' && *input != 0)
                ++input;
        }
    }

    // The root is level 1; its elements, level 2, are the panel's widgets.
    static constexpr int kWidgetLevel = 2;

    Chars input;
    bool outOfData = false;
    int openElements = 0;
    int widgets = 0;
    int keyboards = 0;
    int meters = 0;
    int comboBoxes = 0;
    std::unordered_set<std::string> attributeNames;
    TextCheck result;
};
} // namespace

TextCheck checkText(const juce::String& text)
{
    return Scanner(text).run();
}

} // namespace layout
