/*
 * Loads, clears and slices samples into the four slots, holding the message-side lock for the
 * whole edit. Each edit changes the slot array first and announces once at the end, which raises
 * the version, publishes the slots and reports a non-parameter change. A bad index or a failed
 * read returns before any slot is touched.
 */
#include "core/processor/PrismKilnAudioProcessor.h"

#include "core/samples/LoopSlicing.h"
#include "core/samples/SampleFiles.h"

namespace
{
bool isSlotIndex (int index) noexcept
{
    return index >= 0 && index < 4;
}
} // namespace

bool PrismKilnAudioProcessor::loadSampleIntoSlot (int index, const juce::File& file, juce::String& status)
{
    const auto lock = lockMessageSide();
    if (! isSlotIndex (index))
        return false;

    juce::String error;
    auto sample = pk::loadSampleFile (file, error);
    if (sample == nullptr)
    {
        status = error;
        return false;
    }

    putSampleInSlot (index, sample);
    announceSlotChange();

    status = "Slot " + juce::String (index + 1) + ": " + sample->name + "  (" + sample->getPitchText() + ")";
    return true;
}

void PrismKilnAudioProcessor::clearSampleSlot (int index)
{
    const auto lock = lockMessageSide();
    if (! isSlotIndex (index))
        return;

    // The sample itself lives on in the pool until the sweep finds nothing else holds it.
    slots[(size_t) index] = nullptr;
    announceSlotChange();
}

bool PrismKilnAudioProcessor::sliceLoopIntoSlots (const juce::File& file, juce::String& status)
{
    const auto lock = lockMessageSide();
    juce::String error;
    const auto parts = pk::sliceLoop (file, error);
    // The error text alone decides failure, since a successful slice may still hold null parts.
    if (error.isNotEmpty())
    {
        status = error;
        return false;
    }

    for (int k = 0; k < 4; ++k)
        putSampleInSlot (k, parts[(size_t) k]); // a rejected part leaves its slot empty
    announceSlotChange();

    status = "Sliced " + file.getFileName() + " into the 4 slots - hit GENERATE to fuse its parts.";
    return true;
}

void PrismKilnAudioProcessor::putSampleInSlot (int index, std::shared_ptr<const pk::AnalyzedSample> sample)
{
    // The pool takes its share before the move below empties the pointer; a null sample only
    // clears the slot.
    if (sample != nullptr)
        samplePool.add (sample);
    slots[(size_t) index] = std::move (sample);
}

// Restoring a state calls this directly, so the slots reach playback without a change being
// announced.
void PrismKilnAudioProcessor::publishSlotChange()
{
    ++slotsVersion;
    publishSlots();
}

void PrismKilnAudioProcessor::announceSlotChange()
{
    publishSlotChange();
    announceNonParameterChange();
}
