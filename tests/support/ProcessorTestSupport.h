#pragma once

#include "core/processor/PrismKilnAudioProcessor.h"

#include <memory>

/** A processor made the way every wrapper makes one: through the factory function. */
inline std::unique_ptr<PrismKilnAudioProcessor> makeProcessor()
{
    return std::unique_ptr<PrismKilnAudioProcessor> (dynamic_cast<PrismKilnAudioProcessor*> (createPluginFilter()));
}
