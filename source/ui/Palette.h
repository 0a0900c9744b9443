#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui::palette
{

/* The window's colours, in one place. There are two oranges and they are kept apart on purpose:
   `accent` is for text, arcs, ticks, highlights, the bar fill and the combo arrow, `buttonOrange`
   only for pills that are on and the hero button. */
constexpr juce::uint32 pageGrey       = 0xffe8eaed;
constexpr juce::uint32 controlGrey    = 0xffe3e6ea;
constexpr juce::uint32 darkText       = 0xff1c1e22;
constexpr juce::uint32 darkestText    = 0xff141414;
constexpr juce::uint32 secondaryText  = 0xff5f656d;
constexpr juce::uint32 lightOutline   = 0xffc8cdd3;
constexpr juce::uint32 accent         = 0xffff7a1a;
constexpr juce::uint32 buttonOrange   = 0xffff6a13;
constexpr juce::uint32 buttonOrangeEdge = 0xffd5520a;
constexpr juce::uint32 white          = 0xffffffff;
constexpr juce::uint32 transparent    = 0x00000000;

} // namespace ui::palette
