#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
/** True when the press behind `e` has not moved the mouse far enough (4 pixels) for the
    framework to call it a drag: what the sample slots and the render tiles take for a click.

    Only movement counts. The framework's mouseWasDraggedSinceMouseDown also says "dragged"
    of a press held still for 300 ms, and a slow click must act like any other. */
inline bool isPlainClick (const juce::MouseEvent& e)
{
    return ! e.source.hasMovedSignificantlySincePressed();
}
} // namespace ui
