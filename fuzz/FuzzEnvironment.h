#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

namespace prismfuzz
{
/** Call first in LLVMFuzzerInitialize: points HOME at a fresh temporary folder (the link file
    and the settings never touch a real home) and starts JUCE's message manager on this thread
    for the rest of the run. */
void startEnvironment();

/** Every 64th call, delivers what the code under test posted to the message thread, so a long
    run does not pile up messages that a host would have dispatched. (Each delivery may wait a
    millisecond, too long to spend on every input.) */
void dispatchMessagesNowAndThen();

/** A file in the temporary HOME holding `data`, named `name`; rewritten on every call. */
juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size);
} // namespace prismfuzz
