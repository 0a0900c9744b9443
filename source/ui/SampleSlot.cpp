/*
 * Turns clicks and file drops on one slot into load and clear calls on the processor, and paints
 * whatever the processor holds in that slot. Drops and the file chooser both end in loadFile,
 * which changes the processor under its message-side lock and then reports the status text. paint
 * takes one shared pointer to the sample and passes that sample down to the drawing helpers, so a
 * single paint cannot mix two samples. The hover and drag flags decide colours and outline, so
 * each change to them is followed by a repaint.
 */
#include "ui/SampleSlot.h"

#include "core/processor/PrismKilnAudioProcessor.h"
#include "core/samples/SampleFiles.h"
#include "ui/DesktopServices.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"
#include "ui/PlainClick.h"

namespace ui
{
namespace
{
// Slot indices run from 0 to 3; filesDropped stops loading when its index reaches this count.
constexpr int numSlots = 4;
constexpr float cornerRadius = 12.0f;

const juce::Colour emptyBackground { 0xfff9fafb };
const juce::Colour darkText { palette::darkText };
const juce::Colour secondaryText { palette::secondaryText };

// Alpha bytes of the outline: 1, 0.6, 0.5 and 0.22 of full, strongest state first.
constexpr juce::uint8 outlineWhileDragOver = 255, outlineLoaded = 153, outlineHovering = 128, outlineIdle = 56;

// Sizes here come from subtracting margins, which goes below zero in a very small slot. Clamping
// turns such a size into an empty rectangle instead of an inverted one.
float nonNegative (float x) { return juce::jmax (0.0f, x); }

/** Seconds of audio, or nothing for a sample whose rate makes no length (a damaged state). */
juce::String lengthText (const pk::AnalyzedSample& sample)
{
    // The negated test also catches a NaN rate, which a plain "rate <= 0" would let through to the
    // division.
    if (! (sample.sampleRate > 0.0))
        return {};
    // The leading spaces set the length apart from the pitch text before it. 66150 entries at a
    // rate of 44100 read "1.50 s".
    return "   " + juce::String ((double) sample.audio.size() / sample.sampleRate, 2) + " s";
}
} // namespace

// The index counts from 0 and goes unchecked into the processor's slot array, so it must be 0 to
// 3; texts show it plus one. The processor is held by reference and must outlive the slot.
SampleSlot::SampleSlot (PrismKilnAudioProcessor& p, int index, Status statusFunction)
    : processor (p), slotIndex (index), onStatus (std::move (statusFunction))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Drag an audio file here (or click to browse). Drop several files at once to fill the next slots too.");
}

SampleSlot::~SampleSlot() = default;

//==============================================================================
void SampleSlot::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void SampleSlot::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void SampleSlot::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void SampleSlot::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

bool SampleSlot::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One supported file is enough to accept the whole drag; filesDropped passes over the others
    // one by one.
    for (const auto& path : files)
        if (pk::isSupportedAudioFile (juce::File (path)))
            return true;
    return false;
}

void SampleSlot::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop is not necessarily followed by fileDragExit, so the highlight has to be switched off
    // here as well.
    dragOver = false;

    // Unsupported files do not use up a slot; a supported one that fails to read does.
    int index = slotIndex;
    for (const auto& path : files)
    {
        const juce::File file (path);
        // Dropping a.wav, notes.txt and b.wav on the third slot loads index 2 and then index 3. A
        // further audio file would find index 4 and be ignored.
        if (index < numSlots && pk::isSupportedAudioFile (file))
            loadFile (index++, file);
    }

    // loadFile repaints through the parent, but a drop that loads nothing still has to lose its
    // drag highlight.
    repaint();
}

void SampleSlot::loadFile (int index, const juce::File& file)
{
    juce::String status;
    {
        // The inner scope releases the lock before the status callback and the repaint request
        // below.
        const auto lock = processor.lockMessageSide();
        processor.loadSampleIntoSlot (index, file, status);
    }
    onStatus (status);

    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
void SampleSlot::mouseUp (const juce::MouseEvent& e)
{
    if (! isPlainClick (e))
        return;

    {
        // The check and the clear share one lock, so the slot cannot change between them. The
        // scope ends before the chooser opens.
        const auto lock = processor.lockMessageSide();
        // An empty slot has no clear box: a click in that corner falls through to the chooser like
        // any other.
        if (processor.slots[(size_t) slotIndex] != nullptr && isInClearBox (e.position))
        {
            processor.clearSampleSlot (slotIndex);
            onStatus ("Slot " + juce::String (slotIndex + 1) + " cleared");
            repaint();
            return;
        }
    }

    openChooser();
}

// The hit area is a 32 pixel square in the top right corner, reaching 4 pixels beyond the 24 pixel
// box of the drawn "x" on every side. In a slot 200 wide it covers x from 166 up to, but not
// including, 198. It must move together with the "x" in drawLoaded.
bool SampleSlot::isInClearBox (juce::Point<float> position) const
{
    const auto w = (float) getWidth();
    return position.x >= w - 34.0f && position.x < w - 2.0f && position.y >= 2.0f && position.y < 34.0f;
}

void SampleSlot::openChooser()
{
    const DesktopServices::OpenFileRequest request {
        "Choose sample " + juce::String (slotIndex + 1),
        juce::File::getSpecialLocation (juce::File::userMusicDirectory),
        "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf"
    };

    // The answer may come after the editor has closed: it holds only a safe pointer to the slot.
    DesktopServices::get().openFileChooser (chooser, request,
                                            [safeThis = SafePointer<SampleSlot> (this)] (const juce::File& chosen)
                                            {
                                                // An empty path or a file that no longer exists
                                                // leaves the slot as it was and reports no status.
                                                if (safeThis != nullptr && chosen.getFullPathName().isNotEmpty()
                                                    && chosen.existsAsFile())
                                                    safeThis->loadFile (safeThis->slotIndex, chosen);
                                            });
}

//==============================================================================
SampleSlot::SamplePtr SampleSlot::currentSample() const
{
    // The lock covers only the copying of the pointer, so the drawing that follows does not hold
    // it.
    const auto lock = processor.lockMessageSide();
    return processor.slots[(size_t) slotIndex];
}

void SampleSlot::paint (juce::Graphics& g)
{
    // A copy of the pointer keeps the sample alive for this paint, whatever replaces it meanwhile.
    const auto sample = currentSample();
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The margin of 2 leaves room for the outline: the widest, 2.5 pixels, reaches 1.25 beyond the
    // area's edge.
    const juce::Rectangle<float> area (2.0f, 2.0f, nonNegative (w - 4.0f), nonNegative (h - 4.0f));

    // The frame fills the whole area, so it has to come before the badge and the contents.
    drawFrame (g, area, sample != nullptr);
    drawBadge (g);

    if (sample != nullptr)
        drawLoaded (g, *sample, area);
    else
        drawEmpty (g, area);
}

void SampleSlot::drawFrame (juce::Graphics& g, juce::Rectangle<float> area, bool loaded) const
{
    const auto colour = slotColour (slotIndex);

    g.setColour (dragOver ? colour.withAlpha ((juce::uint8) 31) : emptyBackground);
    g.fillRoundedRectangle (area, cornerRadius);

    // The first state that applies wins, so hovering does not change the outline of a loaded slot;
    // there it only darkens the "x".
    const auto alpha = dragOver ? outlineWhileDragOver : loaded ? outlineLoaded : hovering ? outlineHovering : outlineIdle;
    g.setColour (colour.withAlpha (alpha));

    if (loaded || dragOver)
    {
        g.drawRoundedRectangle (area, cornerRadius, dragOver ? 2.5f : 1.5f);
        return;
    }

    // An empty slot at rest gets dashes of 6 pixels with gaps of 5. The dashed stroke comes back
    // as a closed shape, which is why it is filled rather than stroked.
    juce::Path outline, dashed;
    outline.addRoundedRectangle (area, cornerRadius);
    const float dashes[] = { 6.0f, 5.0f };
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}

void SampleSlot::drawBadge (juce::Graphics& g) const
{
    const juce::Rectangle<float> badge (12.0f, 11.0f, 22.0f, 22.0f);
    g.setColour (slotColour (slotIndex));
    g.fillEllipse (badge);

    g.setColour (juce::Colour (0xff000000));
    g.setFont (makeFont (13.0f, juce::Font::bold));
    g.drawText (juce::String (slotIndex + 1), badge, juce::Justification::centred, false);
}

void SampleSlot::drawLoaded (juce::Graphics& g, const pk::AnalyzedSample& sample, juce::Rectangle<float> area) const
{
    const auto w = (float) getWidth();
    const auto innerWidth = area.getWidth(), innerHeight = area.getHeight();

    g.setColour (darkText);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    // The name starts 8 pixels after the badge. In a slot 200 wide the area is 196, so the name
    // runs from 42 to 158 and ends before the clear box at 166.
    g.drawText (sample.name, juce::Rectangle<float> (42.0f, 11.0f, nonNegative (innerWidth - 80.0f), 22.0f),
                juce::Justification::centredLeft, true);

    g.setColour (hovering ? darkText : secondaryText);
    g.setFont (makeFont (16.0f, juce::Font::bold));
    g.drawText ("x", juce::Rectangle<float> (w - 30.0f, 6.0f, 24.0f, 24.0f), juce::Justification::centred, false);

    const auto waveWidth = nonNegative (innerWidth - 24.0f);
    // Takes the margins, the header row and the info line off the height and halves the rest. An
    // inner height of 120 leaves 48, so the wave spans 24 either side of its centre, from y 44 to
    // 92, and the info line starts at 100. At 72 or less the wave collapses to a flat line.
    const auto halfHeight = 0.5f * nonNegative (nonNegative (nonNegative (innerHeight - 24.0f) - 30.0f) - 18.0f);
    drawWaveform (g, sample.overview, waveWidth, halfHeight);

    drawInfoLine (g, sample, waveWidth, innerHeight);
}

void SampleSlot::drawInfoLine (juce::Graphics& g, const pk::AnalyzedSample& sample, float width, float innerHeight) const
{
    // The bottom 16 pixels above a margin of 6, or what there is of them in a low slot.
    const auto P = nonNegative (innerHeight - 12.0f);
    // The line's bottom stays at P + 8 and its top moves with the height. With an inner height of
    // 22, P is 10 and the text gets 10 pixels, from y 8 to 18.
    const auto lineHeight = juce::jmin (P, 16.0f);

    g.setColour (secondaryText);
    g.setFont (makeFont (12.0f, juce::Font::plain));
    g.drawText (sample.getPitchText() + lengthText (sample), juce::Rectangle<float> (14.0f, P + 8.0f - lineHeight, width, lineHeight),
                juce::Justification::centredLeft, true);
}

void SampleSlot::drawWaveform (juce::Graphics& g, const std::vector<float>& overview, float width, float halfHeight) const
{
    // Drawn from the overview's own size, so an outline of any length stays inside its data.
    const auto n = overview.size();
    // Leaving here also keeps the unsigned n - 1 below from wrapping round to a huge number.
    if (n == 0)
        return;

    const auto left = 14.0f, centreY = 44.0f + halfHeight;
    const auto lastIndex = (float) juce::jmax (n - 1, (size_t) 1); // a single point stands at the left
    // Five points over a width of 176 stand 44 apart, at x 14, 58, 102, 146 and 190.
    const auto xAt = [&] (size_t j) { return left + (float) j * width / lastIndex; };

    juce::Path shape;
    shape.startNewSubPath (left, centreY);
    for (size_t j = 0; j < n; ++j)
        shape.lineTo (xAt (j), centreY - halfHeight * overview[j]);
    // The lower edge mirrors the upper one and runs back from right to left, so that both form one
    // closed outline. Testing before decrementing lets the unsigned index reach 0 and stop there.
    for (size_t j = n; j-- > 0;)
        shape.lineTo (xAt (j), centreY + halfHeight * overview[j]);
    shape.closeSubPath();

    const auto colour = slotColour (slotIndex);
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 230), left, centreY,
                                             colour.withAlpha ((juce::uint8) 89), left + width, centreY, false));
    g.fillPath (shape);
}

void SampleSlot::drawEmpty (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // Taking 20 off the area leaves 12 pixels on both sides: in a slot 200 wide the prompt runs
    // from 12 to 188.
    const juce::Rectangle<int> prompt (12, 12, juce::roundToInt (nonNegative (area.getWidth() - 20.0f)),
                                       juce::roundToInt (nonNegative (area.getHeight() - 20.0f)));

    g.setColour (hovering ? darkText : secondaryText);
    g.setFont (makeFont (14.0f, juce::Font::bold));
    g.drawFittedText ("Drop sample " + juce::String (slotIndex + 1) + " here\nor click to browse", prompt,
                      juce::Justification::centred, 2, 0.0f);
}
} // namespace ui
