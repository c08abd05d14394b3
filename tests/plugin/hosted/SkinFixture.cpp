/*
 * Builds a complete editor skin for the hosted tests, with every image drawn in code by JUCE
 * graphics. The widget images are embedded by number in a layout XML, and the panel background is
 * rendered and stored as PNG bytes. makeSkin also hands over the panel size, meter rectangles and
 * key range that tests compare against. The rectangle constants are shared by the background
 * painter, the layout writer and the skin, so a widget lands exactly on the scale, plate or well
 * painted for it. A second entry paints a background fitted to the element bounds of another
 * layout. Random textures use fixed seeds, so the bytes come out the same on every run.
 */
#include "SkinFixture.h"

#include "support/LayoutFixtures.h"

#include <cmath>

namespace hostedtest
{
namespace
{
// The panel size. It becomes the layout's width and height and the skin's panel rectangle, so all
// three stay equal.
constexpr int kWidth = 760;
constexpr int kHeight = 372;
// Width of each walnut cheek at the panel's left and right edges; the metal panel lies between
// them.
constexpr int kCheek = 18;
constexpr int kHeaderHeight = 92;

// Each strip image is a run of equal frames of one size. Frame f of n shows position f / (n - 1),
// so the first frame is at 0 and the last at 1.
constexpr int kKnobSide = 56;
constexpr int kKnobFrames = 64;
constexpr int kTuneSide = 36;
constexpr int kTuneFrames = 31;
constexpr int kVuWidth = 128;
constexpr int kVuHeight = 72;
constexpr int kVuFrames = 41;
constexpr int kLadderWidth = 10;
constexpr int kLadderHeight = 72;
constexpr int kLadderSegments = 14;
constexpr int kLampSide = 16;
constexpr int kCapWidth = 36;
constexpr int kCapHeight = 22;
constexpr int kSwitchWidth = 52;
constexpr int kSwitchHeight = 26;
constexpr int kArrowWidth = 22;
constexpr int kArrowHeight = 20;

constexpr int kLowestKey = 29;  // F1
constexpr int kHighestKey = 96; // C7: 40 white keys of 16 pixels

// Header widgets sit above kHeaderHeight, where the darker band ends. The meter bridge holds the
// VU face, the two ladders and the lamp.
const juce::Rectangle<int> kTitle(34, 14, 300, 28);
const juce::Rectangle<int> kGroup(34, 44, 300, 18);
const juce::Rectangle<int> kPrevious(34, 66, kArrowWidth, kArrowHeight);
const juce::Rectangle<int> kNext(58, 66, kArrowWidth, kArrowHeight);
const juce::Rectangle<int> kBridge(498, 6, 236, 82);
const juce::Rectangle<int> kVu(508, 11, kVuWidth, kVuHeight);
const juce::Rectangle<int> kLeftLadder(652, 11, kLadderWidth, kLadderHeight);
const juce::Rectangle<int> kRightLadder(668, 11, kLadderWidth, kLadderHeight);
const juce::Rectangle<int> kLamp(700, 22, kLampSide, kLampSide);

// Three plates share a top and height. Knobs and captions in them are placed by the row constants
// below rather than relative to the plates.
const juce::Rectangle<int> kEnvelopePlate(26, 100, 270, 136);
const juce::Rectangle<int> kVoicePlate(304, 100, 182, 136);
const juce::Rectangle<int> kEffectsPlate(494, 100, 240, 136);
constexpr int kKnobTop = 136;
constexpr int kCaptionTop = 196;
const juce::Rectangle<int> kVoiceCombo(316, 122, 158, 22);
const juce::Rectangle<int> kGlide(326, 156, 44, 44);
const juce::Rectangle<int> kTune(414, 160, kTuneSide, kTuneSide);
constexpr int kSwitchTop = 124;
const juce::Rectangle<int> kSyncCombo(506, 200, 108, 22);
const juce::Rectangle<int> kPanic(636, 200, 86, 22);

// The fader area is 96 pixels high. The cap travels inside it, as drawFaderSlot works out.
const juce::Rectangle<int> kFader(42, 264, kCapWidth, 96);
const juce::Rectangle<int> kKeyboard(100, 252, 640, 112);

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";

const juce::Colour kPanelTop(0xff302b27);
const juce::Colour kPanelBottom(0xff1f1c19);
const juce::Colour kWalnutLight(0xff6b4327);
const juce::Colour kWalnutDark(0xff3a2414);
const juce::Colour kAmber(0xfff0a830);
const juce::Colour kCream(0xffeadfc4);
const juce::Colour kEngraving(0xffb9ab92);
const juce::Colour kDimEngraving(0xff857a68);
const juce::Colour kPlate(0xff27231f);

// Looks the face up by name; a system without it falls back to another face, changing text width
// but not positions.
juce::Font font(const char* name, float height, bool bold = false)
{
    return juce::Font(name, height, bold ? juce::Font::bold : juce::Font::plain);
}

// Angle 0 points straight up and positive angles turn clockwise, because screen y grows downwards.
// For example, angle pi/2 gives centre + (radius, 0). This matches JUCE's arc angles, so arcs and
// lines share one convention.
juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
{
    return centre + juce::Point<float>(std::sin(angle), -std::cos(angle)) * radius;
}

// Seven o'clock to five o'clock, as a position from 0 to 1 turns a knob.
float knobAngle(float position)
{
    // The knob's 270-degree sweep: position 0 gives -135 degrees, 0.5 gives 0 (straight up), and 1
    // gives +135 degrees.
    const float sweep = juce::degreesToRadians(135.0f);
    return -sweep + 2.0f * sweep * position;
}

// ---- Widget images ------------------------------------------------------------------------

// A black knob with a knurled skirt, a brushed cap with a cream pointer, and an amber arc
// around it showing how far it is turned.
void drawKnob(juce::Graphics& g, juce::Rectangle<float> area, float position)
{
    const auto centre = area.getCentre();
    const float side = area.getWidth();
    const float start = knobAngle(0.0f);
    const float angle = knobAngle(position);

    juce::Path track;
    // The dark track covers the whole sweep; the amber value arc is drawn over it from the same
    // start angle.
    track.addCentredArc(centre.x, centre.y, side * 0.45f, side * 0.45f, 0.0f, start, knobAngle(1.0f), true);
    g.setColour(juce::Colour(0xff141210));
    g.strokePath(track,
                 juce::PathStrokeType(3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // Frame 0 shows only the dark track, with no value arc.
    if (position > 0.0f)
    {
        juce::Path value;
        value.addCentredArc(centre.x, centre.y, side * 0.45f, side * 0.45f, 0.0f, start, angle, true);
        // A wide translucent stroke under a narrow solid one gives the arc a glow.
        g.setColour(kAmber.withAlpha(0.35f));
        g.strokePath(value,
                     juce::PathStrokeType(5.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour(kAmber);
        g.strokePath(value,
                     juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float skirt = side * 0.36f;
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    // The shadow is the skirt's ellipse offset down and right, drawn before the skirt so only its
    // edge shows.
    g.fillEllipse(centre.x - skirt + 1.5f, centre.y - skirt + 2.5f, 2 * skirt, 2 * skirt);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a4540), centre.x, centre.y - skirt,
                                           juce::Colour(0xff141210), centre.x, centre.y + skirt, false));
    g.fillEllipse(centre.x - skirt, centre.y - skirt, 2 * skirt, 2 * skirt);
    // The knurl turns with the knob.
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    for (int i = 0; i < 28; ++i)
    {
        // The 28 knurl lines are offset by the knob's angle, so they turn from frame to frame
        // instead of staying fixed.
        const float a = angle + juce::MathConstants<float>::twoPi * static_cast<float>(i) / 28.0f;
        g.drawLine(juce::Line<float>(onCircle(centre, skirt - 3.0f, a), onCircle(centre, skirt - 0.5f, a)),
                   1.2f);
    }

    const float cap = side * 0.25f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff8a847c), centre.x - cap * 0.6f, centre.y - cap,
                                           juce::Colour(0xff2c2825), centre.x + cap * 0.6f, centre.y + cap,
                                           false));
    g.fillEllipse(centre.x - cap, centre.y - cap, 2 * cap, 2 * cap);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawEllipse(centre.x - cap + 0.5f, centre.y - cap + 0.5f, 2 * cap - 1.0f, 2 * cap - 1.0f, 1.0f);

    g.setColour(kCream);
    // The pointer runs from near the centre to just inside the skirt, at the same angle as the
    // value arc's end.
    g.drawLine(juce::Line<float>(onCircle(centre, cap * 0.25f, angle), onCircle(centre, skirt - 2.0f, angle)),
               2.6f);
}

juce::Image makeKnobStrip()
{
    // A vertical strip 56 pixels wide and 56 * 64 = 3584 high. Frame f starts at y = 56 * f, so
    // frame 63 (position 1) starts at y = 3528.
    juce::Image strip(juce::Image::ARGB, kKnobSide, kKnobSide * kKnobFrames, true);
    juce::Graphics g(strip);
    for (int frame = 0; frame < kKnobFrames; ++frame)
        drawKnob(g, juce::Rectangle<float>(0.0f, static_cast<float>(frame * kKnobSide), kKnobSide, kKnobSide),
                 static_cast<float>(frame) / (kKnobFrames - 1));
    return strip;
}

// A cream pointer knob on a black base, centred in the middle of its travel (for tuning).
void drawPointerKnob(juce::Graphics& g, juce::Rectangle<float> area, float position)
{
    const auto centre = area.getCentre();
    const float angle = knobAngle(position);
    const float base = area.getWidth() * 0.4f;
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillEllipse(centre.x - base + 1.0f, centre.y - base + 2.0f, 2 * base, 2 * base);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3a3632), centre.x, centre.y - base,
                                           juce::Colour(0xff0e0d0c), centre.x, centre.y + base, false));
    g.fillEllipse(centre.x - base, centre.y - base, 2 * base, 2 * base);

    juce::Path pointer;
    // The pointer bar and its round hub are built around the origin. The transform then rotates
    // them about the origin and moves them to the centre, so the rotation is about the knob's
    // centre.
    pointer.addRoundedRectangle(-3.5f, -base - 1.0f, 7.0f, 2.0f * base + 2.0f, 3.5f);
    pointer.addEllipse(-base * 0.55f, -base * 0.55f, base * 1.1f, base * 1.1f);
    pointer.applyTransform(juce::AffineTransform::rotation(angle).translated(centre));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff6edd8), centre.x - base, centre.y - base,
                                           juce::Colour(0xffb8a988), centre.x + base, centre.y + base,
                                           false));
    g.fillPath(pointer);
    g.setColour(juce::Colour(0xff1a1714));
    g.drawLine(juce::Line<float>(onCircle(centre, base * 0.2f, angle), onCircle(centre, base, angle)), 1.4f);
}

// Frames side by side: the one horizontal strip of the skin.
juce::Image makeTuneStrip()
{
    // The strip is 36 * 31 = 1116 pixels wide. With an odd count, middle frame 15 is at 15 / 30 =
    // 0.5, which knobAngle turns into straight up.
    juce::Image strip(juce::Image::ARGB, kTuneSide * kTuneFrames, kTuneSide, true);
    juce::Graphics g(strip);
    for (int frame = 0; frame < kTuneFrames; ++frame)
        drawPointerKnob(
            g, juce::Rectangle<float>(static_cast<float>(frame * kTuneSide), 0.0f, kTuneSide, kTuneSide),
            static_cast<float>(frame) / (kTuneFrames - 1));
    return strip;
}

// An analogue needle meter behind glass, lit warm from below, the needle at `position` of its
// scale: -20 dB at the left to 0 dB at the right, linear in decibels.
void drawVuFace(juce::Graphics& g, juce::Rectangle<float> frame, float position)
{
    g.setColour(juce::Colour(0xff0f0e0d));
    g.fillRoundedRectangle(frame, 5.0f);
    const auto face = frame.reduced(3.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff7e7bd), face.getCentreX(), face.getBottom(),
                                           juce::Colour(0xffd9c190), face.getCentreX(), face.getY() - 30.0f,
                                           true));
    g.fillRoundedRectangle(face, 3.5f);

    // The pivot lies 18 pixels below the face, so only the top of the needle's circle shows, and
    // the 60-pixel needle crosses the face.
    const juce::Point<float> pivot(face.getCentreX(), face.getBottom() + 18.0f);
    const float radius = 60.0f;
    const float sweep = juce::degreesToRadians(38.0f);
    // The scale spans -38 to +38 degrees. For example, -3 dB is fraction 17 / 20 = 0.85, giving
    // -38 + 76 * 0.85 = 26.6 degrees.
    auto angleAt = [sweep](float fraction) { return -sweep + 2.0f * sweep * fraction; };
    auto fractionOf = [](float db) { return (db + 20.0f) / 20.0f; };

    juce::Path scale;
    // The thin dark scale runs from -20 to -3 dB, and a thicker red arc just outside it from -3 to
    // 0 dB.
    scale.addCentredArc(pivot.x, pivot.y, radius, radius, 0.0f, angleAt(0.0f), angleAt(fractionOf(-3.0f)),
                        true);
    g.setColour(juce::Colour(0xff2b241b));
    g.strokePath(scale, juce::PathStrokeType(1.1f));
    juce::Path red;
    red.addCentredArc(pivot.x, pivot.y, radius + 1.5f, radius + 1.5f, 0.0f, angleAt(fractionOf(-3.0f)),
                      angleAt(1.0f), true);
    g.setColour(juce::Colour(0xffc02a1c));
    g.strokePath(red, juce::PathStrokeType(3.5f));

    g.setFont(font(kSans, 7.5f, true));
    for (const int db : {-20, -15, -10, -7, -5, -3, -2, -1, 0})
    {
        const float angle = angleAt(fractionOf(static_cast<float>(db)));
        // Only major ticks get numbers and longer, thicker marks. Ticks above -3 dB are red; -3
        // itself stays dark.
        const bool major = db == -20 || db == -10 || db == -5 || db == -3 || db == 0;
        g.setColour(db > -3 ? juce::Colour(0xffa82214) : juce::Colour(0xff2b241b));
        g.drawLine(juce::Line<float>(onCircle(pivot, radius, angle),
                                     onCircle(pivot, radius + (major ? 6.0f : 4.0f), angle)),
                   major ? 1.3f : 0.9f);
        if (major)
        {
            const auto at = onCircle(pivot, radius + 11.5f, angle);
            g.drawText(juce::String(db), juce::Rectangle<float>(at.x - 10.0f, at.y - 4.5f, 20.0f, 9.0f),
                       juce::Justification::centred);
        }
    }
    g.setColour(juce::Colour(0xff2b241b));
    g.setFont(font(kSerif, 11.0f, true));
    g.drawText("VU",
               juce::Rectangle<float>(face.getCentreX() - 15.0f, face.getBottom() - 24.0f, 30.0f, 12.0f),
               juce::Justification::centred);

    // The needle and its shadow are drawn after the scale, so the needle crosses the markings.
    const float needle = angleAt(position);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.drawLine(juce::Line<float>(onCircle(pivot, 22.0f, needle).translated(2.0f, 1.5f),
                                 onCircle(pivot, radius + 5.0f, needle).translated(2.0f, 1.5f)),
               1.4f);
    g.setColour(juce::Colour(0xff161311));
    g.drawLine(juce::Line<float>(onCircle(pivot, 22.0f, needle), onCircle(pivot, radius + 5.0f, needle)),
               1.2f);

    // The pivot's housing along the lower edge, and the glass's reflection.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a433b), 0.0f, face.getBottom() - 9.0f,
                                           juce::Colour(0xff221e1a), 0.0f, face.getBottom(), false));
    // The housing and the reflection are painted last, so they cover the needle's lower end and
    // lie over everything.
    g.fillRect(face.withTop(face.getBottom() - 8.0f));
    g.setColour(juce::Colours::white.withAlpha(0.16f));
    g.fillRoundedRectangle(face.withHeight(face.getHeight() * 0.32f).reduced(3.0f, 1.5f), 3.0f);
}

// Frames stacked from the quietest at the top; the layout says how many.
juce::Image makeVuStrip()
{
    // Frame f of 41 puts the needle at f / 40 of the scale. For example, frame 20 is fraction 0.5,
    // which is -10 dB.
    juce::Image strip(juce::Image::ARGB, kVuWidth, kVuHeight * kVuFrames, true);
    juce::Graphics g(strip);
    for (int frame = 0; frame < kVuFrames; ++frame)
        drawVuFace(g,
                   juce::Rectangle<float>(0.0f, static_cast<float>(frame * kVuHeight), kVuWidth, kVuHeight),
                   static_cast<float>(frame) / (kVuFrames - 1));
    return strip;
}

// A column of LED segments, green at the bottom through amber to red at the top; lit for the
// meter's image, dark for the background behind it.
void drawLadder(juce::Graphics& g, juce::Rectangle<float> area, bool lit)
{
    // Each segment gets 72 / 14, about 5.14 pixels. It is drawn 1.5 pixels shorter, leaving a dark
    // gap before the next.
    const float pitch = area.getHeight() / kLadderSegments;
    for (int i = 0; i < kLadderSegments; ++i)
    {
        const int fromTop = i;
        // Counted from the top: segments 0 and 1 are red, 2 to 4 amber, and the other nine green.
        const juce::Colour colour = fromTop < 2   ? juce::Colour(0xffff4530)
                                    : fromTop < 5 ? juce::Colour(0xffffb52e)
                                                  : juce::Colour(0xff48e070);
        const auto segment = juce::Rectangle<float>(area.getX(), area.getY() + pitch * static_cast<float>(i),
                                                    area.getWidth(), pitch - 1.5f)
                                 .reduced(0.5f, 0.0f);
        if (lit)
        {
            g.setGradientFill(juce::ColourGradient(colour.brighter(0.4f), segment.getCentreX(),
                                                   segment.getY(), colour, segment.getCentreX(),
                                                   segment.getBottom(), false));
            g.fillRoundedRectangle(segment, 1.0f);
        }
        else
        {
            // Unlit segments keep their colour family, darkened and desaturated, so the unlit
            // ladder shows which zone each segment belongs to.
            g.setColour(colour.withMultipliedBrightness(0.22f).withMultipliedSaturation(0.6f));
            g.fillRoundedRectangle(segment, 1.0f);
        }
    }
}

juce::Image makeLadder()
{
    juce::Image image(juce::Image::ARGB, kLadderWidth, kLadderHeight, true);
    juce::Graphics g(image);
    // Only the lit ladder becomes an image. drawMeterBridge paints the unlit one into the
    // background at the same rectangles.
    drawLadder(g, image.getBounds().toFloat(), true);
    return image;
}

void drawLamp(juce::Graphics& g, juce::Rectangle<float> area, bool lit)
{
    const auto centre = area.getCentre();
    const float r = area.getWidth() * 0.5f;
    if (lit)
    {
        // The lit lamp is a radial glow fading to transparent at its rim, with a solid amber core.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffe9a0), centre.x - 1.5f, centre.y - 2.0f,
                                               juce::Colour(0x00ff7a10), centre.x + r, centre.y + r, true));
        g.fillEllipse(area);
        g.setColour(juce::Colour(0xffffa020));
        g.fillEllipse(area.reduced(r * 0.45f));
    }
    else
    {
        g.setColour(juce::Colour(0xff15110d));
        g.fillEllipse(area.reduced(r * 0.3f).expanded(1.5f));
        g.setColour(juce::Colour(0xff4a2a10));
        g.fillEllipse(area.reduced(r * 0.45f));
    }
}

juce::Image makeLamp()
{
    juce::Image image(juce::Image::ARGB, kLampSide, kLampSide, true);
    juce::Graphics g(image);
    // As with the ladder, only the lit lamp becomes an image; the background holds the unlit lamp
    // at kLamp.
    drawLamp(g, image.getBounds().toFloat(), true);
    return image;
}

// A chrome fader cap with a black line across its middle.
juce::Image makeFaderCap()
{
    juce::Image image(juce::Image::ARGB, kCapWidth, kCapHeight, true);
    juce::Graphics g(image);
    // The cap is inset by 1 pixel, leaving room for the shadow drawn 1 pixel below it.
    const auto cap = image.getBounds().toFloat().reduced(1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRoundedRectangle(cap.translated(0.0f, 1.0f), 3.0f);
    juce::ColourGradient chrome(juce::Colour(0xffe9e6e0), 0.0f, cap.getY(), juce::Colour(0xff57524c), 0.0f,
                                cap.getBottom(), false);
    chrome.addColour(0.45, juce::Colour(0xffb8b3ab));
    chrome.addColour(0.55, juce::Colour(0xff7c766f));
    g.setGradientFill(chrome);
    g.fillRoundedRectangle(cap.withTrimmedBottom(1.0f), 3.0f);
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    // Four grip lines at fixed heights, placed for the 22-pixel cap; they sit on either side of
    // the centre line.
    for (const float y : {5.0f, 7.5f, 13.5f, 16.0f})
        g.fillRect(cap.getX() + 4.0f, y, cap.getWidth() - 8.0f, 1.0f);
    g.setColour(juce::Colour(0xff141210));
    // A 2-pixel line centred across the cap marks the cap's position on the scale.
    g.fillRect(cap.getX() + 2.0f, cap.getCentreY() - 1.0f, cap.getWidth() - 4.0f, 2.0f);
    return image;
}

// A rocker switch with a lamp: dark when off (left half), lit amber when on (right half).
juce::Image makeSwitch()
{
    // Two states side by side, 2 * 52 = 104 pixels wide: off on the left, on on the right.
    juce::Image image(juce::Image::ARGB, 2 * kSwitchWidth, kSwitchHeight, true);
    juce::Graphics g(image);
    for (const bool on : {false, true})
    {
        // The on state is shifted by one switch width; everything drawn for a state is relative to
        // this half.
        const auto half = juce::Rectangle<float>(on ? kSwitchWidth : 0.0f, 0.0f, kSwitchWidth, kSwitchHeight);
        const auto body = half.reduced(1.5f);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.fillRoundedRectangle(body.translated(0.0f, 1.0f), 4.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(on ? 0xff3b3631 : 0xff4b4540), 0.0f, body.getY(),
                                               juce::Colour(on ? 0xff1d1a17 : 0xff26221f), 0.0f,
                                               body.getBottom(), false));
        g.fillRoundedRectangle(body, 4.0f);
        g.setColour(juce::Colours::white.withAlpha(on ? 0.05f : 0.12f));
        g.drawRoundedRectangle(body.reduced(0.5f), 4.0f, 1.0f);
        // The same drawLamp as the signal lamp draws the switch's lamp, lit only in the on half.
        drawLamp(g, juce::Rectangle<float>(body.getX() + 6.0f, body.getCentreY() - 6.0f, 12.0f, 12.0f), on);
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        for (int i = 0; i < 4; ++i)
            g.fillRect(body.getX() + 26.0f + 4.0f * static_cast<float>(i), body.getY() + 7.0f, 1.5f,
                       body.getHeight() - 14.0f);
    }
    return image;
}

// A small arrow key: raised on the left, pressed (darker, lit arrow) on the right.
juce::Image makeArrow(bool pointsLeft)
{
    // Two states side by side: raised in the left half, pressed in the right.
    juce::Image image(juce::Image::ARGB, 2 * kArrowWidth, kArrowHeight, true);
    juce::Graphics g(image);
    for (const bool pressed : {false, true})
    {
        const auto body =
            juce::Rectangle<float>(pressed ? kArrowWidth : 0.0f, 0.0f, kArrowWidth, kArrowHeight)
                .reduced(1.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(pressed ? 0xff221f1c : 0xff4a4540), 0.0f,
                                               body.getY(), juce::Colour(pressed ? 0xff2e2a26 : 0xff24201d),
                                               0.0f, body.getBottom(), false));
        g.fillRoundedRectangle(body, 3.0f);
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        g.drawRoundedRectangle(body, 3.0f, 1.0f);
        juce::Path arrow;
        const auto c = body.getCentre();
        const float d = pointsLeft ? -1.0f : 1.0f;
        // The sign d mirrors the triangle. Its tip is 4 pixels from the centre on the side the
        // arrow points to, and its base is 3 pixels on the other side.
        arrow.addTriangle(c.x + 4.0f * d, c.y, c.x - 3.0f * d, c.y - 5.0f, c.x - 3.0f * d, c.y + 5.0f);
        g.setColour(pressed ? kAmber : kEngraving);
        g.fillPath(arrow);
    }
    return image;
}

// ---- Panel background ---------------------------------------------------------------------

void drawWalnut(juce::Graphics& g, juce::Rectangle<float> cheek, juce::Random& random)
{
    g.setGradientFill(
        juce::ColourGradient(kWalnutLight, cheek.getX(), 0.0f, kWalnutDark, cheek.getRight(), 0.0f, false));
    g.fillRect(cheek);
    // Grain: long wavering lines a shade darker or lighter.
    for (int i = 0; i < 14; ++i)
    {
        juce::Path grain;
        // Each grain line is a random walk down the cheek in 24-pixel steps, moving at most 1.25
        // pixels sideways per step and clamped inside the cheek.
        float x = cheek.getX() + random.nextFloat() * cheek.getWidth();
        grain.startNewSubPath(x, 0.0f);
        for (float y = 0.0f; y < cheek.getBottom(); y += 24.0f)
        {
            x = juce::jlimit(cheek.getX(), cheek.getRight(), x + (random.nextFloat() - 0.5f) * 2.5f);
            grain.lineTo(x, y + 24.0f);
        }
        // Each line is randomly darker or lighter, with its own alpha and width. Every call draws
        // numbers from the shared generator, so the cheeks depend on what was drawn before them.
        g.setColour((random.nextBool() ? juce::Colours::black : juce::Colour(0xffd09060))
                        .withAlpha(0.08f + random.nextFloat() * 0.1f));
        g.strokePath(grain, juce::PathStrokeType(0.6f + random.nextFloat() * 1.2f));
    }
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRect(cheek, 1.0f);
}

// The panel between its cheeks: brushed metal with a darker header band `header` pixels high.
void drawPanel(juce::Graphics& g, juce::Random& random, juce::Rectangle<float> panel, int header)
{
    g.setGradientFill(
        juce::ColourGradient(kPanelTop, 0.0f, 0.0f, kPanelBottom, 0.0f, panel.getBottom(), false));
    g.fillRect(panel);
    // Brushed metal: faint horizontal strokes.
    for (int y = 0; y < static_cast<int>(panel.getBottom()); ++y)
    {
        g.setColour(juce::Colours::white.withAlpha(random.nextFloat() * 0.025f));
        g.fillRect(panel.getX(), static_cast<float>(y), panel.getWidth(), 1.0f);
    }
    // The header is a darker band with an amber pinstripe under it.
    g.setColour(juce::Colours::black.withAlpha(0.25f));
    // The header band starts at the panel's top. The 1.5-pixel amber pinstripe begins at y =
    // header, with a dark line just under it.
    g.fillRect(panel.withHeight(static_cast<float>(header)));
    g.setColour(kAmber.withAlpha(0.8f));
    g.fillRect(panel.getX(), static_cast<float>(header), panel.getWidth(), 1.5f);
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.fillRect(panel.getX(), header + 1.5f, panel.getWidth(), 1.0f);
}

void drawScrew(juce::Graphics& g, juce::Point<float> centre)
{
    constexpr float r = 4.5f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffa09a90), centre.translated(-r, -r),
                                           juce::Colour(0xff3a3632), centre.translated(r, r), false));
    g.fillEllipse(centre.x - r, centre.y - r, 2 * r, 2 * r);
    g.setColour(juce::Colour(0xff1a1816));
    g.drawLine(centre.x - r * 0.7f, centre.y, centre.x + r * 0.7f, centre.y, 1.3f);
    g.drawLine(centre.x, centre.y - r * 0.7f, centre.x, centre.y + r * 0.7f, 1.3f);
}

// A plate sunk into the panel.
void drawSunkenPlate(juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto plate = area.toFloat();
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    // The shadow is the plate shifted up 1 pixel, so a dark lip shows along its top edge. The
    // faint line under the bottom edge reads as a highlight.
    g.fillRoundedRectangle(plate.translated(0.0f, -1.0f), 6.0f);
    g.setGradientFill(juce::ColourGradient(kPlate.darker(0.2f), 0.0f, plate.getY(), kPlate, 0.0f,
                                           plate.getBottom(), false));
    g.fillRoundedRectangle(plate, 6.0f);
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.drawLine(plate.getX() + 6.0f, plate.getBottom() + 0.5f, plate.getRight() - 6.0f,
               plate.getBottom() + 0.5f, 1.0f);
}

// A sunken plate, its name engraved in its top edge.
void drawPlate(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name)
{
    drawSunkenPlate(g, area);
    const auto plate = area.toFloat();
    g.setFont(font(kSans, 9.5f, true));
    const auto title = name.toUpperCase();
    // The label is the text width plus 16 pixels, centred on the plate's top edge and straddling
    // it (6 pixels above, 12 high). The panel-coloured fill cuts the plate's edge away behind the
    // text.
    const float width = static_cast<float>(g.getCurrentFont().getStringWidth(title)) + 16.0f;
    const auto label =
        juce::Rectangle<float>(plate.getCentreX() - width / 2, plate.getY() - 6.0f, width, 12.0f);
    g.setColour(kPanelTop);
    g.fillRect(label.reduced(0.0f, 2.0f));
    g.setColour(kEngraving);
    g.drawText(title, label, juce::Justification::centred);
}

// The maker's name in amber over the product's, right-aligned in the area's top 32 pixels.
void drawMaker(juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour(kAmber);
    g.setFont(font(kSerif, 16.0f, true));
    // The top 20 pixels of the area hold the name and the next 12 the second line, hence the 32
    // pixels in the comment above.
    g.drawText("TARVO", area.withHeight(20), juce::Justification::centredRight);
    g.setColour(kDimEngraving);
    g.setFont(font(kSans, 8.5f, true));
    g.drawText("SAMPLER PLAYER", area.withTrimmedTop(20).withHeight(12), juce::Justification::centredRight);
}

// The keyboard lies in a well down to the panel's bottom, with a felt strip along its back.
void drawKeyboardWell(juce::Graphics& g, juce::Rectangle<int> keyboard, int bottom)
{
    // The well is 4 pixels wider than the keyboard on each side and starts 6 pixels above it. The
    // red felt strip is its top 5 pixels, 1 pixel down and 2 pixels in from each side.
    const auto well = keyboard.expanded(4, 0).withTop(keyboard.getY() - 6).withBottom(bottom).toFloat();
    g.setColour(juce::Colour(0xff0a0908));
    g.fillRect(well);
    g.setColour(juce::Colour(0xff7a1e1a));
    g.fillRect(well.withHeight(5.0f).reduced(2.0f, 0.0f).translated(0.0f, 1.0f));
}

void drawMeterBridge(juce::Graphics& g)
{
    const auto bridge = kBridge.toFloat();
    g.setColour(juce::Colour(0xff0d0c0b));
    g.fillRoundedRectangle(bridge, 5.0f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawRoundedRectangle(bridge.reduced(0.5f), 5.0f, 1.0f);
    // The ladders and lamp are drawn unlit here, under the exact rectangles where the layout puts
    // their lit images.
    for (const auto& ladder : {kLeftLadder, kRightLadder})
        drawLadder(g, ladder.toFloat(), false);
    drawLamp(g, kLamp.toFloat(), false);
    g.setColour(kDimEngraving);
    g.setFont(font(kSans, 7.5f, true));
    g.drawText("L", kLeftLadder.withY(kLeftLadder.getBottom() + 1).withHeight(9).expanded(3, 0),
               juce::Justification::centred);
    g.drawText("R", kRightLadder.withY(kRightLadder.getBottom() + 1).withHeight(9).expanded(3, 0),
               juce::Justification::centred);
    g.drawText("SIGNAL", kLamp.withY(kLamp.getBottom() + 3).withHeight(9).expanded(12, 0),
               juce::Justification::centred);
    g.drawText("OUTPUT", kLamp.withY(kLamp.getBottom() + 14).withHeight(9).expanded(12, 0),
               juce::Justification::centred);
}

// The slot the fader cap runs in, with a scale beside it.
void drawFaderSlot(juce::Graphics& g)
{
    const auto slot = kFader.toFloat();
    // The cap's centre travels from half a cap below the area's top to half a cap above its
    // bottom. Here that is y 275 to 349, so the cap never leaves the area.
    const float top = slot.getY() + kCapHeight / 2.0f;
    const float bottom = slot.getBottom() - kCapHeight / 2.0f;
    g.setColour(juce::Colour(0xff0b0a09));
    g.fillRoundedRectangle(slot.getCentreX() - 3.0f, top - 3.0f, 6.0f, bottom - top + 6.0f, 3.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawLine(slot.getCentreX() + 3.5f, top, slot.getCentreX() + 3.5f, bottom, 1.0f);
    // Nine ticks on each side of the slot. Ticks 0, 4 and 8 (top, middle, bottom) are longer and
    // brighter.
    for (int i = 0; i <= 8; ++i)
    {
        const float y = top + (bottom - top) * static_cast<float>(i) / 8.0f;
        const float length = i % 4 == 0 ? 7.0f : 4.0f;
        g.setColour(i % 4 == 0 ? kEngraving : kDimEngraving);
        g.drawLine(slot.getX() - length, y, slot.getX() - 1.0f, y, 1.0f);
        g.drawLine(slot.getRight() + 1.0f, y, slot.getRight() + length, y, 1.0f);
    }
    g.setColour(kEngraving);
    g.setFont(font(kSans, 9.5f, true));
    // The caption spans x 18 to 100, from the left cheek's edge to just before the keyboard well
    // at x 96.
    g.drawText("MASTER", juce::Rectangle<int>(kCheek, kFader.getY() - 14, 82, 12),
               juce::Justification::centred);
}

// The knob's scale: dots at its two ends and its middle.
void drawKnobDots(juce::Graphics& g, juce::Rectangle<int> knob)
{
    const auto centre = knob.toFloat().getCentre();
    // The dots sit 2 pixels outside the knob's edge, at the same three angles knobAngle gives
    // frames 0, the middle and the last.
    const float r = knob.getWidth() * 0.5f + 2.0f;
    g.setColour(kDimEngraving);
    for (const float position : {0.0f, 0.5f, 1.0f})
    {
        const auto dot = onCircle(centre, r, knobAngle(position));
        g.fillEllipse(dot.x - 1.2f, dot.y - 1.2f, 2.4f, 2.4f);
    }
}

juce::Image makeBackground()
{
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g(image);
    // A fixed seed makes the texture identical on every run. All draws share this generator in
    // sequence, so reordering or adding calls before the cheeks changes their grain.
    juce::Random random(20240607);
    // The panel runs from x 18 to 742, between the cheeks, with its header band kHeaderHeight
    // high.
    drawPanel(g, random, {kCheek, 0.0f, kWidth - 2 * kCheek, kHeight}, kHeaderHeight);
    drawWalnut(g, {0.0f, 0.0f, kCheek, kHeight}, random);
    drawWalnut(g, {kWidth - kCheek, 0.0f, kCheek, kHeight}, random);
    // Four screws at the corners of the header's left part, between the left cheek and the meter
    // bridge.
    for (const auto screw : {juce::Point<float>(28, 8), juce::Point<float>(488, 8),
                             juce::Point<float>(28, 82), juce::Point<float>(488, 82)})
        drawScrew(g, screw);

    g.setColour(kDimEngraving);
    g.setFont(font(kSans, 9.0f, true));
    g.drawText("INSTRUMENT", juce::Rectangle<int>(kNext.getRight() + 6, kNext.getY(), 80, kNext.getHeight()),
               juce::Justification::centredLeft);
    drawMaker(g, {380, 14, 100, 32});

    drawMeterBridge(g);
    drawPlate(g, kEnvelopePlate, "Envelope");
    drawPlate(g, kVoicePlate, "Voice");
    drawPlate(g, kEffectsPlate, "Effects");
    // Dots for the four envelope knobs at x 36, 100, 164 and 228, the same positions the layout
    // gives those knobs.
    for (int i = 0; i < 4; ++i)
        drawKnobDots(g, {36 + 64 * i, kKnobTop, kKnobSide, kKnobSide});
    drawKnobDots(g, kTune);
    drawFaderSlot(g);

    drawKeyboardWell(g, kKeyboard, kHeight);
    return image;
}

// ---- Background of the controls layout ----------------------------------------------------

constexpr int kNarrowCheek = 6;
// Space beside the widgets a plate holds, and above, between and below them and their caption.
constexpr int kPlateMargin = 8;
// Space between the widgets' rows and the plate's edge, and between the widgets and their caption
// below.
constexpr int kPlatePadding = 6;
constexpr int kCaptionHeight = 12;
// The header band reaches this far below the labels.
constexpr int kHeaderPadding = 5;

// Where the controls layout puts its widgets, as its own elements say.
struct ControlsGeometry
{
    // The root element's size. Each other field is the union of every element with that tag, and
    // stays empty if the tag never appears.
    juce::Rectangle<int> panel;
    juce::Rectangle<int> labels;
    juce::Rectangle<int> knob;
    juce::Rectangle<int> buttons;
    juce::Rectangle<int> keyboard;
};

// Parses the layout and collects element bounds by tag, without case sensitivity. If the XML does
// not parse, every rectangle is left empty.
ControlsGeometry readGeometry(const std::string& layoutXml)
{
    ControlsGeometry geometry;
    const auto root = juce::XmlDocument::parse(juce::String(layoutXml));
    if (root == nullptr)
        return geometry;
    // A root without a size gets 600 by 250, and an element without one gets 50 by 50. The
    // defaults here must match how the layout is read elsewhere for the background to fit.
    geometry.panel = {root->getIntAttribute("width", 600), root->getIntAttribute("height", 250)};
    for (const auto* element : root->getChildIterator())
    {
        const juce::Rectangle<int> bounds(element->getIntAttribute("x"), element->getIntAttribute("y"),
                                          element->getIntAttribute("width", 50),
                                          element->getIntAttribute("height", 50));
        const auto tag = element->getTagName().toLowerCase();
        // Tags other than these four are ignored, as are their bounds.
        auto* area = tag == "label"      ? &geometry.labels
                     : tag == "knob"     ? &geometry.knob
                     : tag == "button"   ? &geometry.buttons
                     : tag == "keyboard" ? &geometry.keyboard
                                         : nullptr;
        if (area != nullptr)
            *area = area->isEmpty() ? bounds : area->getUnion(bounds);
    }
    return geometry;
}

// A caption engraved in the bottom of a plate.
void drawCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> plate)
{
    g.setColour(kEngraving);
    g.setFont(font(kSans, 9.5f, true));
    g.drawText(text, plate.withTrimmedBottom(kPlatePadding).removeFromBottom(kCaptionHeight),
               juce::Justification::centred);
}

juce::Image makeControlsBackground(const ControlsGeometry& geometry)
{
    const auto& panel = geometry.panel;
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g(image);
    juce::Random random(20240611);
    const auto height = static_cast<float>(panel.getHeight());
    // The header band ends kHeaderPadding below the lowest label, so its pinstripe passes under
    // every label.
    drawPanel(g, random, panel.reduced(kNarrowCheek, 0).toFloat(),
              geometry.labels.getBottom() + kHeaderPadding);
    drawWalnut(g, {0.0f, 0.0f, kNarrowCheek, height}, random);
    drawWalnut(g, {static_cast<float>(panel.getRight() - kNarrowCheek), 0.0f, kNarrowCheek, height}, random);

    // One band of plates: the knob's and the buttons', as high as the taller row with the
    // captions under it; the maker's name beside them.
    const int top = juce::jmin(geometry.knob.getY(), geometry.buttons.getY()) - kPlatePadding;
    const int bottom = juce::jmax(geometry.knob.getBottom(), geometry.buttons.getBottom()) + kPlatePadding +
                       kCaptionHeight + kPlatePadding;
    const auto band = [top, bottom](juce::Rectangle<int> row)
    { return row.expanded(kPlateMargin, 0).withTop(top).withBottom(bottom); };
    const auto knobPlate = band(geometry.knob);
    const auto buttonPlate = band(geometry.buttons);
    drawSunkenPlate(g, knobPlate);
    drawKnobDots(g, geometry.knob);
    drawCaption(g, "VOLUME", knobPlate);
    drawSunkenPlate(g, buttonPlate);
    drawCaption(g, "GROUPS AND NOTES", buttonPlate);
    // The maker's area runs from the button plate's right edge to 14 pixels inside the panel's
    // right edge, over the band's height.
    const auto beside = juce::Rectangle<int>::leftTopRightBottom(
        buttonPlate.getRight(), top, panel.getRight() - kNarrowCheek - kPlateMargin, bottom);
    // A 32-pixel-high block, centred vertically in the band, as drawMaker expects.
    drawMaker(g, beside.withSizeKeepingCentre(beside.getWidth(), 32));
    drawKeyboardWell(g, geometry.keyboard, panel.getBottom());
    return image;
}

// ---- Layout -------------------------------------------------------------------------------

struct Element
{
    // One layout element: a tag, its bounds and any further attributes. text() writes it as a
    // single line.
    juce::String tag;
    juce::Rectangle<int> bounds;
    juce::StringPairArray attributes;

    // Setting a name again replaces its value. Returning *this lets calls chain.
    Element& with(const juce::String& name, const juce::String& value)
    {
        attributes.set(name, value);
        return *this;
    }

    juce::String text() const
    {
        // The bounds are always written first, then the attributes in the order their names were
        // first set. For example, widget("Button", kNext).with("1", "9") writes <Button x='58'
        // y='66' width='22' height='20' 1='9'/>.
        juce::String xml = "<" + tag + " x='" + juce::String(bounds.getX()) + "' y='" +
                           juce::String(bounds.getY()) + "' width='" + juce::String(bounds.getWidth()) +
                           "' height='" + juce::String(bounds.getHeight()) + "'";
        for (const auto& name : attributes.getAllKeys())
            xml << " " << name << "='" << attributes[name] << "'";
        return xml + "/>\n";
    }
};

Element widget(const juce::String& tag, juce::Rectangle<int> bounds)
{
    return {tag, bounds, {}};
}

// A caption under a control: small engraved capitals, centred.
Element caption(const juce::String& text, juce::Rectangle<int> bounds)
{
    // The last value spells the same ARGB as kEngraving, so layout captions match the engraving
    // painted on the background.
    return widget("Label", bounds)
        .with("8", text)
        .with("5", "36")
        .with("6", kSans)
        .with("7", "9.5")
        .with("16777957", "ffb9ab92");
}

Element comboBox(int functionId, juce::Rectangle<int> bounds)
{
    // The first and last colour values spell kAmber's ARGB, the accent used across the skin.
    return widget("Combo", bounds)
        .with("2", juce::String(functionId))
        .with("16779876", "fff0a830")
        .with("16780132", "ff141210")
        .with("16780388", "ff5a5048")
        .with("16780644", "ff2a2622")
        .with("16780900", "fff0a830");
}

std::string layout()
{
    juce::String xml;
    // The layout's size is the panel constants, matching the background image and the skin's panel
    // rectangle.
    xml << "<Player width='" << kWidth << "' height='" << kHeight
        << "' website='https://tarvo-sampler.invalid'>\n";
    xml << "<Images>\n";
    // Each image is drawn once here and written under a number from 1 to 9. The elements below
    // carry the same numbers, such as 8 and 9 on the two arrow buttons, which are made from
    // makeArrow(true) and makeArrow(false).
    for (const auto& [number, image] : {std::pair<const char*, juce::Image>{"1", makeKnobStrip()},
                                        {"2", makeTuneStrip()},
                                        {"3", makeVuStrip()},
                                        {"4", makeLadder()},
                                        {"5", makeLamp()},
                                        {"6", makeFaderCap()},
                                        {"7", makeSwitch()},
                                        {"8", makeArrow(true)},
                                        {"9", makeArrow(false)}})
        xml << testsupport::imageElement(number, image) << "\n";
    xml << "</Images>\n";

    juce::Array<Element> elements;
    elements.add(widget("Label", kTitle)
                     .with("2", "1")
                     .with("5", "33")
                     .with("6", kSerif)
                     .with("7", "22")
                     .with("16777957", "ffeadfc4"));
    elements.add(
        widget("Label", kGroup).with("2", "2").with("5", "33").with("7", "12").with("16777957", "ff9d927e"));
    elements.add(widget("Button", kPrevious).with("1", "8").with("2", "4"));
    elements.add(widget("Button", kNext).with("1", "9").with("2", "5"));

    // The VU strip's frame count goes into the layout from kVuFrames, so the strip and the layout
    // cannot disagree on it.
    elements.add(widget("vu", kVu).with("1", "3").with("2", "33").with("11", juce::String(kVuFrames)));
    elements.add(widget("meter", kLeftLadder).with("1", "4").with("2", "1"));
    elements.add(widget("meter", kRightLadder).with("1", "4").with("2", "2"));
    elements.add(widget("meter", kLamp).with("1", "5").with("2", "34").with("3", "1"));

    const char* envelope[] = {"ATTACK", "DECAY", "SUSTAIN", "RELEASE"};
    for (int i = 0; i < 4; ++i)
    {
        // Same positions as the dots drawn at these knobs in makeBackground.
        const juce::Rectangle<int> knob(36 + 64 * i, kKnobTop, kKnobSide, kKnobSide);
        elements.add(widget("knob", knob).with("1", "1").with("2", juce::String(101 + i)).with("9", "1"));
        // The 64-pixel caption starts 4 pixels left of the 56-pixel knob, so both are centred on
        // the same x. For example, the first knob spans 36 to 92 and its caption 32 to 96, both
        // centred at 64.
        elements.add(caption(envelope[i], {knob.getX() - 4, kCaptionTop, 64, 14}));
    }

    elements.add(comboBox(3, kVoiceCombo));
    elements.add(
        widget("knob", kGlide).with("2", "1").with("16782198", "ff151311").with("16782197", "fff0a830"));
    elements.add(caption("GLIDE", {kGlide.getCentreX() - 32, kGlide.getBottom() + 4, 64, 14}));
    elements.add(widget("knob", kTune).with("1", "2").with("2", "107").with("9", "1"));
    // TUNE takes its row from the glide knob's bottom, not the tune knob's, so the two captions
    // sit on one line.
    elements.add(caption("TUNE", {kTune.getCentreX() - 32, kGlide.getBottom() + 4, 64, 14}));

    const char* effects[] = {"DELAY", "CHORUS", "REVERB"};
    for (int i = 0; i < 3; ++i)
    {
        // The three switches start at x 506, 582 and 658. The last ends at 710, inside the effects
        // plate, which ends at 734.
        const juce::Rectangle<int> button(506 + 76 * i, kSwitchTop, kSwitchWidth, kSwitchHeight);
        elements.add(widget("Button", button).with("1", "7").with("2", juce::String(201 + i)).with("3", "1"));
        elements.add(caption(effects[i], {button.getCentreX() - 32, button.getBottom() + 6, 64, 14}));
    }
    elements.add(comboBox(200, kSyncCombo));
    elements.add(
        caption("DELAY SYNC", {kSyncCombo.getX(), kSyncCombo.getY() - 16, kSyncCombo.getWidth(), 14}));
    elements.add(widget("Button", kPanic)
                     .with("2", "9")
                     .with("8", "PANIC")
                     .with("16777572", "ff5a1a14")
                     .with("16777573", "ffc03020"));

    elements.add(widget("fader", kFader).with("1", "6").with("2", "2"));
    elements.add(widget("keyboard", kKeyboard)
                     .with("2", "1")
                     .with("3", "1")
                     .with("4", juce::String(kLowestKey) + "," + juce::String(kHighestKey))
                     .with("16797796", "fff6efe0")
                     .with("16797797", "ff161412")
                     .with("16797798", "ff9a9080")
                     .with("16797799", "30f0a830")
                     .with("16797800", "b0f0a830"));

    for (const auto& element : elements)
        xml << element.text();
    xml << "</Player>\n";
    return xml.toStdString();
}
} // namespace

Skin makeSkin()
{
    Skin skin;
    // The layout carries its own widget images, while the background travels separately as PNG
    // bytes.
    skin.layoutXml = layout();
    skin.background = testsupport::pngBytes(makeBackground());
    skin.panel = {0, 0, kWidth, kHeight};
    // The four meter rectangles in the order VU, left ladder, right ladder, lamp, the same
    // rectangles the layout gives its meter elements.
    skin.meters = {kVu, kLeftLadder, kRightLadder, kLamp};
    skin.lowestKey = kLowestKey;
    skin.highestKey = kHighestKey;
    return skin;
}

std::vector<std::uint8_t> makeControlsBackground(const std::string& layoutXml)
{
    // Unlike makeSkin, this paints only a background and takes its geometry from the given
    // layout's elements instead of this file's constants.
    return testsupport::pngBytes(makeControlsBackground(readGeometry(layoutXml)));
}

} // namespace hostedtest
