#include "core/samples/AnalyzedSample.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdlib>

namespace pk
{
juce::String AnalyzedSample::getPitchText() const
{
    if (! pitched)
        return "Unpitched";

    const double semitones = 12.0 * std::log2 (static_cast<double> (frequency) / 440.0) + 69.0;
    const auto note = static_cast<int> (std::lround (semitones));
    const auto cents = static_cast<int> (std::lround ((semitones - note) * 100.0));

    // Middle C (note 60) is C3 here, so 440 Hz reads A3.
    auto text = juce::MidiMessage::getMidiNoteName (note, true, true, 3);

    // Within 9 cents the note alone says enough.
    if (std::abs (cents) > 9)
        text << (cents > 0 ? " +" : " ") << cents << "c";

    return text;
}
} // namespace pk
