// CPlayerGUI: the widgets of a layout's elements and the appliers of their attributes. Every
// applier writes what it applied into the widget's properties under the attribute's name.

#include "CPlayerGUI.h"

#include "CKJXGUI.h"
#include "SkinColourIds.h"
#include "editor/CKnob.h"
#include "editor/RVUMeter.h"
#include "resources/DefaultImages.h"

namespace
{
// Attribute names, the decimal numbers of what they set.
constexpr const char* kImageAttribute = "1";
constexpr const char* kFunctionAttribute = "2";
constexpr const char* kToggleAttribute = "3";
constexpr const char* kRangeAttribute = "4";
constexpr const char* kJustificationAttribute = "5";
constexpr const char* kFontNameAttribute = "6";
constexpr const char* kFontHeightAttribute = "7";
constexpr const char* kTextAttribute = "8";
constexpr const char* kGroupsAttribute = "9";

constexpr int kNoImage = -1;
constexpr const char* kNoGroups = "-1";
constexpr const char* kDefaultFontName = "<Sans-Serif>";
constexpr double kDefaultFontHeight = 12.0;
constexpr const char* kImageButtonName = "button";
// Colour attributes are named by the colour id plus this, in decimal.
constexpr int kColourAttributeOffset = 100;
constexpr int kLowestMidiChannel = 1;
constexpr int kHighestMidiChannel = 16;
constexpr int kHighestNote = 127;

bool isTag(const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase(tag);
}

// The text begins with a decimal number: blanks, an optional sign, then at least one digit.
bool startsWithNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    return p.isDigit();
}

void setProperty(juce::Component& widget, const char* name, const juce::var& value)
{
    widget.getProperties().set(name, value);
}
} // namespace

juce::Component* CPlayerGUI::createWidget(const juce::XmlElement& element)
{
    if (isTag(element, "Label"))
        return createLabel();
    if (isTag(element, "keyboard"))
        return createKeyboard();
    if (isTag(element, "knob"))
        return createKnob(element);
    if (isTag(element, "Button"))
        return createButton(element);
    if (isTag(element, "meter"))
        return createMeter(element, false);
    if (isTag(element, "vu"))
        return createMeter(element, true);
    return nullptr;
}

void CPlayerGUI::applyAttributes(juce::Component& widget, const juce::XmlElement& element)
{
    applyBounds(widget, element, kDefaultWidgetSize, kDefaultWidgetSize);
    applyJustification(widget, element);
    applyFont(widget, element);
    applyRange(widget, element);
    applyColours(widget, element);
    applyText(widget, element);
    applyToggleFlag(widget, element);
    applyFunctionId(widget, element);
}

// Clicks on a label reach the editor, which opens the menus its function names.
juce::Label* CPlayerGUI::createLabel()
{
    auto* label = labels.add(std::make_unique<juce::Label>());
    if (editor != nullptr)
        label->addMouseListener(editor, false);
    return label;
}

CPlayerKeyboard* CPlayerGUI::createKeyboard()
{
    return keyboards.add(std::make_unique<CPlayerKeyboard>(keyboardState));
}

// A knob without an image is a plain rotary slider; one that names an image is a film-strip
// knob, which paints a placeholder while its image is missing.
juce::Slider* CPlayerGUI::createKnob(const juce::XmlElement& element)
{
    const int number = element.getIntAttribute(kImageAttribute, kNoImage);
    if (number == kNoImage)
    {
        auto* knob = knobs.add(
            std::make_unique<juce::Slider>(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
        knob->setRange(0.0, 1.0, 0.0);
        return knob;
    }
    auto knob = std::make_unique<CKnob>();
    knob->setImage(findImage(number));
    setProperty(*knob, kImageAttribute, number);
    return knobs.add(std::move(knob));
}

// An image button whose image is missing shows the built-in one: its left half released, its
// right half pressed, drawn centred at their own size.
juce::Button* CPlayerGUI::createButton(const juce::XmlElement& element)
{
    const int number = element.getIntAttribute(kImageAttribute, kNoImage);
    if (number == kNoImage)
        return buttons.add(std::make_unique<juce::TextButton>());

    auto image = findImage(number);
    if (!image.isValid())
        image = juce::ImageFileFormat::loadFrom(kDefaultButtonPng, kDefaultButtonPngSize);
    const int half = image.getWidth() / 2;
    const auto released = image.getClippedImage({0, 0, half, image.getHeight()});
    const auto pressed = image.getClippedImage({half, 0, half, image.getHeight()});
    const juce::Colour noOverlay(0x00000000);
    auto button = std::make_unique<juce::ImageButton>(kImageButtonName);
    button->setImages(true, false, true, released, 1.0f, noOverlay, juce::Image(), 1.0f, noOverlay, pressed,
                      1.0f, noOverlay, 0.0f);
    setProperty(*button, kImageAttribute, number);
    return buttons.add(std::move(button));
}

// A meter whose image is missing shows the built-in bar or needle strip.
RLevelMeter* CPlayerGUI::createMeter(const juce::XmlElement& element, bool needle)
{
    const int number = element.getIntAttribute(kImageAttribute, kNoImage);
    auto image = findImage(number);
    if (!image.isValid())
        image = needle ? juce::ImageFileFormat::loadFrom(kDefaultVuPng, kDefaultVuPngSize)
                       : juce::ImageFileFormat::loadFrom(kDefaultMeterPng, kDefaultMeterPngSize);
    std::unique_ptr<RLevelMeter> meter;
    if (needle)
        meter = std::make_unique<RVUMeter>(image);
    else
        meter = std::make_unique<RLevelMeter>(image);
    setProperty(*meter, kImageAttribute, number);
    return meters.add(std::move(meter));
}

void CPlayerGUI::applyBounds(juce::Component& widget, const juce::XmlElement& element, int defaultWidth,
                             int defaultHeight)
{
    widget.setBounds(element.getIntAttribute("x"), element.getIntAttribute("y"),
                     element.getIntAttribute("width", defaultWidth),
                     element.getIntAttribute("height", defaultHeight));
}

// Without the attribute a label's text sits at the top left.
void CPlayerGUI::applyJustification(juce::Component& widget, const juce::XmlElement& element)
{
    auto* label = dynamic_cast<juce::Label*>(&widget);
    if (label == nullptr)
        return;
    const int flags = element.getIntAttribute(kJustificationAttribute, 0);
    label->setJustificationType(juce::Justification(flags));
    setProperty(widget, kJustificationAttribute, flags);
}

void CPlayerGUI::applyFont(juce::Component& widget, const juce::XmlElement& element)
{
    const auto name = element.getStringAttribute(kFontNameAttribute, kDefaultFontName);
    const double height = element.getDoubleAttribute(kFontHeightAttribute, kDefaultFontHeight);
    if (auto* label = dynamic_cast<juce::Label*>(&widget))
        label->setFont(juce::Font(name, "Regular", static_cast<float>(height)));
    setProperty(widget, kFontNameAttribute, name);
    setProperty(widget, kFontHeightAttribute, height);
}

// "a,b": a keyboard's lowest and highest key, taken in order and within the MIDI range.
void CPlayerGUI::applyRange(juce::Component& widget, const juce::XmlElement& element)
{
    const auto text = element.getStringAttribute(kRangeAttribute);
    if (text.isEmpty())
        return;
    const int a = text.upToFirstOccurrenceOf(",", false, false).getIntValue();
    const int b = text.containsChar(',') ? text.fromFirstOccurrenceOf(",", false, false).getIntValue() : 0;
    if (auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*>(&widget))
    {
        const int low = juce::jlimit(0, kHighestNote, std::min(a, b));
        const int high = juce::jlimit(0, kHighestNote, std::max(a, b));
        keyboard->setAvailableRange(low, high);
    }
    setProperty(widget, kRangeAttribute, text);
}

// Only the last eight hexadecimal digits of a colour text count; other characters are skipped.
void CPlayerGUI::applyColours(juce::Component& widget, const juce::XmlElement& element)
{
    for (const int id : kSkinColourIds)
    {
        const juce::String name(id + kColourAttributeOffset);
        const auto text = element.getStringAttribute(name);
        if (text.isEmpty())
            continue;
        const auto argb = static_cast<juce::uint32>(text.getHexValue32());
        widget.setColour(id, juce::Colour(argb));
        setProperty(widget, name.toRawUTF8(), juce::String::toHexString(static_cast<juce::int64>(argb)));
    }
}

void CPlayerGUI::applyText(juce::Component& widget, const juce::XmlElement& element)
{
    const auto text = element.getStringAttribute(kTextAttribute);
    if (auto* button = dynamic_cast<juce::Button*>(&widget))
        button->setButtonText(text);
    else if (auto* label = dynamic_cast<juce::Label*>(&widget))
        label->setText(text, juce::dontSendNotification);
    setProperty(widget, kTextAttribute, text);
}

// Buttons toggle on click, keyboards name their C keys, meters light as one lamp.
void CPlayerGUI::applyToggleFlag(juce::Component& widget, const juce::XmlElement& element)
{
    const bool flag = element.getBoolAttribute(kToggleAttribute);
    if (auto* button = dynamic_cast<juce::Button*>(&widget))
        button->setClickingTogglesState(flag);
    else if (auto* keyboard = dynamic_cast<CPlayerKeyboard*>(&widget))
        keyboard->setShowNoteNames(flag);
    else if (auto* meter = dynamic_cast<RLevelMeter*>(&widget))
        meter->setLedMode(flag);
    setProperty(widget, kToggleAttribute, flag);
}

// A function id that is a number of 0 or more is kept as an integer (for a keyboard it is also
// its MIDI channel); anything else is kept as text.
void CPlayerGUI::applyFunctionId(juce::Component& widget, const juce::XmlElement& element)
{
    const auto groups = element.getStringAttribute(kGroupsAttribute, kNoGroups);
    if (groups != kNoGroups)
        setProperty(widget, kGroupsAttribute, groups);

    const auto text = element.getStringAttribute(kFunctionAttribute);
    if (text.isEmpty())
        return;
    const int value = text.getIntValue();
    if (!startsWithNumber(text) || value < 0)
    {
        setProperty(widget, kFunctionAttribute, text);
        return;
    }
    setProperty(widget, kFunctionAttribute, value);
    if (auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*>(&widget))
        keyboard->setMidiChannel(juce::jlimit(kLowestMidiChannel, kHighestMidiChannel, value));
}
