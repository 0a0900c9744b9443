/*
 * Pins down the plugin's parameters from definition to use. One table is compared row by row with
 * the live layout, then single parameters are checked for skew, display text, snapping and motion
 * lengths, and the closing tests follow values into the snapshot. Values are set on a
 * ParameterHost in normalised 0 to 1 form and come back in real units through the raw value or a
 * snapshot. A ParameterSnapshotReader also remembers between reads, so the tests of that memory
 * must keep one reader through all their steps.
 */
#include "core/processor/Parameters.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
enum class Kind { floating, switching, choice, whole };

// Tells the kind by the concrete class, since the range alone cannot: a switch and a two-way
// choice would both run from 0 to 1 in steps of 1. Whatever matches none of the three casts counts
// as whole.
Kind kindOf (juce::RangedAudioParameter& p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr) return Kind::floating;
    if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr) return Kind::switching;
    if (dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr) return Kind::choice;
    return Kind::whole;
}

// The expected definition of one parameter. The numbers are in real units, not normalised, and an
// interval of 0 means a continuous range. For a choice they are indices, so the default 9 of "key"
// is the entry shown as "A".
struct ParameterCase
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, interval, defaultValue;
    const char* defaultText;
};

// The row order matters: row i is compared with the host's parameter i and with entry i of
// ParameterIDs::all(). A row inserted in the wrong place fails every row after it up to where the
// orders meet again.
const ParameterCase parameterCases[] = {
    { "bpm", "BPM", Kind::floating, 40, 220, 0.1f, 120, "120.0" },
    { "sync", "Sync To Host Tempo", Kind::switching, 0, 1, 1, 1, "On" },
    { "key", "Key", Kind::choice, 0, 11, 1, 9, "A" },
    { "scale", "Scale", Kind::choice, 0, 4, 1, 0, "Minor" },
    { "keyLock", "Snap To Key", Kind::switching, 0, 1, 1, 1, "On" },
    { "link", "Ostrel Link", Kind::switching, 0, 1, 1, 1, "On" },
    { "style", "Style", Kind::choice, 0, 18, 1, 0, "Free" },
    { "type", "Sound Type", Kind::choice, 0, 12, 1, 1, "Lead" },
    { "energy", "Energy", Kind::floating, 0, 1, 0, 0.5f, "50%" },
    { "character", "Dark-Bright", Kind::floating, 0, 1, 0, 0.5f, "50%" },
    { "morphX", "Blend X", Kind::floating, 0, 1, 0, 0.5f, "50%" },
    { "morphY", "Blend Y", Kind::floating, 0, 1, 0, 0.5f, "50%" },
    { "position", "Scan", Kind::floating, 0, 1, 0, 0, "0%" },
    { "movement", "Motion", Kind::floating, 0, 1, 0, 0.3f, "30%" },
    { "rate", "Motion Rate", Kind::choice, 0, 8, 1, 4, "1/4" },
    { "texture", "Texture", Kind::floating, 0, 1, 0, 0.4f, "40%" },
    { "grainSize", "Grain Size", Kind::floating, 0, 1, 0, 0.4f, "40%" },
    { "spray", "Spray", Kind::floating, 0, 1, 0, 0.3f, "30%" },
    { "tone", "Tone", Kind::floating, 0, 1, 0, 0.75f, "75%" },
    { "resonance", "Resonance", Kind::floating, 0, 1, 0, 0.2f, "20%" },
    { "envAmount", "Filter Env", Kind::floating, 0, 1, 0, 0.3f, "30%" },
    { "drive", "Drive", Kind::floating, 0, 1, 0, 0.15f, "15%" },
    { "attack", "Attack", Kind::floating, 0.001f, 5, 0, 0.005f, "5 ms" },
    { "decay", "Decay", Kind::floating, 0.01f, 5, 0, 0.5f, "500 ms" },
    { "sustain", "Sustain", Kind::floating, 0, 1, 0, 0.8f, "80%" },
    { "release", "Release", Kind::floating, 0.01f, 8, 0, 0.3f, "300 ms" },
    { "unison", "Unison", Kind::whole, 1, 7, 1, 3, "3" },
    { "detune", "Detune", Kind::floating, 0, 1, 0, 0.25f, "25%" },
    { "width", "Width", Kind::floating, 0, 1, 0, 0.6f, "60%" },
    { "gate", "Gate", Kind::floating, 0, 1, 0, 0, "0%" },
    { "octave", "Octave", Kind::whole, -3, 2, 1, 0, "0" },
    { "space", "Space", Kind::floating, 0, 1, 0, 0.25f, "25%" },
    { "echo", "Echo", Kind::floating, 0, 1, 0, 0, "0%" },
    { "crush", "Crush", Kind::floating, 0, 1, 0, 0, "0%" },
    { "fusion", "Fusion Mode", Kind::choice, 0, 2, 1, 0, "Blend" },
    { "tilt", "Tilt", Kind::floating, -1, 1, 0, 0, "+0" },
    { "sub", "Sub", Kind::floating, 0, 1, 0, 0, "0%" },
    { "volume", "Volume", Kind::floating, -30, 6, 0, -6, "-6.0 dB" },
};
} // namespace

TEST (Parameters, AllThirtyEightInLayoutOrderWithTheirDefinitions)
{
    ParameterHost host;
    const auto& processorParameters = host.getParameters();
    // Both sizes are asserted, not just expected, because the loop below indexes the table and the
    // host's list with the same fixed bound.
    ASSERT_EQ (processorParameters.size(), 38);
    ASSERT_EQ (std::size (parameterCases), 38u);

    for (int i = 0; i < 38; ++i)
    {
        const auto& c = parameterCases[i];
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processorParameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_STREQ (ParameterIDs::all()[(size_t) i], c.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (kindOf (*p), c.kind);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, c.min);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, c.max);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().interval, c.interval);
        // The framework keeps defaults normalised, so they are converted back before comparing.
        // For "octave", 0 in the range -3 to 2 is stored as 3/5 = 0.6.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.defaultValue);
        // This reads the current value, not the default, so it also shows that a new parameter
        // starts at its default.
        EXPECT_EQ (p->getCurrentValueAsText(), c.defaultText);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), "");
    }
}

// A skew maps a value to ((value - start) / (end - start)) ^ skew, so the one that puts a centre
// at 0.5 is log (0.5) / log ((centre - start) / (end - start)). For "attack", (0.2 - 0.001) /
// 4.999 is about 0.0398, which gives 0.21502. Changing either end of a range therefore changes its
// skew too.
TEST (Parameters, TimeSkewsPutTheCentreAtMidTravel)
{
    struct Case { const char* id; float skew; float centre; };
    const Case cases[] = { { "attack", 0.21502f, 0.2f }, { "decay", 0.29867f, 0.5f }, { "release", 0.26600f, 0.6f } };

    ParameterHost host;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = host.get (c.id).getNormalisableRange();
        // The tolerance is half a unit of the fifth decimal, the precision of the skews listed
        // above.
        EXPECT_NEAR (range.skew, c.skew, 0.000005f);
        EXPECT_NEAR (range.convertTo0to1 (c.centre), 0.5f, 1.0e-5f);
        EXPECT_FALSE (range.symmetricSkew);
    }
}

TEST (Parameters, ValueTexts)
{
    struct Case { const char* id; float value; const char* text; };
    // The edges here come from choosing the form before rounding. 0.9996 s is still below one
    // second, so it is shown in milliseconds and rounds up to "1000 ms". A tilt of 0.004 and one
    // of -0.004 both round to 0, but only the first gets a plus sign.
    const Case cases[] = {
        { "attack", 0.9996f, "1000 ms" }, { "attack", 1.0f, "1.00 s" }, { "attack", 0.001f, "1 ms" },
        { "release", 1.5f, "1.50 s" },
        { "tilt", 0.0f, "+0" }, { "tilt", 0.004f, "+0" }, { "tilt", -0.004f, "0" }, { "tilt", -1.0f, "-100" },
        { "tilt", 0.35f, "+35" }, { "tilt", -0.6f, "-60" },
        { "energy", 0.333f, "33%" }, { "energy", 0.5f, "50%" },
        { "volume", -30.0f, "-30.0 dB" }, { "volume", -6.0f, "-6.0 dB" },
        { "bpm", 120.0f, "120.0" },
    };

    ParameterHost host;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto& p = host.get (c.id);
        // The text is made from the normalised value, so each case also passes through the range
        // and back. The 100 is the longest text allowed, well above any of these.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), c.text);
    }
}

TEST (Parameters, BpmSnapsToTenthsFromForty)
{
    ParameterHost host;
    auto& bpm = host.get ("bpm");
    // The steps count from the start of the range: (97.23 - 40) / 0.1 = 572.3 rounds to 572, and
    // 40 + 57.2 = 97.2.
    bpm.setValueNotifyingHost (bpm.convertTo0to1 (97.23f));
    EXPECT_NEAR (host.parameters.getRawParameterValue ("bpm")->load(), 97.2f, 1.0e-4f);
}

TEST (Parameters, MotionRateLengthsAreClamped)
{
    struct Case { int index; double beats; };
    // Indices below 0 read as the first length and those above 8 as the last. The lengths do not
    // fall steadily: index 7 is longer than index 6.
    const Case cases[] = { { -1, 16.0 }, { 0, 16.0 }, { 3, 2.0 }, { 4, 1.0 }, { 6, 0.25 },
                           { 7, 2.0 / 3.0 }, { 8, 1.0 / 3.0 }, { 12, 1.0 / 3.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (motionRateToBeats (c.index), c.beats) << c.index;
}

TEST (Parameters, FreshSnapshotHoldsTheDefaults)
{
    ParameterHost host;
    const auto s = readParameterSnapshot (host.parameters);
    const ParameterSnapshot defaults;

    EXPECT_EQ (s.key, 9);
    EXPECT_EQ (s.type, 1);
    EXPECT_EQ (s.rate, 4);
    EXPECT_EQ (s.unison, 3);
    EXPECT_EQ (s.octave, 0);
    EXPECT_FLOAT_EQ (s.texture, 0.4f);
    EXPECT_FLOAT_EQ (s.attack, 0.005f);
    EXPECT_FLOAT_EQ (s.volume, -6.0f);
    // No row of the parameter table stands for this member, so its -1 does not come from a
    // parameter's default.
    EXPECT_EQ (s.gatePattern, -1);
    const auto discrete = [] (const ParameterSnapshot& p)
    {
        // Whole-number and switch members must match exactly. Together with the floats below this
        // compares 38 members, and both lists are kept by hand, so a new member is compared only
        // once it is added to one of them.
        return std::tie (p.sync, p.key, p.scale, p.keyLock, p.type, p.rate, p.unison, p.octave, p.fusion, p.style,
                         p.gatePattern);
    };
    EXPECT_TRUE (discrete (s) == discrete (defaults));

    const auto continuous = [] (const ParameterSnapshot& p)
    {
        return std::array<float, 27> { p.bpm, p.energy, p.character, p.morphX, p.morphY, p.position, p.movement,
                                       p.texture, p.grainSize, p.spray, p.tone, p.resonance, p.envAmount, p.drive,
                                       p.attack, p.decay, p.sustain, p.release, p.detune, p.width, p.gate, p.space,
                                       p.tilt, p.sub, p.volume, p.echo, p.crush };
    };
    const auto actual = continuous (s), expected = continuous (defaults);
    // The tolerance grows with the value: 1.2e-4 at 120 BPM, but never less than 1e-6.
    for (size_t i = 0; i < actual.size(); ++i) // skewed ranges round-trip their defaults to within an ulp or two
        EXPECT_NEAR (actual[i], expected[i], 1.0e-6f * std::max (1.0f, std::abs (expected[i]))) << i;
}

TEST (Parameters, SnapshotTruncatesWholeNumbersTowardZero)
{
    ParameterHost host;
    auto& octave = host.get ("octave");
    octave.setValueNotifyingHost (octave.convertTo0to1 (-3.0f));
    auto& sync = host.get ("sync");
    // Sync is on by default, so reading false shows that the change arrived.
    sync.setValueNotifyingHost (0.0f);

    const auto s = readParameterSnapshot (host.parameters);
    EXPECT_EQ (s.octave, -3);
    EXPECT_FALSE (s.sync);
}

namespace
{
/** Every member of a snapshot, in member order. */
std::vector<double> membersOf (const ParameterSnapshot& p)
{
    // Everything is widened to double, which loses nothing, so two snapshots compare exactly with
    // one ==. A NaN in any member makes them unequal, as NaN does not equal itself.
    return { p.bpm, (double) p.sync, (double) p.key, (double) p.scale, (double) p.keyLock, (double) p.type, p.energy,
             p.character, p.morphX, p.morphY, p.position, p.movement, (double) p.rate, p.texture, p.grainSize, p.spray,
             p.tone, p.resonance, p.envAmount, p.drive, p.attack, p.decay, p.sustain, p.release, (double) p.unison,
             p.detune, p.width, p.gate, (double) p.octave, p.space, (double) p.fusion, p.tilt, p.sub, p.volume,
             (double) p.style, p.echo, p.crush, (double) p.gatePattern };
}
} // namespace

TEST (Parameters, ANonFiniteValueReadsAsTheLastFiniteOneOrElseTheDefault)
{
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    const auto defaults = membersOf (readParameterSnapshot (ParameterHost().parameters));

    for (const auto* id : ParameterSnapshotReader::snapshotIds())
    {
        for (float bad : nonFinite)
        {
            SCOPED_TRACE (juce::String (id) + " = " + juce::String (bad));
            // Each bad value gets a new host and reader, since a finite value remembered from the
            // round before would spoil the check of the default.
            ParameterHost host;
            const ParameterSnapshotReader reader (host.parameters);
            auto& raw = *host.parameters.getRawParameterValue (id);

            // Storing into the raw value goes round the parameter and its range, so even an
            // infinity reaches the reader unchanged.
            raw.store (bad);
            EXPECT_EQ (membersOf (reader.read()), defaults) << "before any finite value, the default";

            auto& parameter = host.get (id);
            // Moves to the far side of the travel, so that stepped parameters change as well:
            // "sync" goes from 1 to 0.1, which is off, and "fusion" from 0 to 0.9, which is its
            // last choice.
            parameter.setValueNotifyingHost (parameter.getDefaultValue() > 0.5f ? 0.1f : 0.9f);
            const auto moved = membersOf (reader.read());
            EXPECT_NE (moved, defaults);

            raw.store (bad);
            EXPECT_EQ (membersOf (reader.read()), moved) << "the last finite value";

            // A host's NaN passes the framework's range clamps of a float parameter untouched.
            if (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr)
            {
                parameter.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
                // Confirms that the NaN came through the host's path. In the infinity rounds the
                // raw value held something else until now.
                EXPECT_TRUE (std::isnan (raw.load()));
                EXPECT_EQ (membersOf (reader.read()), moved);
            }
        }
    }
}
