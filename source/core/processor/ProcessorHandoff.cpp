#include "core/processor/PrismKilnAudioProcessor.h"

void PrismKilnAudioProcessor::publishSlots()
{
    handoff.publishSlots (slots);
}
