#include "core/generator/FixedTables.h"

#include "core/generator/PatternGenerator.h"
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
// Output trim per sound type in dB: the quieter-sounding types are lifted to a common level.
constexpr std::array<float, SoundType::count> loudnessTrims {
    4.0f, 0.0f, 0.0f, 0.0f, 6.0f, 0.0f, 0.0f, 0.0f, // Bass, Lead, Pad, Bell, Bleep, Keys, Texture, Synth
    9.0f, 7.0f, 4.0f, 7.0f, 3.0f,                   // Kick, Perc, Hi-Hat, Closed Hat, Tops
};

struct StyleBonus
{
    const char* styleName;
    float decibels;
};

// The loudest styles push their sound harder; the bonus follows the name so a reordered
// table keeps its levels.
constexpr std::array<StyleBonus, 5> styleBonuses { {
    { "Alien", 8.0f }, { "Industrial", 4.0f }, { "Raw", 3.0f }, { "Minimal", 2.0f }, { "Acid", 2.0f },
} };

float styleBonusDb (int style)
{
    const auto* name = getStyle (style).name;

    for (const auto& bonus : styleBonuses)
        if (std::strcmp (bonus.styleName, name) == 0)
            return bonus.decibels;

    return 0.0f;
}
} // namespace

const std::vector<int>& getScaleIntervals (int scale)
{
    static const std::array<std::vector<int>, 5> intervals { {
        { 0, 2, 3, 5, 7, 8, 10 },                     // Minor
        { 0, 2, 4, 5, 7, 9, 11 },                     // Major
        { 0, 3, 5, 7, 10 },                           // Minor Pent
        { 0, 2, 4, 7, 9 },                            // Major Pent
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },     // Chromatic
    } };

    return intervals[(scale >= Scale::major && scale <= Scale::chromatic) ? (size_t) scale : Scale::minor];
}

int snapNoteToScale (int note, int key, int scale)
{
    if (scale == Scale::chromatic)
        return note;

    const int pitchClass = ((note - key) % 12 + 12) % 12;
    int best = 0;
    int bestDistance = 99;

    // The octave above each tone is a candidate too, so a pitch class just below the key can
    // move up; only a strictly closer candidate wins, so halfway notes keep the earlier one.
    for (const int interval : getScaleIntervals (scale))
    {
        for (const int candidate : { interval, interval + 12 })
        {
            const int distance = std::abs (pitchClass - candidate);

            if (distance < bestDistance)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
    }

    return juce::jlimit (0, 127, note - pitchClass + best);
}

int rootNoteForType (int type, int key)
{
    // G# to B fold down an octave, which keeps each root near the middle of its range.
    const int k = patterns::keyOffset (key);

    switch (type)
    {
        case SoundType::bass: return 36 + k;
        case SoundType::kick: return (key + 10) % 12 + 26; // the key's pitch class between 26 and 37
        case SoundType::perc: return 48 + k;
        case SoundType::lead:
        case SoundType::bell:
        case SoundType::bleep:
        case SoundType::hiHat:
        case SoundType::closedHat:
        case SoundType::tops: return 60 + k;
        default: return 48 + k; // Pad, Keys, Texture, Synth and anything else
    }
}

float getLoudnessTrimDb (int type, int style)
{
    // Drums keep a fixed level whatever the style.
    if (isPercussiveType (type))
        return loudnessTrims[(size_t) type];

    const float trim = (type >= 0 && type < SoundType::count) ? loudnessTrims[(size_t) type] : 0.0f;
    return trim + styleBonusDb (style);
}
