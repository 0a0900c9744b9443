#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
/** A render tile of the bottom row ("Drag Loop", "Drag One-Shot"): it turns the current sound
    into a WAV file. Dragging it more than 5 pixels renders the file once and starts a system
    file drag, so the user drops it onto a host's audio track; a plain click renders the file,
    says where it was saved and shows it in the file browser.

    The view supplies the render function (one of the processor's exports, which returns an
    empty file on failure) and the status function (its status line). Message thread only;
    the render runs synchronously inside the mouse callback. */
class DragTile : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    using Render = std::function<juce::File()>;
    using Status = std::function<void (const juce::String&)>;

    DragTile (juce::String title, juce::String subtitle, juce::Colour accent, Render render, Status onStatus);
    ~DragTile() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    /** Renders the file; empty unless the render produced an existing file (not a folder). */
    juce::File renderFile() const;
    void drawGrip (juce::Graphics&, float height) const;
    void drawTexts (juce::Graphics&, float width, float height) const;

    juce::String title;
    juce::String subtitle;
    juce::Colour accent;
    Render render;
    Status onStatus;
    bool dragStarted = false; // a drag has started since the last press
    bool hovering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragTile)
};
} // namespace ui
