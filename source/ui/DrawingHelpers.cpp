/*
 * Paints the window's pills, panels and knobs from paths and gradients, and supplies the shared
 * fonts, metal gradient and slot colours. Nothing is remembered between calls: each shape follows
 * from its arguments alone. A pill lays down its shadow, then hands a body path to the painter for
 * its on or off state. A knob works out its geometry once and passes it through arcs, skirt, face
 * and pointer in that order, because each stage covers part of the one before. The graphics
 * context is left with whatever colour or gradient was set last.
 */
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ui
{
namespace
{
// ARGB values in slot order. The length has to stay a power of two that matches the mask in
// slotColour.
const std::array<juce::uint32, 4> slotColours { 0xffff7a1a, 0xff8d939a, 0xffffb054, 0xff4f545b };

// The byte parameter selects withAlpha's 0 to 255 overload rather than the 0 to 1 float one, so
// 0x99 means 60 % opaque.
juce::Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// The point at `angle` and `distance` from `centre`, 0 pointing up and angles growing clockwise.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float distance, float angle)
{
    // Screen y grows downwards, hence the minus: angle 0 lands `distance` above the centre and a
    // quarter turn lands the same distance to its right.
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

juce::Rectangle<float> circleAround (juce::Point<float> centre, float diameter)
{
    return { centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter };
}

//==============================================================================
void fillOnPill (juce::Graphics& g, const juce::Path& body, bool highlighted)
{
    const auto orange = juce::Colour (palette::buttonOrange);
    g.setColour (highlighted ? orange.brighter (0.12f) : orange);
    g.fillPath (body);
    g.setColour (juce::Colour (palette::buttonOrangeEdge));
    g.strokePath (body, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// `body` is already shifted by the press offset but `r` is not, so the offset is added to `r` here
// to keep the gradient, highlight line and grip in step with the path.
void fillOffPill (juce::Graphics& g, const juce::Path& body, juce::Rectangle<float> r, float radius,
                  float pressOffset, bool highlighted)
{
    const auto top = r.getY() + pressOffset;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff26282c), r.getX(), top,
                                             juce::Colour (0xff17181b), r.getX(), top + r.getHeight(), false));
    g.fillPath (body);

    if (highlighted)
    {
        g.setColour (white (0x12));
        g.fillPath (body);
    }

    // The highlight line sits on a whole pixel row, so that it stays crisp at any press offset.
    const auto left = r.getX() + radius, right = r.getRight() - radius;

    // The line covers only the straight part of the top edge. When the corners take up the whole
    // width, as with a 20 wide pill of radius 10, there is none and nothing is drawn.
    if (right > left)
    {
        // Truncating the top picks the row: a body at y 1 gets its line at 2, and pressed to 1.8
        // it still gets 2.
        g.setColour (white (0x1a));
        g.fillRect (juce::Rectangle<float> (left, (float) (int) top + 1.0f, right - left, 1.0f));
    }

    g.setColour (black (0x99));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // Only boxes big enough to be grabbed get the grip; the small pattern buttons stay plain.
    if (r.getHeight() >= 26.0f && r.getWidth() >= 30.0f)
    {
        // The grip takes about a third of the width up to 34 pixels: 10.2 on a 30 wide box, the
        // full 34 from 100 wide upwards.
        const auto grip = std::min (34.0f, 0.34f * r.getWidth());
        g.setColour (juce::Colour (0xff55595f));
        g.fillRoundedRectangle (r.getCentreX() - grip / 2.0f, top + 3.5f, grip, 2.0f, 1.0f);
    }
}

//==============================================================================
/** Where the parts of one knob go, worked out once from its rectangle and style. */
struct KnobGeometry
{
    // Later values build on earlier ones, and members initialise in the order they are declared,
    // so that order must keep radius ahead of arcThickness and body, and body ahead of faceTop and
    // baseTop. For a 100 pixel square at size 0.74 the radius is 37, the arc 2.59 thick and the
    // body 27.38. The value is clamped to 0 to 1; the style's centre is used as given.
    KnobGeometry (juce::Rectangle<float> r, float v, float s, float e, const KnobStyle& style)
        : centre (r.getCentre()),
          radius (std::min (r.getWidth(), r.getHeight()) * style.sizeFactor / 2.0f),
          arcThickness (std::max (0.07f * radius, 1.6f)),
          valueAngle (s + juce::jlimit (0.0f, 1.0f, v) * (e - s)),
          referenceAngle (style.bipolar ? s + style.centre * (e - s) : s),
          fade (style.enabled ? 1.0f : 0.45f),
          body (0.74f * radius),
          faceTop (centre.y - 1.11f * body),
          baseTop (centre.y - 0.89f * body)
    {
    }

    // Face and base are equal circles, the base 0.22 of the body radius lower, so a crescent of it
    // shows beneath the face as the knob's side.
    juce::Rectangle<float> face() const { return { centre.x - body, faceTop, 2.0f * body, 2.0f * body }; }
    juce::Rectangle<float> base() const { return { centre.x - body, baseTop, 2.0f * body, 2.0f * body }; }
    juce::Point<float> faceCentre() const { return { centre.x, centre.y - 0.11f * body }; }

    juce::Point<float> centre;
    float radius, arcThickness, valueAngle, referenceAngle, fade, body, faceTop, baseTop;
};

// Strokes along a circle one pixel inside the knob radius; half of the arc's thickness lies on
// either side of that line.
void strokeArc (juce::Graphics& g, const KnobGeometry& k, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (k.centre.x, k.centre.y, k.radius - 1.0f, k.radius - 1.0f, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (k.arcThickness, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

void drawKnobArcs (juce::Graphics& g, const KnobGeometry& k, float s, float e, const KnobStyle& style)
{
    g.setColour (juce::Colour (0xff9aa0a7).withAlpha (0.35f * k.fade));
    strokeArc (g, k, s, e);

    // A value below the reference sweeps backwards, so the ends are sorted. With travel from -2.4
    // to 2.4, centre 0.5 and value 0.25, the arc runs from -1.2 to 0.
    const auto from = std::min (k.valueAngle, k.referenceAngle), to = std::max (k.valueAngle, k.referenceAngle);

    // A value resting on its reference has no span to show, which leaves just the track and, on a
    // bipolar knob, the centre dot.
    if (to - from > 0.001f)
    {
        g.setColour (style.accent.withMultipliedAlpha (k.fade));
        strokeArc (g, k, from, to);
    }

    // Drawn after the value arc so that the centre mark stays visible on top of it.
    if (style.bipolar)
    {
        g.setColour (juce::Colour (0xff6b7178).withAlpha (k.fade));
        g.fillEllipse (circleAround (pointOnCircle (k.centre, k.radius - 1.0f, k.referenceAngle), 1.4f * k.arcThickness));
    }
}

void drawKnobShadowAndSkirt (juce::Graphics& g, const KnobGeometry& k)
{
    const auto b = k.body;

    // Three soft layers, the widest first, leaning a little to the lower right.
    for (int n = 3; n >= 1; --n)
    {
        // Layer 3 grows by 0.09 of the body radius and shifts by 0.15 right and 0.21 down. Where
        // all three overlap their 7 % alphas build up to about 20 %.
        const auto spread = 0.03f * b * (float) n;
        const auto side = std::max (0.0f, 2.0f * b + 2.0f * spread);
        g.setColour (juce::Colours::black.withAlpha (0.07f * k.fade));
        g.fillEllipse (k.centre.x - b + 0.05f * b * (float) n - spread, k.baseTop + 0.07f * b * (float) n - spread, side, side);
    }

    juce::Path skirt;
    skirt.addEllipse (k.base());
    // The rectangle spans from the face's centre height to the base's, filling the sides between
    // the widest points of the two circles so that the skirt looks like a solid cylinder.
    skirt.addRectangle (k.centre.x - b, k.faceCentre().y, 2.0f * b, 0.22f * b);

    juce::ColourGradient sideLight (juce::Colour (0xffc9cdd2), k.centre.x - b, k.centre.y,
                                    juce::Colour (0xff7d838a), k.centre.x + b, k.centre.y, false);
    sideLight.addColour (0.35, juce::Colour (0xffb3b8be));
    g.setGradientFill (sideLight);
    g.fillPath (skirt);

    g.setColour (juce::Colours::black.withAlpha (0.25f * k.fade));
    g.drawEllipse (k.base().reduced (0.3f), 0.8f);
}

void drawKnobFace (juce::Graphics& g, const KnobGeometry& k, bool enabled)
{
    const auto b = k.body;
    const auto face = k.face();

    // A radial gradient whose bright centre sits towards the upper left of the face, matching the
    // shadow that falls to the lower right.
    juce::ColourGradient light (juce::Colour (0xfff3f4f6), face.getX() + 0.3f * b, face.getY() + 0.2f * b,
                                juce::Colour (0xffbfc4c9), face.getRight(), face.getBottom(), true);
    light.addColour (0.6, juce::Colour (0xffdadde1));
    g.setGradientFill (light);
    g.fillEllipse (face);

    // The faint concentric rings of a turned metal face.
    g.setColour (black (0x09));

    // Rings are at least 1.5 pixels apart, so small knobs get fewer: a body radius of 27 has
    // eight, one of 10 has five.
    for (auto ring = 0.25f * b; ring < 0.95f * b; ring += std::max (0.09f * b, 1.5f))
        g.drawEllipse (circleAround (k.faceCentre(), 2.0f * ring), 0.6f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f * k.fade), face.getX(), face.getY(),
                                             juce::Colour (0xff8d939a).withAlpha (k.fade), face.getRight(), face.getBottom(),
                                             false));
    g.drawEllipse (face.reduced (0.5f), std::max (0.045f * b, 0.9f));

    // The veil goes on before drawKnobPointer runs, so the pointer is not covered and fades
    // through its own alpha instead.
    if (! enabled)
    {
        g.setColour (juce::Colour (0xffd6d9dd).withAlpha ((juce::uint8) 0x80));
        g.fillEllipse (face);
    }
}

void drawKnobPointer (juce::Graphics& g, const KnobGeometry& k, bool enabled)
{
    const auto diameter = std::max (0.2f * k.body, 2.6f);
    // Measured from the raised face's centre, not the arcs' centre, so that the dot turns about
    // the middle of the face. The pale copy 0.6 below it makes the dot look sunk in.
    const auto tip = pointOnCircle (k.faceCentre(), 0.66f * k.body, k.valueAngle);

    g.setColour (white (0xb2));
    g.fillEllipse (circleAround (tip.translated (0.0f, 0.6f), diameter));
    g.setColour (juce::Colour (0xff2a2d31).withAlpha ((juce::uint8) (enabled ? 0xff : 0x80)));
    g.fillEllipse (circleAround (tip, diameter));
}
} // namespace

//==============================================================================
void drawPill (juce::Graphics& g, juce::Rectangle<float> r, bool on, bool highlighted, bool down, float cornerRadius)
{
    // Radii under 3 are raised to 3; larger ones stop at half the height, which gives fully round
    // ends.
    const auto radius = cornerRadius < 3.0f ? 3.0f : std::min (cornerRadius, r.getHeight() / 2.0f);
    const auto pressOffset = down ? 0.8f : 0.0f;

    g.setColour (black (0x2e));
    // Pressing cuts the gap between body and shadow from 1.4 to 0.12 pixels, so the pill seems to
    // touch the surface.
    g.fillRoundedRectangle (r.translated (0.0f, 1.4f - 0.6f * pressOffset), radius);

    juce::Path body;
    body.addRoundedRectangle (r.translated (0.0f, pressOffset), radius);

    if (on)
        fillOnPill (g, body, highlighted);
    else
        fillOffPill (g, body, r, radius, pressOffset, highlighted);
}

void drawAccentPill (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius, bool highlighted)
{
    drawPill (g, r, true, highlighted, false, cornerRadius);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // The rim reaches 2 pixels beyond `r` on each side, so callers need to leave that much room
    // around the panel.
    g.setColour (black (0x99));
    g.fillRoundedRectangle (x - 2.0f, y - 2.0f, std::max (0.0f, w + 4.0f), std::max (0.0f, h + 4.0f), cornerRadius + 2.0f);

    // Dark above and light below: the edge of a panel set into the surface.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, y - 2.0f,
                                             white (0x38), 0.0f, y + h + 2.0f, false));
    g.drawRoundedRectangle (x - 1.5f, y - 1.5f, std::max (0.0f, w + 3.0f), std::max (0.0f, h + 3.0f), cornerRadius + 1.5f, 1.0f);

    // Filled last, covering the rim's dark ground inside `r`.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101216), 0.0f, y,
                                             juce::Colour (0xff07080a), 0.0f, y + h, false));
    g.fillRoundedRectangle (r, cornerRadius);
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> r, float valueProportion,
               float startAngle, float endAngle, const KnobStyle& style)
{
    // A 10 pixel square at size 0.74 gives 7.4 and is skipped; 11 gives 8.14 and is drawn. Past
    // this check the radius is at least 4, so the sizes derived from it are positive.
    if (std::min (r.getWidth(), r.getHeight()) * style.sizeFactor < 8.0f)
        return;

    const KnobGeometry k (r, valueProportion, startAngle, endAngle, style);
    drawKnobArcs (g, k, startAngle, endAngle, style);
    drawKnobShadowAndSkirt (g, k);
    drawKnobFace (g, k, style.enabled);
    drawKnobPointer (g, k, style.enabled);
}

juce::ColourGradient metalGradient (juce::Rectangle<float> r)
{
    // Light at the top, a sharp dark band just below the middle, a lighter band towards the bottom.
    juce::ColourGradient metal (juce::Colour (0xfff6f7f9), r.getX(), r.getY(),
                                juce::Colour (0xffc3c8ce), r.getX(), r.getBottom(), false);
    // Two stops only 4 % apart make the edge of the band: on a shape 100 pixels tall the change
    // happens within 4. The gradient is fixed to the coordinates of `r`, so it suits only shapes
    // drawn there.
    metal.addColour (0.48, juce::Colour (0xffd9dde1));
    metal.addColour (0.52, juce::Colour (0xffa9afb6));
    metal.addColour (0.85, juce::Colour (0xffb4b9bf));
    return metal;
}

juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

juce::Colour slotColour (int slotIndex)
{
    // Masking keeps negative indices inside the table too, where a remainder would not: 5 gives
    // slot 1 and -1 gives slot 3.
    return juce::Colour (slotColours[(size_t) (slotIndex & 3)]);
}

} // namespace ui
