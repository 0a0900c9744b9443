#pragma once

#include "core/generator/PatternEvent.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The text forms of the saved state: how numbers, the seed list, pattern events and sample
    bytes are written into attributes and read back. Reading never trusts the text: integers
    saturate instead of wrapping, and byte counts are checked against the text that carries them.
    Free functions without state; any thread. */
namespace statetext
{
/** Leading white space, one optional sign, then digits up to the first non-digit; no digits
    give 0, values beyond the type's range saturate at its end (the run-time's atoi would wrap). */
int64_t readInt64 (const juce::String& text) noexcept;
int readInt32 (const juce::String& text) noexcept;

/** `getDoubleValue` narrowed to float; false when the result is not finite ("nan", "inf",
    or a double beyond float's range). */
bool readFiniteFloat (const juce::String& text, float& value) noexcept;

/** Splits at every separator, keeping empty pieces ("a,,b" gives three, "" gives one), in one
    pass over the text. */
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator);

/** Seeds in decimal joined by "," ("12,0,-5"). Reading skips empty tokens, may give none, and
    keeps only the newest `maxSeeds` (the last in the text, as the history drops its oldest);
    `dropped` counts the older ones it left out. */
struct SeedList
{
    std::vector<int64_t> seeds;
    size_t dropped = 0;
};

juce::String writeSeedList (const std::vector<int64_t>& seeds);
SeedList readSeedList (const juce::String& text, size_t maxSeeds);

/** Events joined by ";", each "start length note velocity" with 4, 4, 0 and 3 decimals
    ("0.0000 0.5000 45 0.800"). Reading appends every token of exactly four space-separated
    parts and skips the others, until `events` holds `maxEvents`: the rest of the text is not
    read. The values are taken as they stand. */
juce::String writeEvents (const std::vector<PatternEvent>& events);
void appendEvents (const juce::String& text, std::vector<PatternEvent>& events, size_t maxEvents);

/** The framework's own base-64 form ("abc" is "3.gI1X"). False, with the block untouched, when
    the text has no ".", or its byte count is negative or more than the characters after the
    point can hold: such a count is damage, and trusting it could demand gigabytes. */
bool readBase64Block (const juce::String& text, juce::MemoryBlock& block);
} // namespace statetext
