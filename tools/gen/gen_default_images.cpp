// Writes the editor's built-in images as PNG files into the given folder (resources/):
// - DefaultBackground.png, 593 x 242: the panel behind the default layout, drawn around that
//   layout's own widget positions (a display for the title and group labels with the panic
//   button and the two output meters, a well with tick marks and a caption under each knob,
//   and a slot for the keyboard);
// - DefaultButton.png, 34 x 17: a round push button, released on the left, lit on the right;
// - DefaultMeter.png, 2 x 14: a bar meter strip, green at the bottom to red at the top;
// - DefaultVu.png, 100 x 6000: 60 frames of a needle meter, quietest at the top.
//
// Usage: zuq_gen_default_images resources
#include "resources/DefaultLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>

namespace
{
// The button image holds two square halves of this side, released and lit, so it is 34 wide and 17
// high.
constexpr int kBackgroundWidth = 593;
constexpr int kBackgroundHeight = 242;
constexpr int kButtonHalf = 17;
constexpr int kMeterWidth = 2;
constexpr int kMeterHeight = 14;
// Each needle-meter frame is a 100 x 100 square, and the 60 frames are stacked top to bottom into
// a 100 x 6000 strip.
constexpr int kVuSide = 100;
constexpr int kVuFrames = 60;

// Every text on the panel and the meter faces is drawn through font() with this family name.
constexpr const char* kTypeface = "DejaVu Sans";

// Colours are written as ARGB, so kHighlight and kShadow are the only partly transparent ones
// here: white at alpha 0x30 and black at alpha 0x80.
const juce::Colour kBodyTop(0xff343b43);
const juce::Colour kBodyBottom(0xff1e2226);
const juce::Colour kHeader(0xff272c32);
const juce::Colour kAccent(0xff4fc1b0);
const juce::Colour kCaption(0xffaeb8c3);
const juce::Colour kDimText(0xff7c8794);
const juce::Colour kDisplayTop(0xff0e1317);
const juce::Colour kDisplayBottom(0xff151d22);
const juce::Colour kRecess(0xff121518);
const juce::Colour kHighlight(0x30ffffff);
const juce::Colour kShadow(0x80000000);

// Captions of the knobs by their function id in the default layout.
juce::String captionFor(int functionId)
{
    // Any id not listed here gives an empty string, and that knob's well is then drawn with no
    // caption.
    switch (functionId)
    {
    case 2:
        return "VOLUME";
    case 3:
        return "PAN";
    case 101:
        return "ATTACK";
    case 102:
        return "DECAY";
    case 103:
        return "SUSTAIN";
    case 104:
        return "RELEASE";
    default:
        return {};
    }
}

juce::Font font(float height, bool bold = false)
{
    return juce::Font(kTypeface, height, bold ? juce::Font::bold : juce::Font::plain);
}

// A missing x or y reads as 0, and a missing width or height as 50, so an element without size
// still gets a 50 x 50 box.
juce::Rectangle<int> boundsOf(const juce::XmlElement& element)
{
    return {element.getIntAttribute("x"), element.getIntAttribute("y"), element.getIntAttribute("width", 50),
            element.getIntAttribute("height", 50)};
}

// A rounded area sunk into the panel: dark fill, a shadow along its top edge, a highlight along
// its bottom edge.
void drawRecess(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour top,
                juce::Colour bottom)
{
    // The fill shades from the top colour at the top edge to the bottom colour at the bottom edge.
    g.setGradientFill(juce::ColourGradient(top, area.getTopLeft(), bottom, area.getBottomLeft(), false));
    g.fillRoundedRectangle(area, corner);
    g.setColour(kShadow);
    // Reducing by half a pixel keeps the 1-pixel outline inside the area.
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);
    g.setColour(kHighlight);
    // The highlight runs half a pixel below the area and stops one corner radius short of each
    // end, so it does not cross the rounded corners.
    g.drawLine(area.getX() + corner, area.getBottom() + 0.5f, area.getRight() - corner,
               area.getBottom() + 0.5f, 1.0f);
}

void drawScrew(juce::Graphics& g, juce::Point<float> centre)
{
    // The head is lit from the upper left, with a slot from lower left to upper right that spans
    // 0.6 of the radius each way.
    const float r = 4.0f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff5a636d), centre.translated(-r, -r),
                                           juce::Colour(0xff22272c), centre.translated(r, r), false));
    g.fillEllipse(centre.x - r, centre.y - r, 2 * r, 2 * r);
    g.setColour(juce::Colour(0xff15181b));
    g.drawLine(centre.x - r * 0.6f, centre.y + r * 0.6f, centre.x + r * 0.6f, centre.y - r * 0.6f, 1.2f);
}

void drawBody(juce::Graphics& g)
{
    const auto all = juce::Rectangle<float>(0, 0, kBackgroundWidth, kBackgroundHeight);
    g.setGradientFill(juce::ColourGradient(kBodyTop, 0, 0, kBodyBottom, 0, kBackgroundHeight, false));
    g.fillRect(all);

    // Header band with the product line and an accent rule under it.
    const auto header = all.withHeight(46.0f);
    g.setGradientFill(
        juce::ColourGradient(kHeader.brighter(0.15f), 0, 0, kHeader, 0, header.getBottom(), false));
    g.fillRect(header);
    g.setColour(kAccent.withAlpha(0.85f));
    g.fillRect(0.0f, header.getBottom(), all.getWidth(), 1.5f);
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRect(0.0f, header.getBottom() + 1.5f, all.getWidth(), 1.0f);

    g.setColour(juce::Colour(0xffe3e8ee));
    g.setFont(font(15.0f, true));
    g.drawText("SAMPLER", 22, 13, 90, 20, juce::Justification::centredLeft);
    g.setColour(kAccent);
    g.setFont(font(15.0f));
    g.drawText("PLAYER", 102, 13, 80, 20, juce::Justification::centredLeft);

    // A fine grille at the right of the header.
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // Fourteen bars on an 8-pixel pitch, so the last one covers x 544 to 547.
    for (int i = 0; i < 14; ++i)
        g.fillRect(440.0f + static_cast<float>(i) * 8.0f, 16.0f, 3.0f, 14.0f);

    // The second screw sits at 593 - 9, mirroring the first across the 593-pixel width.
    for (const auto corner : {juce::Point<float>(9, 9), juce::Point<float>(584, 9)})
        drawScrew(g, corner);

    // Outer bevel.
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRect(all.reduced(0.5f), 1.0f);
}

// The display behind the two labels, the button and the meters.
void drawDisplay(juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto display = area.toFloat();
    drawRecess(g, display, 5.0f, kDisplayTop, kDisplayBottom);
    // A faint glow in the upper half, as of a lit screen.
    g.setGradientFill(juce::ColourGradient(kAccent.withAlpha(0.10f), display.getCentreX(), display.getY(),
                                           kAccent.withAlpha(0.0f), display.getCentreX(),
                                           display.getCentreY() + 6.0f, false));
    g.fillRoundedRectangle(display.reduced(2.0f), 4.0f);
}

// A small note glyph at the left of the title line.
void drawNoteGlyph(juce::Graphics& g, juce::Point<float> at)
{
    g.setColour(kAccent);
    g.fillEllipse(at.x, at.y + 7.0f, 6.0f, 4.5f);
    // The stem rises from the head's right side, and the flag curves from the stem top out to 10
    // pixels right.
    g.fillRect(at.x + 5.0f, at.y, 1.3f, 9.5f);
    juce::Path flag;
    flag.startNewSubPath(at.x + 6.0f, at.y);
    flag.quadraticTo(at.x + 7.5f, at.y + 3.5f, at.x + 10.0f, at.y + 4.5f);
    g.strokePath(flag, juce::PathStrokeType(1.3f));
}

void drawMeterSlot(juce::Graphics& g, juce::Rectangle<int> meter)
{
    g.setColour(juce::Colour(0xff05080a));
    // One pixel of near-black around the meter, then a faint outline one pixel further out.
    g.fillRect(meter.expanded(1).toFloat());
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.drawRect(meter.expanded(2).toFloat(), 1.0f);
}

void drawButtonBezel(juce::Graphics& g, juce::Rectangle<int> button)
{
    const auto centre = button.getCentre().toFloat();
    // With a 17-pixel button the radius is 8.5 + 2.5 = 11, a ring about 2.5 pixels wide around the
    // button.
    const float r = kButtonHalf * 0.5f + 2.5f;
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillEllipse(centre.x - r, centre.y - r, 2 * r, 2 * r);
    g.setColour(juce::Colours::white.withAlpha(0.09f));
    g.drawEllipse(centre.x - r, centre.y - r, 2 * r, 2 * r, 1.0f);
}

// The well behind a rotary knob, with tick marks along the knob's travel (from 7:30 to 4:30).
void drawKnobWell(juce::Graphics& g, juce::Rectangle<int> knob, const juce::String& caption, int captionTop)
{
    const auto centre = knob.getCentre().toFloat();
    const float wellRadius = knob.getWidth() * 0.5f - 0.5f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff14171a), centre.translated(0, -wellRadius),
                                           juce::Colour(0xff262b30), centre.translated(0, wellRadius),
                                           false));
    g.fillEllipse(centre.x - wellRadius, centre.y - wellRadius, 2 * wellRadius, 2 * wellRadius);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawEllipse(centre.x - wellRadius, centre.y - wellRadius, 2 * wellRadius, 2 * wellRadius, 1.0f);

    // Angles follow the direction vector below: 0 points up and they grow clockwise, so 1.2 pi
    // points down-left, 2.8 pi down-right, a 288-degree sweep.
    const float start = juce::MathConstants<float>::pi * 1.2f;
    const float end = juce::MathConstants<float>::pi * 2.8f;
    constexpr int kTicks = 11;
    for (int i = 0; i < kTicks; ++i)
    {
        // Eleven ticks sit 28.8 degrees apart; tick 5 lands on 2 pi, straight up, and with the two
        // ends it is drawn long and bright.
        const float angle = start + (end - start) * static_cast<float>(i) / (kTicks - 1);
        const bool major = i == 0 || i == kTicks - 1 || i == kTicks / 2;
        // Ticks start 2 pixels outside the well and run 3 pixels out for major ticks, 1.5 for
        // minor ones.
        const float inner = wellRadius + 2.0f;
        const float outer = wellRadius + (major ? 5.0f : 3.5f);
        const auto direction = juce::Point<float>(std::sin(angle), -std::cos(angle));
        g.setColour(major ? kCaption : kDimText);
        g.drawLine(juce::Line<float>(centre + direction * inner, centre + direction * outer),
                   major ? 1.4f : 1.0f);
    }

    g.setColour(kCaption);
    g.setFont(font(9.0f, true));
    // The caption box is 60 wide and centred under the knob; its top comes from the caller.
    g.drawText(caption,
               juce::Rectangle<float>(centre.x - 30.0f, static_cast<float>(captionTop), 60.0f, 10.0f),
               juce::Justification::centred);
}

// The panel around the default layout's widgets.
juce::Image makeBackground()
{
    juce::Image image(juce::Image::ARGB, kBackgroundWidth, kBackgroundHeight, true);
    juce::Graphics g(image);
    drawBody(g);

    // Widget boxes are read from the default layout so the panel lines up with where the editor
    // places them.
    const auto layout = juce::XmlDocument::parse(kDefaultLayoutXml);
    juce::Rectangle<int> display;
    juce::Array<juce::Rectangle<int>> meters;
    juce::Rectangle<int> button;
    juce::Rectangle<int> keyboard;
    juce::Array<juce::Rectangle<int>> knobs;
    juce::StringArray captions;
    juce::Rectangle<int> knobArea;
    for (const auto* element : layout->getChildIterator())
    {
        const auto bounds = boundsOf(*element);
        const auto tag = element->getTagName().toLowerCase();
        // The display is the union of every label, button and meter, so it frames all of them
        // however they are arranged.
        if (tag == "label" || tag == "button" || tag == "meter")
            display = display.isEmpty() ? bounds : display.getUnion(bounds);
        if (tag == "meter")
            meters.add(bounds);
        else if (tag == "button")
            button = bounds;
        else if (tag == "keyboard")
            keyboard = bounds;
        else if (tag == "knob")
        {
            knobs.add(bounds);
            // The function id is read from the attribute named "2"; when it is absent the value is
            // 0 and the caption is empty.
            captions.add(captionFor(element->getIntAttribute("2")));
            // knobArea gathers all knobs so every caption can hang from its common bottom edge.
            knobArea = knobArea.isEmpty() ? bounds : knobArea.getUnion(bounds);
        }
    }

    // The display is drawn 8 pixels wider and 6 taller on each side than the widgets, but the
    // glyph below is placed from the unexpanded box.
    drawDisplay(g, display.expanded(8, 6));
    drawNoteGlyph(g, {static_cast<float>(display.getX()) + 6.0f, static_cast<float>(display.getY()) + 4.0f});
    for (const auto& meter : meters)
        drawMeterSlot(g, meter);
    g.setColour(kDimText);
    g.setFont(font(7.0f, true));
    // The first meter is labelled L and every later one R; each label is 9 high, starts 11 pixels
    // above its meter and is widened 3 pixels each side.
    for (int i = 0; i < meters.size(); ++i)
        g.drawText(i == 0 ? "L" : "R", meters[i].withY(meters[i].getY() - 11).withHeight(9).expanded(3, 0),
                   juce::Justification::centred);
    drawButtonBezel(g, button);

    // Two sunken strips for the knobs: the envelope (the first four) and the output (the rest).
    if (knobs.size() > 4)
    {
        const auto envelope = knobs[0].getUnion(knobs[3]).expanded(18, 9).withBottom(keyboard.getY() - 2);
        const auto output =
            knobs[4].getUnion(knobs.getLast()).expanded(18, 9).withBottom(keyboard.getY() - 2);
        for (const auto& strip : {envelope, output})
            drawRecess(g, strip.toFloat(), 6.0f, kRecess.withAlpha(0.55f), kRecess.withAlpha(0.25f));
    }
    // Passing knobArea's bottom + 3 to every well puts all captions on one row.
    for (int i = 0; i < knobs.size(); ++i)
        drawKnobWell(g, knobs[i], captions[i], knobArea.getBottom() + 3);

    // The keyboard slot is widened by 3 pixels each side and runs down to the last pixel row of
    // the panel.
    drawRecess(g, keyboard.expanded(3, 1).withBottom(kBackgroundHeight - 1).toFloat(), 3.0f,
               juce::Colour(0xff0b0d0f), juce::Colour(0xff15181b));
    return image;
}

void drawButtonHalf(juce::Graphics& g, float x, bool lit)
{
    // Each half leaves a 1-pixel margin, so the rim is a 15 x 15 circle inside the 17 x 17 cell.
    const juce::Rectangle<float> area(x + 1.0f, 1.0f, kButtonHalf - 2.0f, kButtonHalf - 2.0f);
    // Rim.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff6b747e), area.getTopLeft(),
                                           juce::Colour(0xff1b1f23), area.getBottomRight(), false));
    g.fillEllipse(area);
    // Cap: dark red when released, glowing red when pressed.
    const auto cap = area.reduced(1.6f);
    const juce::Colour centre = lit ? juce::Colour(0xffff6a55) : juce::Colour(0xff7a2a24);
    const juce::Colour edge = lit ? juce::Colour(0xffc0251a) : juce::Colour(0xff3d1613);
    // The true flag makes this a radial gradient, centred 1.5 pixels above the cap centre and
    // reaching its edge colour at the cap's lower-left corner.
    g.setGradientFill(juce::ColourGradient(centre, cap.getCentreX(), cap.getCentreY() - 1.5f, edge,
                                           cap.getX(), cap.getBottom(), true));
    g.fillEllipse(cap);
    // Highlight.
    g.setColour(juce::Colours::white.withAlpha(lit ? 0.45f : 0.18f));
    // The highlight is an oval over the top 35% of the cap, inset 2.5 pixels on each side.
    g.fillEllipse(cap.getX() + 2.5f, cap.getY() + 1.5f, cap.getWidth() - 5.0f, cap.getHeight() * 0.35f);
}

juce::Image makeButton()
{
    juce::Image image(juce::Image::ARGB, 2 * kButtonHalf, kButtonHalf, true);
    juce::Graphics g(image);
    drawButtonHalf(g, 0.0f, false);
    // The lit half starts at x = 17, right beside the released half.
    drawButtonHalf(g, static_cast<float>(kButtonHalf), true);
    return image;
}

// Green at the bottom, through amber, to red in the top rows (the loudest).
juce::Image makeMeter()
{
    juce::Image image(juce::Image::ARGB, kMeterWidth, kMeterHeight, true);
    for (int y = 0; y < kMeterHeight; ++y)
    {
        // Rows 0 and 1 are red and rows 2 to 4 amber, since row 0 is the top.
        juce::Colour colour = y < 2   ? juce::Colour(0xffff4b3e)
                              : y < 5 ? juce::Colour(0xffffc83d)
                                      : juce::Colour(0xff3fdc7e);
        if (y >= 5)
            colour = colour.darker(0.25f * static_cast<float>(y - 5) / (kMeterHeight - 6));
        for (int x = 0; x < kMeterWidth; ++x)
            image.setPixelAt(x, y, x == 0 ? colour : colour.darker(0.15f));
    }
    return image;
}

// One needle-meter face, the needle at `position` (0 = the quietest, 1 = the loudest), the
// scale linear in decibels from -20 to 0.
void drawVuFrame(juce::Graphics& g, float top, float position)
{
    const juce::Rectangle<float> frame(0.0f, top, kVuSide, kVuSide);
    g.setColour(juce::Colour(0xff17191c));
    g.fillRoundedRectangle(frame, 7.0f);
    const auto face = frame.reduced(4.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff6ecd2), face.getCentreX(), face.getY(),
                                           juce::Colour(0xffe2d3ad), face.getCentreX(), face.getBottom(),
                                           false));
    g.fillRoundedRectangle(face, 5.0f);

    // The pivot is 84 pixels below the frame top, near the bottom of the face, so the scale arcs
    // above it.
    const juce::Point<float> pivot(frame.getCentreX(), top + 84.0f);
    const float scaleRadius = 48.0f;
    const float sweep = juce::degreesToRadians(40.0f);
    // Fractions 0 to 1 map to -40 to +40 degrees around straight up; for example -5 dB gives
    // fraction 0.75 and an angle of +20 degrees.
    auto angleAt = [sweep](float fraction) { return -sweep + 2.0f * sweep * fraction; };
    auto pointAt = [&pivot](float angle, float radius)
    { return pivot + juce::Point<float>(std::sin(angle), -std::cos(angle)) * radius; };

    // Scale arc, red over the top 3 dB.
    const float redFrom = 17.0f / 20.0f;
    juce::Path arc;
    // addCentredArc also measures angles clockwise from straight up, matching pointAt.
    arc.addCentredArc(pivot.x, pivot.y, scaleRadius, scaleRadius, 0.0f, angleAt(0.0f), angleAt(redFrom),
                      true);
    g.setColour(juce::Colour(0xff2a2622));
    g.strokePath(arc, juce::PathStrokeType(1.2f));
    juce::Path red;
    red.addCentredArc(pivot.x, pivot.y, scaleRadius + 1.5f, scaleRadius + 1.5f, 0.0f, angleAt(redFrom),
                      angleAt(1.0f), true);
    g.setColour(juce::Colour(0xffc8321f));
    g.strokePath(red, juce::PathStrokeType(4.0f));

    g.setFont(font(8.0f, true));
    for (const int db : {-20, -10, -7, -5, -3, -2, -1, 0})
    {
        const float fraction = (static_cast<float>(db) + 20.0f) / 20.0f;
        const float angle = angleAt(fraction);
        const bool labelled = db == -20 || db == -10 || db == -5 || db == -3 || db == 0;
        // Only -2, -1 and 0 get red ticks and figures; -3 itself stays dark.
        g.setColour(db > -3 ? juce::Colour(0xffb0281a) : juce::Colour(0xff2a2622));
        g.drawLine(juce::Line<float>(pointAt(angle, scaleRadius),
                                     pointAt(angle, scaleRadius + (labelled ? 7.0f : 4.5f))),
                   labelled ? 1.4f : 1.0f);
        if (labelled)
        {
            const auto at = pointAt(angle, scaleRadius + 13.0f);
            // Figures show the magnitude only, centred 13 pixels outside the scale.
            g.drawText(juce::String(std::abs(db)),
                       juce::Rectangle<float>(at.x - 10.0f, at.y - 5.0f, 20.0f, 10.0f),
                       juce::Justification::centred);
        }
    }

    g.setColour(juce::Colour(0xff2a2622));
    g.setFont(font(13.0f, true));
    g.drawText("VU", juce::Rectangle<float>(frame.getCentreX() - 20.0f, top + 56.0f, 40.0f, 14.0f),
               juce::Justification::centred);

    // Needle with its shadow, then the pivot cap and the lower edge of the face.
    const float needle = angleAt(position);
    g.setColour(juce::Colours::black.withAlpha(0.18f));
    g.drawLine(juce::Line<float>(pivot.translated(1.5f, 1.0f),
                                 pointAt(needle, scaleRadius + 4.0f).translated(1.5f, 1.0f)),
               1.6f);
    g.setColour(juce::Colour(0xff141414));
    g.drawLine(juce::Line<float>(pivot, pointAt(needle, scaleRadius + 4.0f)), 1.4f);
    g.setColour(juce::Colour(0xff3b3f45));
    // This band runs from 4 pixels above the pivot to the face's bottom and covers the needle's
    // foot before the pivot cap goes on top.
    g.fillRect(face.withTop(pivot.y - 4.0f).withBottom(face.getBottom()).reduced(0.0f, 0.0f));
    g.setColour(juce::Colour(0xff16181a));
    g.fillEllipse(pivot.x - 5.0f, pivot.y - 5.0f, 10.0f, 10.0f);
}

juce::Image makeVu()
{
    juce::Image image(juce::Image::ARGB, kVuSide, kVuSide * kVuFrames, true);
    juce::Graphics g(image);
    for (int frame = 0; frame < kVuFrames; ++frame)
        drawVuFrame(g, static_cast<float>(frame * kVuSide), static_cast<float>(frame) / (kVuFrames - 1));
    return image;
}

bool writePng(const juce::File& file, const juce::Image& image)
{
    // Deleting first matters because a juce::FileOutputStream opened on an existing file writes
    // after its old content.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fputs("usage: zuq_gen_default_images OUTPUT_FOLDER\n", stderr);
        return 1;
    }
    // The JUCE runtime has to be set up before any image, font or graphics context is made.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    // A relative argument is taken from the current working directory.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    // The && chain stops at the first image that fails, so later files are then not written.
    const bool ok = writePng(folder.getChildFile("DefaultBackground.png"), makeBackground()) &&
                    writePng(folder.getChildFile("DefaultButton.png"), makeButton()) &&
                    writePng(folder.getChildFile("DefaultMeter.png"), makeMeter()) &&
                    writePng(folder.getChildFile("DefaultVu.png"), makeVu());
    if (!ok)
        std::fputs("zuq_gen_default_images: cannot write the images\n", stderr);
    return ok ? 0 : 1;
}
