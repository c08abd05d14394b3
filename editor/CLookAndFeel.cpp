#include "CLookAndFeel.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
// Outline of the combo box's button: disabled, released, held down.
constexpr float kDisabledOutline = 0.3f;
constexpr float kReleasedOutline = 0.5f;
constexpr float kPressedOutline = 1.2f;
// The button's colour is more saturated while the box has the focus.
constexpr float kFocusedSaturation = 1.3f;
constexpr float kUnfocusedSaturation = 0.9f;
constexpr float kPressedContrast = 0.2f;
constexpr float kDisabledAlpha = 0.5f;
// The two arrows: their tips at a quarter and three quarters of the button's height, their
// bases 0.1 of it either side of the middle, from 0.3 to 0.7 of its width.
constexpr float kArrowInset = 0.3f;
constexpr float kArrowHeight = 0.2f;
constexpr float kUpperArrowBase = 0.45f;
constexpr float kLowerArrowBase = 0.55f;
// The lozenge's corner size chosen by the framework.
constexpr float kAutomaticCorner = -1.0f;
// Text on an instrument's highlight: black or white, whichever contrasts with it.
constexpr float kHighlightTextContrast = 1.0f;

// Every object made default and still alive, the newest last. Processors are created and
// destroyed on several threads.
struct LivingObjects
{
    std::mutex lock;
    std::vector<CLookAndFeel*> newestLast;
};

LivingObjects& livingObjects()
{
    static LivingObjects objects;
    return objects;
}

// Any thread: the default follows the living objects on the message thread.
void updateDefaultOnMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        CLookAndFeel::updateDefault();
    else
        juce::MessageManager::callAsync([] { CLookAndFeel::updateDefault(); });
}
} // namespace

CLookAndFeel::CLookAndFeel()
{
    setColour(juce::TextButton::buttonColourId, juce::Colour(kButtonColour));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(kScrollBarThumbColour));
    setColour(juce::ProgressBar::backgroundColourId, juce::Colour(kProgressBackgroundColour));
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(kProgressForegroundColour));
    highlightBackground = findColour(juce::PopupMenu::highlightedBackgroundColourId);
    highlightText = findColour(juce::PopupMenu::highlightedTextColourId);
}

CLookAndFeel::~CLookAndFeel()
{
    bool wasLiving = false;
    {
        auto& living = livingObjects();
        const std::lock_guard<std::mutex> guard(living.lock);
        const auto it = std::find(living.newestLast.begin(), living.newestLast.end(), this);
        if (it != living.newestLast.end())
        {
            living.newestLast.erase(it);
            wasLiving = true;
        }
    }
    if (wasLiving)
        updateDefaultOnMessageThread();
}

void CLookAndFeel::makeDefault()
{
    {
        auto& living = livingObjects();
        const std::lock_guard<std::mutex> guard(living.lock);
        living.newestLast.erase(std::remove(living.newestLast.begin(), living.newestLast.end(), this),
                                living.newestLast.end());
        living.newestLast.push_back(this);
    }
    updateDefaultOnMessageThread();
}

// The framework tells every window of the process about a new default. The list stays locked
// meanwhile, so that no other thread destroys the object chosen.
void CLookAndFeel::updateDefault()
{
    auto& living = livingObjects();
    const std::lock_guard<std::mutex> guard(living.lock);
    auto* newest = living.newestLast.empty() ? nullptr : living.newestLast.back();
    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();
    if (newest == &current || (newest == nullptr && dynamic_cast<CLookAndFeel*>(&current) == nullptr))
        return;
    if (newest != nullptr)
        newest->showOwnHighlight();
    juce::LookAndFeel::setDefaultLookAndFeel(newest);
}

void CLookAndFeel::showInstrumentHighlight(CLookAndFeel* own, juce::Colour instrumentColour)
{
    const auto text = instrumentColour.contrasting(kHighlightTextContrast);
    if (own != nullptr)
    {
        own->highlightBackground = instrumentColour;
        own->highlightText = text;
        own->showOwnHighlight();
    }
    auto& shown = juce::LookAndFeel::getDefaultLookAndFeel();
    shown.setColour(juce::PopupMenu::highlightedBackgroundColourId, instrumentColour);
    shown.setColour(juce::PopupMenu::highlightedTextColourId, text);
}

void CLookAndFeel::showOwnHighlight()
{
    setColour(juce::PopupMenu::highlightedBackgroundColourId, highlightBackground);
    setColour(juce::PopupMenu::highlightedTextColourId, highlightText);
}

juce::Font CLookAndFeel::getPopupMenuFont()
{
    return juce::Font(kPopupMenuFontHeight);
}

void CLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                         juce::MenuBarComponent&)
{
    g.setColour(juce::Colour(kMenuBarColour));
    g.fillRect(0, 0, width, height);
}

// Every colour comes from the box, so that a layout's colours for it apply.
void CLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRect(0, 0, width, height, enabled && box.hasKeyboardFocus(false) ? 2 : 1);

    const float outline = !enabled ? kDisabledOutline : isButtonDown ? kPressedOutline : kReleasedOutline;
    const auto buttonColour = box.findColour(juce::ComboBox::buttonColourId);
    auto base = buttonColour.withMultipliedSaturation(box.hasKeyboardFocus(true) ? kFocusedSaturation
                                                                                 : kUnfocusedSaturation);
    if (isButtonDown)
        base = base.contrasting(kPressedContrast);
    base = base.withMultipliedAlpha(enabled ? 1.0f : kDisabledAlpha);

    const auto x = static_cast<float>(buttonX);
    const auto y = static_cast<float>(buttonY);
    const auto w = static_cast<float>(buttonW);
    const auto h = static_cast<float>(buttonH);
    if (buttonColour.getAlpha() != 0)
        drawGlassLozenge(g, x + outline, y + outline, w - 2.0f * outline, h - 2.0f * outline, base, outline,
                         kAutomaticCorner, true, true, true, true);

    if (!enabled)
        return;
    juce::Path arrows;
    arrows.addTriangle(x + w * 0.5f, y + h * (kUpperArrowBase - kArrowHeight), x + w * (1.0f - kArrowInset),
                       y + h * kUpperArrowBase, x + w * kArrowInset, y + h * kUpperArrowBase);
    arrows.addTriangle(x + w * 0.5f, y + h * (kLowerArrowBase + kArrowHeight), x + w * (1.0f - kArrowInset),
                       y + h * kLowerArrowBase, x + w * kArrowInset, y + h * kLowerArrowBase);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrows);
}

void CLookAndFeel::paintToolbarBackground(juce::Graphics&, int, int, juce::Toolbar&) {}
