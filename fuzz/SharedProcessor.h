#pragma once

#include "core/processor/PrismKilnAudioProcessor.h"

namespace prismfuzz
{
/** The one instrument every input of a run is fed to, as a host keeps one loaded; made on the
    first call (after startEnvironment) and kept to the end of the run. */
PrismKilnAudioProcessor& sharedProcessor();
} // namespace prismfuzz
