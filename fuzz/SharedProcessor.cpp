#include "SharedProcessor.h"

namespace prismfuzz
{
PrismKilnAudioProcessor& sharedProcessor()
{
    // Never deleted: libFuzzer ends the process from inside its own loop.
    static auto* processor = new PrismKilnAudioProcessor();
    return *processor;
}
} // namespace prismfuzz
