#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

/** How `drawKnob` draws one knob: the colour of its value arc, its size within its rectangle,
    whether the arc grows from a centre mark instead of the start of the travel, and whether it
    is dimmed because its control is disabled. */
struct KnobStyle
{
    juce::Colour accent;
    float sizeFactor = 0.74f;
    bool bipolar = false;
    float centre = 0.5f;
    bool enabled = true;

    /** Equal styles draw the same knob. */
    bool operator== (const KnobStyle& other) const noexcept
    {
        return accent == other.accent && sizeFactor == other.sizeFactor && bipolar == other.bipolar
            && centre == other.centre && enabled == other.enabled;
    }
};

/* The shapes that give the window its look. They hold no state and draw through the graphics
   context they are given, in floating-point component coordinates; the look and feel, the view's
   section headers, the blend pad, the sample slots and the wave display all draw with them.
   Angles follow the rotary convention: 0 points straight up and angles grow clockwise. */

/** A button or box body: an orange pill when on, a dark raised pill when off. A pressed pill's
    body sinks by 0.8 while its shadow rises, and dark pills tall and wide enough get a grip line. */
void drawPill (juce::Graphics& g, juce::Rectangle<float> r, bool on, bool highlighted, bool down, float cornerRadius);

/** An orange pill that is never drawn pressed: drawPill with `on` set and `down` clear. (The look
    and feel draws the hero button with drawPill itself, so that it can be pressed like any other.) */
void drawAccentPill (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius, bool highlighted);

/** A dark inset panel, the ground of the blend pad and the wave display. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius);

/** A metal rotary knob with its track, value arc (from the start angle, or from the centre when
    bipolar), pointer and, when disabled, a veil over its face. Draws nothing when the knob would
    be smaller than 8 pixels across. */
void drawKnob (juce::Graphics& g, juce::Rectangle<float> r, float valueProportion,
               float startAngle, float endAngle, const KnobStyle& style);

/** The brushed-metal gradient of outlines, lamps and the pad's dot, running down `r`. */
juce::ColourGradient metalGradient (juce::Rectangle<float> r);

/** The default sans-serif typeface at a height, with style flags (plain 0, bold 1, italic 2). */
juce::Font makeFont (float height, int styleFlags = juce::Font::plain);

/** The colour of a sample slot; indices wrap every four slots. */
juce::Colour slotColour (int slotIndex);

} // namespace ui
