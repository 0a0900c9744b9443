/*
 * Turns the plugin's parameters from stored floats into text for display, into a host-facing
 * layout, and into a plain ParameterSnapshot. createParameterLayout() builds the list from small
 * factory helpers, the choice names and the text functions. A value tree made from that layout is
 * then handed to ParameterSnapshotReader, which looks up the value pointers once in its
 * constructor and loads them on each read(). The reader keeps pointers into the tree, so the tree
 * must outlive it. Reading is positional: snapshotIds() and the assignments in read() have to stay
 * in the same order.
 */
#include "core/processor/Parameters.h"

#include "core/generator/StyleTable.h"

#include <cmath>

namespace ParameterIDs
{
const std::array<const char*, count>& all()
{
    // The 38 IDs stand in the order in which createParameterLayout() adds them. An initialiser
    // shorter than `count` still compiles and leaves null pointers at the end, so a new ID has to
    // change the count and this list together.
    static const std::array<const char*, count> ids { bpm, sync, key, scale, keyLock, link, style, type, energy,
                                                      character, morphX, morphY, position, movement, rate, texture,
                                                      grainSize, spray, tone, resonance, envAmount, drive, attack,
                                                      decay, sustain, release, unison, detune, width, gate, octave,
                                                      space, echo, crush, fusion, tilt, sub, volume };
    return ids;
}
} // namespace ParameterIDs

//==============================================================================
juce::String percentToText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

juce::String timeToText (float value, int)
{
    // Below one second the text is in whole milliseconds, from there on in seconds with two
    // decimals: 0.25 gives "250 ms", 1.5 gives "1.50 s".
    if (value < 1.0f)
        return juce::String (juce::roundToInt (value * 1000.0f)) + " ms";

    return juce::String (value, 2) + " s";
}

juce::String bpmToText (float value, int)
{
    return juce::String (value, 1);
}

juce::String tiltToText (float value, int)
{
    // The minus sign comes from the number itself, so just the plus is added here: 0.25 gives
    // "+25", -0.25 gives "-25", and the centre shows "+0".
    return (value >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (value * 100.0f));
}

juce::String volumeToText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

//==============================================================================
const juce::StringArray& getKeyNames()
{
    // The position in the list is the parameter's value, here and in the other choice lists.
    // Reordering or inserting names therefore changes what saved states and defaults select; the
    // layout's default key 9 is "A".
    static const juce::StringArray names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names;
}

const juce::StringArray& getScaleNames()
{
    static const juce::StringArray names { "Minor", "Major", "Minor Pent", "Major Pent", "Chromatic" };
    return names;
}

const juce::StringArray& getSoundTypeNames()
{
    // oneShotSeconds() relies on this order: indices 0 to 7 (Bass to Synth) have their own hold
    // times, and from Kick at index 8 on the short percussive time applies.
    static const juce::StringArray names { "Bass", "Lead", "Pad", "Bell", "Bleep", "Keys", "Texture",
                                           "Synth", "Kick", "Perc", "Hi-Hat", "Closed Hat", "Tops" };
    return names;
}

const juce::StringArray& getMotionRateNames()
{
    static const juce::StringArray names { "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T" };
    return names;
}

const juce::StringArray& getFusionModeNames()
{
    static const juce::StringArray names { "Blend", "Multiply", "Max" };
    return names;
}

double motionRateToBeats (int index)
{
    // Lengths in quarter notes, with a bar counted as four, entry for entry in the order of
    // getMotionRateNames(). A triplet takes two thirds of its plain value: "1/8T" is 0.5 × 2/3 =
    // 1/3 of a beat. An index outside the table is clamped, so 12 gives the last entry and -1 the
    // first.
    static constexpr double beats[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0 };
    return beats[juce::jlimit (0, 8, index)];
}

//==============================================================================
namespace
{
using FloatParameter = std::unique_ptr<juce::AudioParameterFloat>;

// `toText` is a plain function pointer, so a lambda passed here must not capture anything. The 1
// in the ParameterID is JUCE's version hint, the same for all the factories below.
FloatParameter makeFloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                   float defaultValue, juce::String (*toText) (float, int))
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeSwitchParameter (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterInt> makeWholeParameter (const juce::String& id, const juce::String& name,
                                                             int minValue, int maxValue, int defaultValue)
{
    return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, minValue, maxValue, defaultValue);
}
} // namespace

FloatParameter makePercentParameter (const juce::String& id, const juce::String& name, float defaultValue)
{
    // The value stays within 0 to 1 and is multiplied by 100 for the text alone. The zero interval
    // makes it continuous and the skew of 1 linear.
    return makeFloatParameter (id, name, { 0.0f, 1.0f, 0.0f, 1.0f }, defaultValue, percentToText);
}

// JUCE maps a value to the control by raising its proportion of the range to the skew, so the skew
// solves p^skew = 0.5 for the centre's proportion p. For Attack, p = 0.199 / 4.999 = 0.0398, which
// gives a skew of about 0.215. The centre must lie strictly between the bounds: at the minimum the
// skew becomes 0, at the maximum the division is by log(1) = 0.
FloatParameter makeTimeParameter (const juce::String& id, const juce::String& name,
                                  float minValue, float maxValue, float centre, float defaultValue)
{
    // The skew that puts the centre value at the middle of the control's travel, in single precision.
    const float skew = std::log (0.5f) / std::log ((centre - minValue) / (maxValue - minValue));
    return makeFloatParameter (id, name, { minValue, maxValue, 0.0f, skew }, defaultValue, timeToText);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIDs;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Saved states find their values by ID, so the display names may change but the IDs may not.
    // Defaults of the choices are indices into their name lists: Sound Type 1 is "Lead", Motion
    // Rate 4 is "1/4".
    layout.add (makeFloatParameter (id::bpm, "BPM", { 40.0f, 220.0f, 0.1f, 1.0f }, 120.0f, bpmToText),
                makeSwitchParameter (id::sync, "Sync To Host Tempo", true),
                makeChoiceParameter (id::key, "Key", getKeyNames(), 9),
                makeChoiceParameter (id::scale, "Scale", getScaleNames(), 0),
                makeSwitchParameter (id::keyLock, "Snap To Key", true),
                makeSwitchParameter (id::link, "Ostrel Link", true),
                makeChoiceParameter (id::style, "Style", getStyleNames(), 0),
                makeChoiceParameter (id::type, "Sound Type", getSoundTypeNames(), 1),
                makePercentParameter (id::energy, "Energy", 0.5f),
                makePercentParameter (id::character, "Dark-Bright", 0.5f),
                makePercentParameter (id::morphX, "Blend X", 0.5f),
                makePercentParameter (id::morphY, "Blend Y", 0.5f),
                makePercentParameter (id::position, "Scan", 0.0f),
                makePercentParameter (id::movement, "Motion", 0.3f),
                makeChoiceParameter (id::rate, "Motion Rate", getMotionRateNames(), 4),
                makePercentParameter (id::texture, "Texture", 0.4f),
                makePercentParameter (id::grainSize, "Grain Size", 0.4f),
                makePercentParameter (id::spray, "Spray", 0.3f),
                makePercentParameter (id::tone, "Tone", 0.75f));

    // The time parameters take minimum, maximum, centre and default, in that order. Attack has 0.2
    // s at half travel, and its default of 0.005 s sits at about 22 % of the travel.
    layout.add (makePercentParameter (id::resonance, "Resonance", 0.2f),
                makePercentParameter (id::envAmount, "Filter Env", 0.3f),
                makePercentParameter (id::drive, "Drive", 0.15f),
                makeTimeParameter (id::attack, "Attack", 0.001f, 5.0f, 0.2f, 0.005f),
                makeTimeParameter (id::decay, "Decay", 0.01f, 5.0f, 0.5f, 0.5f),
                makePercentParameter (id::sustain, "Sustain", 0.8f),
                makeTimeParameter (id::release, "Release", 0.01f, 8.0f, 0.6f, 0.3f),
                makeWholeParameter (id::unison, "Unison", 1, 7, 3),
                makePercentParameter (id::detune, "Detune", 0.25f),
                makePercentParameter (id::width, "Width", 0.6f),
                makePercentParameter (id::gate, "Gate", 0.0f),
                makeWholeParameter (id::octave, "Octave", -3, 2, 0),
                makePercentParameter (id::space, "Space", 0.25f),
                makePercentParameter (id::echo, "Echo", 0.0f),
                makePercentParameter (id::crush, "Crush", 0.0f),
                makeChoiceParameter (id::fusion, "Fusion Mode", getFusionModeNames(), 0),
                makeFloatParameter (id::tilt, "Tilt", { -1.0f, 1.0f, 0.0f, 1.0f }, 0.0f, tiltToText),
                makePercentParameter (id::sub, "Sub", 0.0f),
                makeFloatParameter (id::volume, "Volume", { -30.0f, 6.0f, 0.0f, 1.0f }, -6.0f, volumeToText));

    return layout;
}

//==============================================================================
ParameterSnapshot withFiniteValues (const ParameterSnapshot& snapshot, const ParameterSnapshot& fallback) noexcept
{
    using S = ParameterSnapshot;
    // Pointers to the float members, so that one loop can check them all. A float member added to
    // the snapshot has to be listed here too, or its NaN or infinity passes through unchanged; the
    // integer and switch members cannot hold such values.
    static constexpr float S::* floatMembers[] = { &S::bpm, &S::energy, &S::character, &S::morphX, &S::morphY,
                                                   &S::position, &S::movement, &S::texture, &S::grainSize, &S::spray,
                                                   &S::tone, &S::resonance, &S::envAmount, &S::drive, &S::attack,
                                                   &S::decay, &S::sustain, &S::release, &S::detune, &S::width,
                                                   &S::gate, &S::space, &S::tilt, &S::sub, &S::volume, &S::echo,
                                                   &S::crush };
    auto result = snapshot;
    // Members are replaced one at a time, so one bad value does not discard the good ones. The
    // fallback is copied unchecked and must be finite itself.
    for (const auto member : floatMembers)
        if (! std::isfinite (result.*member))
            result.*member = fallback.*member;
    return result;
}

//==============================================================================
ParameterSnapshotReader::ParameterSnapshotReader (const juce::AudioProcessorValueTreeState& parameters)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The search by ID happens here so that read() just follows a pointer. An ID the tree does
        // not know gives a null pointer, which read() tolerates.
        values[i] = parameters.getRawParameterValue (snapshotIds()[i]);
        const auto* parameter = parameters.getParameter (snapshotIds()[i]);
        // getDefaultValue() is normalised while the raw values are in real units, hence the
        // conversion: Volume's default arrives as 24/36 = 0.667 and must be kept as -6 dB. An
        // unknown ID starts, and stays, at 0.
        lastFinite[i] = parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
    }
}

const std::array<const char*, ParameterSnapshotReader::numValues>& ParameterSnapshotReader::snapshotIds()
{
    namespace id = ParameterIDs;
    // Holds 37 of the 38 IDs, as `link` is not part of the snapshot. The order differs from
    // ParameterIDs::all(): style, echo and crush come last. Swapping two entries without swapping
    // their reads compiles but puts values into the wrong members.
    static const std::array<const char*, numValues> ids { id::bpm, id::sync, id::key, id::scale, id::keyLock, id::type,
                                                          id::energy, id::character, id::morphX, id::morphY, id::position,
                                                          id::movement, id::rate, id::texture, id::grainSize, id::spray,
                                                          id::tone, id::resonance, id::envAmount, id::drive, id::attack,
                                                          id::decay, id::sustain, id::release, id::unison, id::detune,
                                                          id::width, id::gate, id::octave, id::space, id::fusion, id::tilt,
                                                          id::sub, id::volume, id::style, id::echo, id::crush };
    return ids;
}

// Each value is loaded atomically but the set is not, so a snapshot taken while parameters change
// can mix old and new values. Although const, the method updates `lastFinite`, which carries the
// last good values from one call to the next.
ParameterSnapshot ParameterSnapshotReader::read() const noexcept
{
    size_t next = 0;
    const auto real = [this, &next]
    {
        // Each call uses up one slot, also when made through `whole` or `on`, so a read added,
        // skipped or repeated shifts all those after it.
        const auto i = next++;
        auto& last = lastFinite[i];
        const float value = values[i] != nullptr ? values[i]->load() : last.load (std::memory_order_relaxed);

        // Tested before the store so that `lastFinite` stays finite, and before `whole` converts
        // the value, since casting NaN or infinity to int is undefined. Relaxed order is enough
        // because no other data depends on these values.
        if (! std::isfinite (value))
            return last.load (std::memory_order_relaxed);

        last.store (value, std::memory_order_relaxed);
        return value;
    };
    const auto whole = [&real] { return static_cast<int> (real()); }; // truncation toward zero: -3.0 stays -3
    // Switches are stored as 0 or 1, so the halfway point separates them.
    const auto on = [&real] { return real() > 0.5f; };

    // The order of the reads follows the member order, which is also the order of snapshotIds().
    ParameterSnapshot s;
    s.bpm = real();
    s.sync = on();
    s.key = whole();
    s.scale = whole();
    s.keyLock = on();
    s.type = whole();
    s.energy = real();
    s.character = real();
    s.morphX = real();
    s.morphY = real();
    s.position = real();
    s.movement = real();
    s.rate = whole();
    s.texture = real();
    s.grainSize = real();
    s.spray = real();
    s.tone = real();
    s.resonance = real();
    s.envAmount = real();
    s.drive = real();
    s.attack = real();
    s.decay = real();
    s.sustain = real();
    s.release = real();
    s.unison = whole();
    s.detune = real();
    s.width = real();
    s.gate = real();
    s.octave = whole();
    s.space = real();
    s.fusion = whole();
    s.tilt = real();
    s.sub = real();
    s.volume = real();
    s.style = whole();
    s.echo = real();
    s.crush = real();
    // No parameter stands behind this member, so it is set directly and uses no slot.
    s.gatePattern = -1;
    return s;
}

ParameterSnapshot readParameterSnapshot (const juce::AudioProcessorValueTreeState& parameters)
{
    // The temporary reader repeats all the ID lookups and starts from the defaults, so a value
    // that is not finite becomes the parameter's default here rather than its last good value.
    // Repeated reads are better served by a reader that is kept.
    return ParameterSnapshotReader (parameters).read();
}
