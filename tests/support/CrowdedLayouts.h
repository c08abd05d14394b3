#pragma once

// Header-only writer of crowded player layouts: many widgets of given kinds, each with the size
// and attributes a real layout gives it, spread over the default panel so that they overlap as
// a careless or hostile layout's do. Meters and needle meters name the output channels in
// turn, so that they move while notes play.

#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

// A widget tag and how many elements of it.
using WidgetCount = std::pair<std::string, int>;

// The index-th element of a widget kind; an unknown tag builds an element of that tag with
// bounds only.
inline std::string crowdedWidget(const std::string& tag, int index)
{
    constexpr int kSpreadX = 560;
    constexpr int kSpreadY = 200;
    constexpr int kPeakSlots = 34;
    const std::string place = " x='" + std::to_string(index * 37 % kSpreadX) + "' y='" +
                              std::to_string(index * 23 % kSpreadY) + "'";
    const std::string slot = std::to_string(1 + index % kPeakSlots);
    if (tag == "keyboard")
        return "<keyboard" + place + " width='200' height='40' 4='36,95'/>";
    if (tag == "knob")
        return "<knob" + place + " width='40' height='40' 2='101'/>";
    if (tag == "Combo")
        return "<Combo" + place + " width='60' height='20' 2='102'/>";
    if (tag == "Label")
        return "<Label" + place + " width='80' height='20' 8='Label'/>";
    if (tag == "Button")
        return "<Button" + place + " width='24' height='22' 2='9' 1='0'/>";
    if (tag == "fader")
        return "<fader" + place + " width='20' height='60' 2='101' 1='3'/>";
    if (tag == "meter")
        return "<meter" + place + " width='2' height='14' 2='" + slot + "'/>";
    if (tag == "vu")
        return "<vu" + place + " width='30' height='30' 2='" + slot + "'/>";
    return "<" + tag + place + " width='20' height='20'/>";
}

constexpr int kCrowdedPanelWidth = 593;
constexpr int kCrowdedPanelHeight = 242;

inline std::string crowdedPanel()
{
    return "<Player width='" + std::to_string(kCrowdedPanelWidth) + "' height='" +
           std::to_string(kCrowdedPanelHeight) + "'>";
}

// A panel of the default layout's size holding the widgets, kind after kind.
inline std::string crowdedLayout(const std::vector<WidgetCount>& widgets)
{
    std::string text = crowdedPanel();
    for (const auto& [tag, count] : widgets)
        for (int i = 0; i < count; ++i)
            text += crowdedWidget(tag, i);
    return text + "</Player>";
}

// The same panel covered by exactly `pixels` pixels of combo boxes, which paint the most for
// their area: as many as large as the panel, then one of whole rows, then one of a part of a row.
inline std::string coveredLayout(long long pixels)
{
    const auto combo = [](long long width, long long height)
    {
        return "<Combo x='0' y='0' width='" + std::to_string(width) + "' height='" + std::to_string(height) +
               "' 2='102'/>";
    };
    constexpr long long kPanelPixels = static_cast<long long>(kCrowdedPanelWidth) * kCrowdedPanelHeight;
    std::string text = crowdedPanel();
    for (; pixels >= kPanelPixels; pixels -= kPanelPixels)
        text += combo(kCrowdedPanelWidth, kCrowdedPanelHeight);
    if (pixels >= kCrowdedPanelWidth)
        text += combo(kCrowdedPanelWidth, pixels / kCrowdedPanelWidth);
    if (pixels % kCrowdedPanelWidth > 0)
        text += combo(pixels % kCrowdedPanelWidth, 1);
    return text + "</Player>";
}

// Every widget kind of a layout.
inline const std::vector<std::string>& widgetTags()
{
    static const std::vector<std::string> tags = {"Label",  "keyboard", "knob",  "Combo",
                                                  "Button", "fader",    "meter", "vu"};
    return tags;
}

} // namespace testsupport
