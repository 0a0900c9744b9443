// Renders the reference sounds with the engine as it is now and writes them over the kept data.
// Run only after a deliberate change of sound: `renew_reference_sounds` (no arguments).

#include "ReferenceSounds.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce; // the parameter tree behind each design needs it

    std::vector<std::vector<float>> renders;
    for (int r = 0; r < referencesounds::numRenders; ++r)
        renders.push_back (referencesounds::render (r));

    const auto packed = referencesounds::pack (renders);
    const juce::File file (PRISM_REFERENCE_SOUNDS_FILE);

    if (! file.replaceWithData (packed.getData(), packed.getSize()))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << packed.getSize() << " bytes to " << file.getFullPathName() << "\n";
    return 0;
}
