/*
 * Hands the slots to playback under the message-side lock, which slot edits already hold when they
 * get here.
 */
#include "core/processor/PrismKilnAudioProcessor.h"

void PrismKilnAudioProcessor::publishSlots()
{
    const auto lock = lockMessageSide();
    handoff.publishSlots (slots);
}
