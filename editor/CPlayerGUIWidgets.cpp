// CPlayerGUI: the widgets of a layout's elements and the appliers of their attributes. Every
// applier writes what it applied into the widget's properties under the attribute's name.

#include "CPlayerGUI.h"

#include "CKJXGUI.h"
#include "LayoutWidgetTags.h"
#include "SkinColourIds.h"
#include "editor/CKnob.h"
#include "editor/RVUMeter.h"
#include "editor/WidgetProperties.h"

namespace
{
constexpr int kNoImage = -1;
constexpr const char* kNoGroups = "-1";
constexpr const char* kDefaultFontName = "<Sans-Serif>";
constexpr double kDefaultFontHeight = 12.0;
constexpr const char* kImageButtonName = "button";
// A note button whose note reads as 0 plays middle C.
constexpr int kDefaultNote = 60;
// Colour attributes are named by the colour id plus this, in decimal.
constexpr int kColourAttributeOffset = 100;
constexpr int kLowestMidiChannel = 1;
constexpr int kHighestMidiChannel = 16;
constexpr int kHighestNote = 127;
// Widget positions and sizes stay within this many pixels of the panel's origin, far beyond
// any panel, so that no edge of a widget lies outside the int range.
constexpr int kMaxCoordinate = 1 << 20;

bool isTag(const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase(tag);
}

void setProperty(juce::Component& widget, const char* name, const juce::var& value)
{
    widget.getProperties().set(name, value);
}

int coordinate(const juce::XmlElement& element, const char* name, int fallback)
{
    return juce::jlimit(-kMaxCoordinate, kMaxCoordinate, layout::intAttribute(element, name, fallback));
}

// The items of a combo box by its function id; none for an id that lists nothing.
juce::StringArray comboItemsFor(int functionId)
{
    switch (functionId)
    {
    case 1:
        return {"Low", "Mid", "High"};
    case 2:
        return {"Normal", "Weak", "Strong"};
    case 3:
        return {"Poly", "Mono", "Legato"};
    case 4:
        return {"Triangle", "Sin", "Saw", "Square", "Exponent"};
    case 5:
        return {"None", "Pitch", "Expression", "Pan"};
    case 6:
        return {"None", "Mod Wheel", "After Touch", "Velocity"};
    case 7:
        return {"None", "Low Pass", "High Pass"};
    case 100:
        return {"Always", "Channel", "Note", "Controller", "Program", "Manual"};
    case 101:
        return {"Stack", "Round Robin", "Random Robin", "Total Random"};
    case 102:
    {
        juce::StringArray outputs;
        for (int output = 1; output <= 16; ++output)
            outputs.add(juce::String(output));
        return outputs;
    }
    case 200:
    case 201:
        return {"Use time", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/3", "1/6", "1/12", "1/24"};
    default:
        return {};
    }
}
} // namespace

juce::Component* CPlayerGUI::createWidget(const juce::XmlElement& element)
{
    namespace tags = layout::tags;
    if (isTag(element, tags::kLabel))
        return createLabel();
    if (isTag(element, tags::kKeyboard))
        return createKeyboard();
    if (isTag(element, tags::kKnob))
        return createKnob(element);
    if (isTag(element, tags::kCombo))
        return createCombo(element);
    if (isTag(element, tags::kButton))
        return createButton(element);
    if (isTag(element, tags::kFader))
        return createFader(element);
    if (isTag(element, tags::kMeter))
        return createMeter(element, false);
    if (isTag(element, tags::kNeedleMeter))
        return createMeter(element, true);
    return nullptr;
}

void CPlayerGUI::applyAttributes(juce::Component& widget, const juce::XmlElement& element)
{
    applyBounds(widget, element, kDefaultWidgetSize, kDefaultWidgetSize);
    applyJustification(widget, element);
    applyFont(widget, element);
    applyRange(widget, element);
    applyNoteNumber(widget, element);
    applyColours(widget, element);
    applyText(widget, element);
    applyToggleFlag(widget, element);
    applyFunctionId(widget, element);
    applyFrameCount(widget, element);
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
    const int number = layout::intAttribute(element, widgetprops::kImage, kNoImage);
    std::unique_ptr<juce::Slider> knob;
    if (number == kNoImage)
    {
        knob = std::make_unique<juce::Slider>(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob->setRange(0.0, 1.0, 0.0);
    }
    else
    {
        auto strip = std::make_unique<CKnob>();
        strip->setImage(findImage(number));
        setProperty(*strip, widgetprops::kImage, number);
        knob = std::move(strip);
    }
    if (editor != nullptr)
        knob->addListener(editor);
    return knobs.add(std::move(knob));
}

juce::ComboBox* CPlayerGUI::createCombo(const juce::XmlElement& element)
{
    auto* combo = combos.add(std::make_unique<juce::ComboBox>());
    fillComboItems(*combo, element);
    if (editor != nullptr)
        combo->addListener(editor);
    return combo;
}

void CPlayerGUI::fillComboItems(juce::ComboBox& combo, const juce::XmlElement& element)
{
    applyFunctionId(combo, element);
    const auto& id = combo.getProperties()[widgetprops::kFunction];
    if (!id.isInt())
        return;
    const auto items = comboItemsFor(static_cast<int>(id));
    for (int i = 0; i < items.size(); ++i)
        combo.addItem(items[i], i + 1);
}

// An image button whose image is missing shows the built-in one: its left half released, its
// right half pressed, drawn centred at their own size.
juce::Button* CPlayerGUI::createButton(const juce::XmlElement& element)
{
    const int number = layout::intAttribute(element, widgetprops::kImage, kNoImage);
    auto* button = number == kNoImage ? buttons.add(std::make_unique<juce::TextButton>())
                                      : buttons.add(createImageButton(number));
    if (editor != nullptr)
        button->addListener(editor);
    return button;
}

const juce::Image& CPlayerGUI::decodedOnce(BuiltInImage& image)
{
    if (!image.decoded.isValid())
        image.decoded = juce::ImageFileFormat::loadFrom(image.png, image.size);
    return image.decoded;
}

std::unique_ptr<juce::ImageButton> CPlayerGUI::createImageButton(int number)
{
    auto image = findImage(number);
    if (!image.isValid())
        image = decodedOnce(defaultButtonImage);
    const int half = image.getWidth() / 2;
    const auto released = image.getClippedImage({0, 0, half, image.getHeight()});
    const auto pressed = image.getClippedImage({half, 0, half, image.getHeight()});
    const juce::Colour noOverlay(0x00000000);
    auto button = std::make_unique<juce::ImageButton>(kImageButtonName);
    button->setImages(true, false, true, released, 1.0f, noOverlay, juce::Image(), 1.0f, noOverlay, pressed,
                      1.0f, noOverlay, 0.0f);
    setProperty(*button, widgetprops::kImage, number);
    return button;
}

// A fader that names no image is no widget at all; one whose image is missing draws nothing
// but still takes the mouse.
RFader* CPlayerGUI::createFader(const juce::XmlElement& element)
{
    const int number = layout::intAttribute(element, widgetprops::kImage, kNoImage);
    if (number == kNoImage)
        return nullptr;
    auto fader = std::make_unique<RFader>();
    fader->setImage(findImage(number));
    fader->setDelegate(editor);
    setProperty(*fader, widgetprops::kImage, number);
    return faders.add(std::move(fader));
}

// A meter whose image is missing shows the built-in bar or needle strip.
RLevelMeter* CPlayerGUI::createMeter(const juce::XmlElement& element, bool needle)
{
    const int number = layout::intAttribute(element, widgetprops::kImage, kNoImage);
    auto image = findImage(number);
    if (!image.isValid())
        image = decodedOnce(needle ? defaultVuImage : defaultMeterImage);
    std::unique_ptr<RLevelMeter> meter;
    if (needle)
        meter = std::make_unique<RVUMeter>(image);
    else
        meter = std::make_unique<RLevelMeter>(image);
    setProperty(*meter, widgetprops::kImage, number);
    return meters.add(std::move(meter));
}

void CPlayerGUI::applyBounds(juce::Component& widget, const juce::XmlElement& element, int defaultWidth,
                             int defaultHeight)
{
    widget.setBounds(coordinate(element, "x", 0), coordinate(element, "y", 0),
                     coordinate(element, "width", defaultWidth),
                     coordinate(element, "height", defaultHeight));
}

// Without the attribute a label's text sits at the top left.
void CPlayerGUI::applyJustification(juce::Component& widget, const juce::XmlElement& element)
{
    auto* label = dynamic_cast<juce::Label*>(&widget);
    if (label == nullptr)
        return;
    const int flags = layout::intAttribute(element, widgetprops::kJustification, 0);
    label->setJustificationType(juce::Justification(flags));
    setProperty(widget, widgetprops::kJustification, flags);
}

void CPlayerGUI::applyFont(juce::Component& widget, const juce::XmlElement& element)
{
    const auto name = element.getStringAttribute(widgetprops::kFontName, kDefaultFontName);
    const double height = element.getDoubleAttribute(widgetprops::kFontHeight, kDefaultFontHeight);
    if (auto* label = dynamic_cast<juce::Label*>(&widget))
        label->setFont(juce::Font(name, "Regular", static_cast<float>(height)));
    setProperty(widget, widgetprops::kFontName, name);
    setProperty(widget, widgetprops::kFontHeight, height);
}

// "a,b" ("a" alone means "a,0"): a keyboard's keys, taken in order and within the MIDI range;
// a needle meter's dB range, whose top stays as it was unless it lies above the new bottom.
void CPlayerGUI::applyRange(juce::Component& widget, const juce::XmlElement& element)
{
    const auto text = element.getStringAttribute(widgetprops::kRange);
    if (text.isEmpty())
        return;
    const int a = layout::intValue(text.upToFirstOccurrenceOf(",", false, false));
    const int b =
        text.containsChar(',') ? layout::intValue(text.fromFirstOccurrenceOf(",", false, false)) : 0;
    if (auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*>(&widget))
    {
        const int low = juce::jlimit(0, kHighestNote, std::min(a, b));
        const int high = juce::jlimit(0, kHighestNote, std::max(a, b));
        keyboard->setAvailableRange(low, high);
    }
    else if (auto* needle = dynamic_cast<RVUMeter*>(&widget))
    {
        needle->setMinimumDb(static_cast<float>(a));
        needle->setMaximumDb(static_cast<float>(b));
    }
    setProperty(widget, widgetprops::kRange, text);
}

// Only buttons play notes.
void CPlayerGUI::applyNoteNumber(juce::Component& widget, const juce::XmlElement& element)
{
    const auto text = element.getStringAttribute(widgetprops::kNote);
    if (text.isEmpty() || dynamic_cast<juce::Button*>(&widget) == nullptr)
        return;
    const int note = layout::intValue(text);
    setProperty(widget, widgetprops::kNote, note == 0 ? kDefaultNote : note);
}

// Colours are hexadecimal ARGB ("ff00ff00", "0xFF00FF00" and "#ff00ff00" alike). A text that
// is no such number ("white", "zzz") sets nothing: the widget keeps the colour it had.
void CPlayerGUI::applyColours(juce::Component& widget, const juce::XmlElement& element)
{
    for (const int id : kSkinColourIds)
    {
        const juce::String name(id + kColourAttributeOffset);
        juce::uint32 argb = 0;
        if (!layout::readColour(element.getStringAttribute(name), argb))
            continue;
        widget.setColour(id, juce::Colour(argb));
        setProperty(widget, name.toRawUTF8(), juce::String::toHexString(static_cast<juce::int64>(argb)));
    }
}

void CPlayerGUI::applyText(juce::Component& widget, const juce::XmlElement& element)
{
    const auto text = element.getStringAttribute(widgetprops::kText);
    if (auto* button = dynamic_cast<juce::Button*>(&widget))
        button->setButtonText(text);
    else if (auto* label = dynamic_cast<juce::Label*>(&widget))
        label->setText(text, juce::dontSendNotification);
    setProperty(widget, widgetprops::kText, text);
}

// Buttons toggle on click, keyboards name their C keys, meters light as one lamp.
void CPlayerGUI::applyToggleFlag(juce::Component& widget, const juce::XmlElement& element)
{
    const bool flag = element.getBoolAttribute(widgetprops::kToggle);
    if (auto* button = dynamic_cast<juce::Button*>(&widget))
        button->setClickingTogglesState(flag);
    else if (auto* keyboard = dynamic_cast<CPlayerKeyboard*>(&widget))
        keyboard->setShowNoteNames(flag);
    else if (auto* meter = dynamic_cast<RLevelMeter*>(&widget))
        meter->setLedMode(flag);
    setProperty(widget, widgetprops::kToggle, flag);
}

// A function id that is a number of 0 or more is kept as an integer (for a keyboard it is also
// its MIDI channel); anything else is kept as text.
void CPlayerGUI::applyFunctionId(juce::Component& widget, const juce::XmlElement& element)
{
    const auto groups = element.getStringAttribute(widgetprops::kGroups, kNoGroups);
    if (groups != kNoGroups)
        setProperty(widget, widgetprops::kGroups, groups);

    const auto text = element.getStringAttribute(widgetprops::kFunction);
    if (text.isEmpty())
        return;
    const int value = layout::intValue(text);
    if (!layout::startsWithNumber(text) || value < 0)
    {
        setProperty(widget, widgetprops::kFunction, text);
        return;
    }
    setProperty(widget, widgetprops::kFunction, value);
    if (auto* keyboard = dynamic_cast<juce::MidiKeyboardComponent*>(&widget))
        keyboard->setMidiChannel(juce::jlimit(kLowestMidiChannel, kHighestMidiChannel, value));
}

// Cuts a knob's strip or a needle meter's image into that many frames and takes the size of
// one; counts the widget cannot use leave it as it was.
void CPlayerGUI::applyFrameCount(juce::Component& widget, const juce::XmlElement& element)
{
    const int frames = layout::intAttribute(element, widgetprops::kFrames, 0);
    if (frames == 0)
        return;
    if (auto* needle = dynamic_cast<RVUMeter*>(&widget))
        needle->setFrameCount(frames);
    else if (auto* knob = dynamic_cast<CKnob*>(&widget))
        knob->setFrameCount(frames);
    setProperty(widget, widgetprops::kFrames, frames);
}
