#pragma once

#include "LayoutDecoding.h"
#include "editor/CPlayerKeyboard.h"
#include "editor/RFader.h"
#include "editor/RLevelMeter.h"
#include "resources/DefaultImages.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDialogs;
class CKJXGUI;
class CLookAndFeel;
class MInstrument;

// The player panel: the instrument's skinned face inside the editor, built from the layout XML
// and the image that the engine holds for the loaded instrument (or the built-in ones). It owns
// every widget of the layout in seven lists, each in document order, and every widget keeps the
// layout attributes applied to it in its component properties under the attribute's name.
// Message thread only.
class CPlayerGUI : public juce::Component
{
public:
    static constexpr int kDefaultWidth = 600;
    static constexpr int kDefaultHeight = 250;
    // A panel side the layout leaves at 0 or less takes the default; no side grows beyond this.
    static constexpr int kMaxSide = 4096;
    // Size of a widget whose element gives none.
    static constexpr int kDefaultWidgetSize = 50;
    // The pixels of the panel that its widgets cover, each counted once for every widget over
    // it. Painting costs each widget by its area, and every widget beneath a meter paints again
    // as the meter moves: a layout within the widget counts whose widgets each cover a panel of
    // the largest size opens in seconds. Real layouts cover less than their panel, tens of
    // thousands of pixels; widgets of this many pixels open in about a tenth of a second.
    static constexpr std::int64_t kMaxCoveredPixels = 2048 * 2048;
    static constexpr juce::uint32 kNoEngineColour = 0xffd3d3d3;
    static constexpr const char* kFormatErrorTitle = "Layout XML Format Error";
    static constexpr const char* kNoPlayerTitle = "Tarvo Sampler Player";
    static constexpr const char* kNoPlayerText = "No Player Node found";

    enum class LoadResult
    {
        built,
        failed,     // the layout did not parse or has no player root; a box said so
        engineBusy, // a load or state job holds the engine: try again later
    };

    // The keyboards show `keyboardState`; the boxes about bad layouts go through `dialogs`;
    // `editor`, when given, listens to every widget; `instanceLookAndFeel`, when given, the
    // plug-in instance's own look-and-feel, keeps the instrument's popup-menu highlight.
    CPlayerGUI(MInstrument* engine, CKJXGUI* editor, juce::MidiKeyboardState& keyboardState,
               CDialogs& dialogs, CLookAndFeel* instanceLookAndFeel = nullptr);
    ~CPlayerGUI() override;

    // Rebuilds the panel from the engine's instrument: background, colour, size, web address,
    // images and widgets; also the popup menus' highlight colours of the default look-and-feel
    // (on the message thread: later when a host builds the editor elsewhere). Nothing of a
    // previous build survives but its size and web address when the layout fails.
    LoadResult loadLayout();

    // The first image of the layout whose number is `number`; a null image when none is.
    juce::Image findImage(int number) const;
    // Drops the images that no widget names.
    void removeUnusedImages();
    // Deletes every widget and forgets the images.
    void deleteWidgets();
    // Every keyboard repaints the keys whose state changed: the editor's meter pass calls it
    // for all of them, in place of a timer of each keyboard's own.
    void showKeyChanges();

    // The widget of one layout element, owned by the list of its kind; null for a tag that
    // builds nothing. The appliers then set it from the element's attributes.
    juce::Component* createWidget(const juce::XmlElement& element);
    // Every applier in turn, bounds first and the frame count last (it may resize the widget).
    void applyAttributes(juce::Component& widget, const juce::XmlElement& element);
    // The combo box's items, chosen by its function id (which this applies first): ids 1, 2 ...
    // in the order listed, none selected. Other ids, text ids or none give no items.
    void fillComboItems(juce::ComboBox& combo, const juce::XmlElement& element);

    void paint(juce::Graphics& g) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}

    // The engine's instrument colour as the last layout load read it.
    juce::Colour getInstrumentColour() const noexcept { return instrumentColour; }

    // The processor's keyboard state, which the on-screen keyboards show.
    juce::MidiKeyboardState& keyboardState;
    juce::OwnedArray<CPlayerKeyboard> keyboards;
    juce::OwnedArray<juce::Label> labels;
    // Film-strip knobs or plain rotary sliders.
    juce::OwnedArray<juce::Slider> knobs;
    juce::OwnedArray<juce::ComboBox> combos;
    // Text buttons or image buttons.
    juce::OwnedArray<juce::Button> buttons;
    juce::OwnedArray<RFader> faders;
    // Bar meters (RLevelMeter) and needle meters (RVUMeter).
    juce::OwnedArray<RLevelMeter> meters;
    // The layout's images in document order; each carries its element's name as property "path".
    juce::Array<juce::Image> images;
    juce::Image backgroundImage;
    juce::String website;

private:
    // What a load reads of the engine, copied while the engine is held.
    struct Source
    {
        std::vector<std::uint8_t> image;
        std::string layoutXml;
        juce::uint32 colour = 0;
    };

    bool readSource(Source& source) const;
    void loadBackground(const Source& source, layout::ImageBudget& budget);
    // Removes and deletes every widget, last first.
    void removeWidgets();
    // The pixels of a panel of this size that the widgets cover (see kMaxCoveredPixels).
    std::int64_t coveredPixels(juce::Rectangle<int> panel) const;
    void addImages(const juce::XmlElement& imagesElement, layout::ImageBudget& budget);
    void addWidget(const juce::XmlElement& element);
    void setPopupMenuColours(juce::Colour colour);
    // Message thread.
    void showPopupMenuColours() const;
    // A failed load: the panel keeps its size, or takes the default when it has none yet.
    LoadResult fail(const juce::String& title, const juce::String& text);

    // The appliers, in the order applyAttributes runs them.
    void applyBounds(juce::Component& widget, const juce::XmlElement& element, int defaultWidth,
                     int defaultHeight);
    void applyJustification(juce::Component& widget, const juce::XmlElement& element);
    void applyFont(juce::Component& widget, const juce::XmlElement& element);
    void applyRange(juce::Component& widget, const juce::XmlElement& element);
    void applyNoteNumber(juce::Component& widget, const juce::XmlElement& element);
    void applyColours(juce::Component& widget, const juce::XmlElement& element);
    void applyText(juce::Component& widget, const juce::XmlElement& element);
    void applyToggleFlag(juce::Component& widget, const juce::XmlElement& element);
    void applyFunctionId(juce::Component& widget, const juce::XmlElement& element);
    void applyFrameCount(juce::Component& widget, const juce::XmlElement& element);

    // A built-in image, decoded when a widget first shows it and then shared by every widget
    // that does: a copy for each widget would cost each one the decoding and the memory.
    struct BuiltInImage
    {
        const unsigned char* png;
        std::size_t size;
        juce::Image decoded;
    };
    static const juce::Image& decodedOnce(BuiltInImage& image);

    juce::Label* createLabel();
    CPlayerKeyboard* createKeyboard();
    juce::Slider* createKnob(const juce::XmlElement& element);
    juce::ComboBox* createCombo(const juce::XmlElement& element);
    juce::Button* createButton(const juce::XmlElement& element);
    std::unique_ptr<juce::ImageButton> createImageButton(int number);
    RFader* createFader(const juce::XmlElement& element);
    RLevelMeter* createMeter(const juce::XmlElement& element, bool needle);

    MInstrument* engine;
    CKJXGUI* editor;
    CDialogs& dialogs;
    CLookAndFeel* instanceLookAndFeel;
    juce::Colour instrumentColour{kNoEngineColour};
    // The popup menus' highlight of the last layout built.
    juce::Colour popupMenuColour;
    BuiltInImage defaultButtonImage{kDefaultButtonPng, kDefaultButtonPngSize, {}};
    BuiltInImage defaultMeterImage{kDefaultMeterPng, kDefaultMeterPngSize, {}};
    BuiltInImage defaultVuImage{kDefaultVuPng, kDefaultVuPngSize, {}};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPlayerGUI)
};
