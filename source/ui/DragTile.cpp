#include "ui/DragTile.h"

#include "ui/DesktopServices.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"
#include "ui/PlainClick.h"

namespace ui
{
namespace
{
// A press becomes a drag only beyond this many pixels, so a slightly shaky click still saves.
constexpr int dragThreshold = 5;
constexpr float cornerRadius = 10.0f;

const char* const couldNotRender = "Couldn't render the file";
} // namespace

DragTile::DragTile (juce::String titleText, juce::String subtitleText, juce::Colour accentColour, Render renderFunction,
                    Status statusFunction)
    : title (std::move (titleText)),
      subtitle (std::move (subtitleText)),
      accent (accentColour),
      render (std::move (renderFunction)),
      onStatus (std::move (statusFunction))
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("Drag me onto an Ableton audio track. Click to save the WAV and show it in your file browser.");
}

DragTile::~DragTile() = default;

void DragTile::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void DragTile::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void DragTile::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void DragTile::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() <= dragThreshold)
        return;

    dragStarted = true; // one render per press, however long the drag goes on
    onStatus ("Rendering...");

    const auto file = renderFile();
    if (file == juce::File())
    {
        onStatus (couldNotRender);
        return;
    }

    // Said before the drag starts: where the system runs its drag loop inside the call, this
    // is what the status line shows meanwhile.
    onStatus ("Drop it on an Ableton track!   (" + file.getFileName() + ")");

    // The file is written either way; when no drag can start (no window, or a drag already
    // running) the user must still learn where it went.
    if (! DesktopServices::get().dragFilesOut (juce::StringArray (file.getFullPathName()), *this))
        onStatus ("Saved: " + file.getFullPathName());
}

void DragTile::mouseUp (const juce::MouseEvent& e)
{
    if (dragStarted || ! isPlainClick (e))
        return;

    const auto file = renderFile();
    if (file == juce::File())
    {
        onStatus (couldNotRender);
        return;
    }

    onStatus ("Saved: " + file.getFullPathName());
    DesktopServices::get().revealFile (file);
}

juce::File DragTile::renderFile() const
{
    auto file = render();
    return file.getFullPathName().isNotEmpty() && file.existsAsFile() ? file : juce::File();
}

void DragTile::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto W = juce::jmax (w - 2.0f, 0.0f), H = juce::jmax (h - 2.0f, 0.0f);
    const juce::Rectangle<float> body (1.0f, 1.0f, W, H);

    const juce::Colour grey (palette::controlGrey);
    g.setColour (hovering ? grey.brighter (0.08f) : grey);
    g.fillRoundedRectangle (body, cornerRadius);

    g.setColour (accent.withAlpha (hovering ? 0.9f : 0.5f));
    g.drawRoundedRectangle (body, cornerRadius, 1.5f);

    drawGrip (g, H);
    drawTexts (g, W, H);
}

void DragTile::drawTexts (juce::Graphics& g, float W, float H) const
{
    // The text column starts right of the grip; the title sits on the line that splits it.
    const auto gripWidth = juce::jmin (W, 30.0f);
    const auto x0 = gripWidth + 1.0f;
    const auto T = juce::jmax (W - gripWidth - 6.0f, 0.0f);
    const auto S = 0.55f * H;

    g.setColour (juce::Colour (palette::darkText));
    g.setFont (makeFont (15.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (x0, 1.0f, T, S), juce::Justification::bottomLeft, true);

    g.setColour (juce::Colour (palette::secondaryText));
    g.setFont (makeFont (12.0f, juce::Font::plain));
    g.drawText (subtitle, juce::Rectangle<float> (x0, 1.0f + S, T, H - S), juce::Justification::topLeft, true);
}

void DragTile::drawGrip (juce::Graphics& g, float H) const
{
    g.setColour (accent);
    for (const auto x : { 10.0f, 17.0f })
        for (int i = 0; i < 3; ++i)
            g.fillEllipse (x, 0.28f * H - 1.0f + (float) i * 0.22f * H, 4.0f, 4.0f);
}
} // namespace ui
