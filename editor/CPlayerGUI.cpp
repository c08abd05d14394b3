#include "CPlayerGUI.h"

#include "CKJXGUI.h"
#include "CLookAndFeel.h"
#include "LayoutTextCheck.h"
#include "engine/MInstrument.h"
#include "platform/EngineMutex.h"
#include "plugin/CDialogs.h"
#include "resources/DefaultImages.h"
#include "resources/DefaultLayout.h"

namespace
{
constexpr const char* kRootTag = "Player";
constexpr const char* kImagesTag = "Images";
constexpr const char* kImagePathProperty = "path";
constexpr const char* kImageNumberProperty = "1";

int usableSide(int side, int fallback)
{
    return side <= 0 ? fallback : std::min(side, CPlayerGUI::kMaxSide);
}

juce::Rectangle<int> rootSize(const juce::XmlElement& root)
{
    return {
        usableSide(layout::intAttribute(root, "width", CPlayerGUI::kDefaultWidth), CPlayerGUI::kDefaultWidth),
        usableSide(layout::intAttribute(root, "height", CPlayerGUI::kDefaultHeight),
                   CPlayerGUI::kDefaultHeight)};
}

int imageNumber(const juce::Image& image)
{
    return layout::intValue(image.getProperties()->getWithDefault(kImagePathProperty, {}).toString());
}

// Some widget of the list names the image by its number.
template <typename Widget> bool anyNamesImage(const juce::OwnedArray<Widget>& widgets, int number)
{
    for (const auto* widget : widgets)
        if (const auto* value = widget->getProperties().getVarPointer(kImageNumberProperty))
            if (static_cast<int>(*value) == number)
                return true;
    return false;
}
} // namespace

CPlayerGUI::CPlayerGUI(MInstrument* engineToShow, CKJXGUI* listeningEditor, juce::MidiKeyboardState& state,
                       CDialogs& dialogsToUse, CLookAndFeel* lookAndFeel)
    : keyboardState(state), engine(engineToShow), editor(listeningEditor), dialogs(dialogsToUse),
      instanceLookAndFeel(lookAndFeel)
{
    if (editor != nullptr)
        keyboardState.addListener(editor);
    setOpaque(true);
}

// Widgets go before the keyboard state's listener: the keyboards listen to that state too.
CPlayerGUI::~CPlayerGUI()
{
    removeAllChildren();
    deleteWidgets();
    if (editor != nullptr)
        keyboardState.removeListener(editor);
}

CPlayerGUI::LoadResult CPlayerGUI::loadLayout()
{
    Source source;
    if (!readSource(source))
        return LoadResult::engineBusy;
    // Taken first: a layout that fails still shows the colour of its own instrument.
    instrumentColour = juce::Colour(source.colour);

    removeWidgets();

    layout::ImageBudget budget;
    loadBackground(source, budget);

    // An instrument that brings no layout text shows the built-in one.
    juce::String text = layout::latin1Text(source.layoutXml);
    if (text.isEmpty())
        text = kDefaultLayoutXml;
    // The parser recurses with the text's nesting: a text it may not see fails as one it
    // cannot read.
    const auto check = layout::checkText(text);
    if (!check.readable())
        return fail(kFormatErrorTitle, check.refusal);
    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
        return fail(kFormatErrorTitle, document.getLastParseError());
    if (!root->getTagName().equalsIgnoreCase(kRootTag))
        return fail(kNoPlayerTitle, kNoPlayerText);

    const auto size = rootSize(*root);
    for (const auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase(kImagesTag))
            addImages(*child, budget);
        else
            addWidget(*child);
    }
    // Built but not yet painted: a layout whose widgets cover too much goes as an unreadable
    // one does.
    if (coveredPixels(size) > kMaxCoveredPixels)
    {
        removeWidgets();
        return fail(kFormatErrorTitle,
                    "widgets covering more than " + juce::String(kMaxCoveredPixels) + " pixels");
    }
    setSize(size.getWidth(), size.getHeight());
    website = root->getStringAttribute("website");

    if (instrumentColour.getAlpha() != 0)
        setPopupMenuColours(instrumentColour);
    removeUnusedImages();
    repaint();
    return LoadResult::built;
}

// Tried only: a job holding the engine may hold it for a whole load.
bool CPlayerGUI::readSource(Source& source) const
{
    if (engine == nullptr)
        return false;
    const platform::EngineMutexTryLock guard(engine->getStructureGuard());
    if (!guard.owns())
        return false;
    source.image = engine->image;
    source.layoutXml = engine->layoutXml;
    source.colour = static_cast<juce::uint32>(engine->settings.colour);
    return true;
}

// An image that does not decode leaves the panel without one; the colour fill still shows.
void CPlayerGUI::loadBackground(const Source& source, layout::ImageBudget& budget)
{
    if (source.image.empty())
        backgroundImage = juce::ImageFileFormat::loadFrom(kDefaultBackgroundPng, kDefaultBackgroundPngSize);
    else
        backgroundImage = layout::decodeImageFile(source.image.data(), source.image.size(), budget);
}

void CPlayerGUI::removeWidgets()
{
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    deleteWidgets();
}

std::int64_t CPlayerGUI::coveredPixels(juce::Rectangle<int> panel) const
{
    std::int64_t pixels = 0;
    for (const auto* widget : getChildren())
    {
        const auto covered = widget->getBounds().getIntersection(panel);
        pixels += static_cast<std::int64_t>(covered.getWidth()) * covered.getHeight();
    }
    return pixels;
}

void CPlayerGUI::addImages(const juce::XmlElement& imagesElement, layout::ImageBudget& budget)
{
    for (const auto* element : imagesElement.getChildIterator())
    {
        juce::MemoryBlock bytes;
        if (!layout::decodeBase64Text(element->getAllSubText(), bytes, budget))
            continue;
        auto image = layout::decodeImageFile(bytes.getData(), bytes.getSize(), budget);
        if (!image.isValid())
            continue;
        image.getProperties()->set(kImagePathProperty, element->getTagName());
        images.add(image);
    }
}

void CPlayerGUI::addWidget(const juce::XmlElement& element)
{
    auto* widget = createWidget(element);
    if (widget == nullptr)
        return;
    applyAttributes(*widget, element);
    widget->setVisible(true);
    addChildComponent(widget);
}

// Shared by every editor of the process: the default look-and-feel draws every popup menu, and
// it changes on the message thread only. A host may build the editor on a thread of its own:
// the panel then has the colours shown there later, if it still exists, as its last build left
// them.
void CPlayerGUI::setPopupMenuColours(juce::Colour colour)
{
    popupMenuColour = colour;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        showPopupMenuColours();
        return;
    }
    juce::MessageManager::callAsync(
        [panel = juce::Component::SafePointer<CPlayerGUI>(this)]
        {
            if (panel != nullptr)
                panel->showPopupMenuColours();
        });
}

void CPlayerGUI::showPopupMenuColours() const
{
    CLookAndFeel::showInstrumentHighlight(instanceLookAndFeel, popupMenuColour);
}

CPlayerGUI::LoadResult CPlayerGUI::fail(const juce::String& title, const juce::String& text)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        setSize(kDefaultWidth, kDefaultHeight);
    dialogs.showMessage(title, text);
    repaint();
    return LoadResult::failed;
}

juce::Image CPlayerGUI::findImage(int number) const
{
    for (const auto& image : images)
        if (imageNumber(image) == number)
            return image;
    return {};
}

void CPlayerGUI::removeUnusedImages()
{
    auto inUse = [this](int number)
    {
        return anyNamesImage(knobs, number) || anyNamesImage(buttons, number) ||
               anyNamesImage(meters, number) || anyNamesImage(faders, number);
    };
    images.removeIf([&](const juce::Image& image) { return !inUse(imageNumber(image)); });
}

void CPlayerGUI::deleteWidgets()
{
    keyboards.clear();
    labels.clear();
    knobs.clear();
    combos.clear();
    buttons.clear();
    faders.clear();
    meters.clear();
    images.clear();
}

void CPlayerGUI::showKeyChanges()
{
    for (auto* keyboard : keyboards)
        keyboard->showKeyChanges();
}

// A see-through instrument colour lies over the grey, never over whatever was drawn before.
void CPlayerGUI::paint(juce::Graphics& g)
{
    if (engine == nullptr || !instrumentColour.isOpaque())
        g.fillAll(juce::Colour(kNoEngineColour));
    if (engine != nullptr)
        g.fillAll(instrumentColour);
    if (backgroundImage.isValid())
        g.drawImageWithin(backgroundImage, 0, 0, getWidth(), getHeight(),
                          juce::RectanglePlacement::stretchToFit);
}
