/*
 * Holds the styles in one constant table and serves them by index and as a list of names.
 * Whichever is asked for first, the table is built once, because the name list reads it through
 * the same accessor. A style is known by its position alone, so moving or inserting a row gives
 * later indices another meaning, while a row added at the end leaves the existing ones unchanged.
 * The pattern kind in a row selects the figure that generateStylePattern writes, and rows may
 * share one, as Peak Time and Detroit do.
 */
#include "core/generator/StyleTable.h"

#include "core/processor/Parameters.h"

namespace
{
// Marks a row without a type of its own. Type indices start at 0, so -1 cannot be mistaken for
// one, whereas 0 could.
constexpr int noType = -1;
// Marks an unset level in the two columns after the type, where the styles hold 0.1 to 0.9. It
// would not work inside the parameter ranges, because tilt really goes down to -1 in the Bleep
// row.
constexpr float noValue = -1.0f;
// Cannot be -1 like the two markers above: the octave column holds -1 for Demonic, 1 for Bleep and
// 0 for the other styles, so the marker has to lie well outside the shifts in use.
constexpr int noOctave = 99;

// Gate masks are written as their sixteen bits; the table stores them as signed 16-bit values.
constexpr int16_t mask (unsigned bits) noexcept { return static_cast<int16_t> (static_cast<uint16_t> (bits)); }

// Fills the rows by position, without field names, so each value must keep its column: name,
// group, description, type, two levels, octave, pattern kind, parameter ranges, then three lists
// that may be empty. A range is a parameter ID, its low end and its high end. Equal ends, such as
// unison 1 to 1 for Acid, leave a single value. The ends are real parameter values, not fractions
// of a control's travel, which is why unison reaches 7 and release 4.
std::vector<StyleDefinition> buildStyleTable()
{
    // The row for no style must stay first: makeSoundName treats indices below 1 as having no
    // style, and getStyle clamps negative ones to this row. Parameter IDs are plain strings, so a
    // misspelt one still compiles. Gate masks need mask() because a literal such as 0xB6DB is
    // above 32767, and braces reject a constant that does not fit the signed type; the cast keeps
    // the sixteen bits and makes it -18725. In the same way 0xFFFF becomes -1, the default
    // gatePattern of a SoundDesign.
    return {
        { "Free", "", "No style - GENERATE designs freely from Type, Energy and Dark/Bright",
          noType, noValue, noValue, noOctave, PatternKind::ownPattern, {}, {}, {}, {} },

        { "Hypnotic", "TECHNO", "Rolling, repetitive and trance-inducing - one motif that slowly evolves",
          SoundType::bleep, 0.55f, 0.4f, 0, PatternKind::hypnoticMotif,
          { { "tone", 0.3f, 0.5f }, { "resonance", 0.3f, 0.5f }, { "envAmount", 0.4f, 0.6f }, { "drive", 0.15f, 0.35f },
            { "space", 0.2f, 0.35f }, { "echo", 0.2f, 0.35f }, { "movement", 0.4f, 0.65f }, { "texture", 0.25f, 0.4f },
            { "tilt", -0.3f, 0.0f }, { "unison", 1.0f, 2.0f }, { "detune", 0.05f, 0.15f }, { "decay", 0.12f, 0.25f },
            { "sustain", 0.0f, 0.15f }, { "release", 0.1f, 0.25f }, { "gate", 0.0f, 0.0f }, { "crush", 0.0f, 0.0f } },
          { 1, 2 }, {}, {} },

        { "Dark Hypnotic", "TECHNO", "Hypnotic, but deeper - murky, sub-heavy and swirling",
          SoundType::bleep, 0.5f, 0.18f, 0, PatternKind::hypnoticMotif,
          { { "tone", 0.2f, 0.38f }, { "resonance", 0.3f, 0.5f }, { "envAmount", 0.35f, 0.55f }, { "drive", 0.2f, 0.4f },
            { "sub", 0.2f, 0.4f }, { "space", 0.35f, 0.5f }, { "echo", 0.3f, 0.45f }, { "movement", 0.5f, 0.75f },
            { "texture", 0.25f, 0.4f }, { "tilt", -0.7f, -0.35f }, { "unison", 1.0f, 2.0f }, { "detune", 0.05f, 0.2f },
            { "decay", 0.15f, 0.3f }, { "sustain", 0.0f, 0.2f }, { "release", 0.15f, 0.3f }, { "gate", 0.0f, 0.0f },
            { "crush", 0.0f, 0.0f } },
          { 0, 1 }, { 1, 0 }, {} },

        { "Raw", "TECHNO", "Gritty, distorted, unpolished warehouse energy",
          SoundType::bass, 0.75f, 0.5f, 0, PatternKind::rawBass,
          { { "tone", 0.35f, 0.55f }, { "resonance", 0.35f, 0.6f }, { "envAmount", 0.45f, 0.7f }, { "drive", 0.6f, 0.9f },
            { "crush", 0.1f, 0.3f }, { "space", 0.05f, 0.15f }, { "echo", 0.0f, 0.1f }, { "texture", 0.25f, 0.4f },
            { "unison", 1.0f, 1.0f }, { "sub", 0.2f, 0.4f }, { "decay", 0.1f, 0.25f }, { "sustain", 0.1f, 0.3f },
            { "release", 0.05f, 0.12f }, { "gate", 0.0f, 0.0f }, { "width", 0.1f, 0.3f } },
          { 5, 6 }, { 2, 0 }, {} },

        { "Industrial", "TECHNO", "Harsh, metallic, crushed and pounding",
          SoundType::bass, 0.9f, 0.55f, 0, PatternKind::industrialBass,
          { { "tone", 0.4f, 0.65f }, { "resonance", 0.5f, 0.7f }, { "envAmount", 0.4f, 0.65f }, { "drive", 0.85f, 1.0f },
            { "crush", 0.35f, 0.6f }, { "texture", 0.4f, 0.7f }, { "spray", 0.5f, 0.8f }, { "space", 0.2f, 0.35f },
            { "echo", 0.05f, 0.15f }, { "tilt", 0.15f, 0.5f }, { "movement", 0.3f, 0.5f }, { "gate", 0.3f, 0.6f },
            { "unison", 2.0f, 3.0f }, { "detune", 0.2f, 0.35f }, { "decay", 0.15f, 0.3f }, { "sustain", 0.1f, 0.3f },
            { "release", 0.08f, 0.2f } },
          { 6, 8 }, { 2 }, { mask (0xB6DB), mask (0xDDDD), mask (0x6DB6) } },

        { "Dub Techno", "TECHNO", "Deep minor chord stabs drowned in echo and haze",
          SoundType::keys, 0.35f, 0.35f, 0, PatternKind::dubStabs,
          { { "tone", 0.28f, 0.42f }, { "resonance", 0.25f, 0.4f }, { "envAmount", 0.35f, 0.55f }, { "drive", 0.05f, 0.15f },
            { "space", 0.45f, 0.6f }, { "echo", 0.6f, 0.8f }, { "movement", 0.3f, 0.5f }, { "texture", 0.25f, 0.4f },
            { "tilt", -0.4f, -0.1f }, { "unison", 2.0f, 3.0f }, { "detune", 0.1f, 0.2f }, { "width", 0.6f, 0.8f },
            { "attack", 0.001f, 0.004f }, { "decay", 0.15f, 0.3f }, { "sustain", 0.0f, 0.08f }, { "release", 0.25f, 0.4f },
            { "gate", 0.0f, 0.0f }, { "sub", 0.0f, 0.1f }, { "crush", 0.0f, 0.0f } },
          { 1, 2 }, { 0 }, {} },

        { "Peak Time", "TECHNO", "Big, driving main-room riffs with rhythmic gating",
          SoundType::lead, 0.9f, 0.65f, 0, PatternKind::peakTimeRiff,
          { { "tone", 0.6f, 0.8f }, { "drive", 0.4f, 0.6f }, { "unison", 5.0f, 7.0f }, { "detune", 0.3f, 0.45f },
            { "gate", 0.4f, 0.7f }, { "space", 0.2f, 0.35f }, { "echo", 0.15f, 0.3f }, { "width", 0.7f, 0.9f },
            { "movement", 0.3f, 0.5f }, { "decay", 0.2f, 0.4f }, { "sustain", 0.3f, 0.6f }, { "release", 0.1f, 0.2f } },
          { 5, 6 }, {}, { mask (0xFFFF), mask (0xEEEE), mask (0xDDDD) } },

        { "Acid", "TECHNO", "Squelchy, resonant, acid-style bassline",
          SoundType::bass, 0.7f, 0.55f, 0, PatternKind::acidLine,
          { { "tone", 0.12f, 0.28f }, { "resonance", 0.75f, 0.88f }, { "envAmount", 0.7f, 0.9f }, { "drive", 0.4f, 0.65f },
            { "decay", 0.12f, 0.25f }, { "sustain", 0.0f, 0.15f }, { "release", 0.05f, 0.12f }, { "unison", 1.0f, 1.0f },
            { "sub", 0.0f, 0.1f }, { "tilt", 0.2f, 0.5f }, { "texture", 0.25f, 0.4f }, { "space", 0.08f, 0.18f },
            { "echo", 0.15f, 0.3f }, { "movement", 0.2f, 0.4f }, { "gate", 0.0f, 0.0f }, { "width", 0.1f, 0.25f } },
          { 2, 3 }, { 2 }, {} },

        { "Minimal", "TECHNO", "Sparse, clicky and precise - every note counts",
          SoundType::bleep, 0.4f, 0.5f, 0, PatternKind::minimalMotif,
          { { "tone", 0.4f, 0.55f }, { "resonance", 0.2f, 0.35f }, { "envAmount", 0.4f, 0.6f }, { "decay", 0.06f, 0.14f },
            { "sustain", 0.0f, 0.0f }, { "release", 0.05f, 0.15f }, { "unison", 1.0f, 1.0f }, { "space", 0.12f, 0.22f },
            { "echo", 0.25f, 0.4f }, { "texture", 0.25f, 0.4f }, { "movement", 0.15f, 0.3f }, { "drive", 0.05f, 0.2f },
            { "gate", 0.0f, 0.0f }, { "crush", 0.0f, 0.1f } },
          { 2, 3 }, {}, {} },

        { "Detroit", "TECHNO", "Soulful minor-7th chords with a futuristic shine",
          SoundType::keys, 0.55f, 0.6f, 0, PatternKind::peakTimeRiff,
          { { "tone", 0.45f, 0.65f }, { "resonance", 0.15f, 0.3f }, { "envAmount", 0.3f, 0.5f }, { "detune", 0.15f, 0.3f },
            { "unison", 3.0f, 4.0f }, { "space", 0.3f, 0.45f }, { "echo", 0.15f, 0.3f }, { "movement", 0.25f, 0.4f },
            { "tilt", -0.1f, 0.2f }, { "decay", 0.3f, 0.6f }, { "sustain", 0.2f, 0.4f }, { "release", 0.2f, 0.4f },
            { "drive", 0.1f, 0.25f }, { "gate", 0.0f, 0.0f }, { "crush", 0.0f, 0.0f } },
          {}, {}, {} },

        { "Melodic", "TECHNO", "Emotional, wide arpeggios that build",
          SoundType::bell, 0.6f, 0.6f, 0, PatternKind::ownPattern,
          { { "unison", 3.0f, 5.0f }, { "detune", 0.2f, 0.3f }, { "space", 0.35f, 0.5f }, { "echo", 0.3f, 0.42f },
            { "movement", 0.3f, 0.45f }, { "width", 0.7f, 0.9f }, { "tone", 0.45f, 0.65f }, { "gate", 0.0f, 0.2f },
            { "crush", 0.0f, 0.0f } },
          { 2, 3 }, {}, {} },

        { "Ambient Techno", "TECHNO", "Floating, slowly morphing atmospheres",
          SoundType::pad, 0.25f, 0.5f, 0, PatternKind::ambientChords,
          { { "space", 0.7f, 0.85f }, { "echo", 0.3f, 0.45f }, { "texture", 0.4f, 0.6f }, { "movement", 0.5f, 0.7f },
            { "attack", 1.0f, 2.5f }, { "release", 2.5f, 4.0f }, { "width", 0.9f, 1.0f }, { "drive", 0.0f, 0.1f },
            { "gate", 0.0f, 0.0f }, { "grainSize", 0.5f, 0.75f }, { "spray", 0.4f, 0.6f }, { "crush", 0.0f, 0.0f } },
          { 0, 1 }, {}, {} },

        { "Bleep", "MOOD", "Pure, simple bleeps - clean tones and bouncing echoes",
          SoundType::bleep, 0.5f, 0.75f, 1, PatternKind::bleepSequence,
          { { "tilt", -1.0f, -0.75f }, { "tone", 0.7f, 0.9f }, { "envAmount", 0.1f, 0.25f }, { "resonance", 0.05f, 0.15f },
            { "unison", 1.0f, 1.0f }, { "texture", 0.0f, 0.0f }, { "decay", 0.06f, 0.14f }, { "sustain", 0.0f, 0.0f },
            { "release", 0.05f, 0.12f }, { "space", 0.2f, 0.3f }, { "echo", 0.4f, 0.55f }, { "drive", 0.0f, 0.1f },
            { "crush", 0.0f, 0.0f }, { "gate", 0.0f, 0.0f }, { "sub", 0.0f, 0.0f } },
          {}, { 0 }, {} },

        { "Airy", "MOOD", "Light, breathy and floating - lots of air and shimmer",
          SoundType::pad, 0.25f, 0.85f, 0, PatternKind::ambientChords,
          { { "tilt", 0.3f, 0.6f }, { "texture", 0.5f, 0.7f }, { "spray", 0.6f, 0.8f }, { "grainSize", 0.6f, 0.8f },
            { "space", 0.7f, 0.85f }, { "echo", 0.2f, 0.3f }, { "width", 0.95f, 1.0f }, { "attack", 0.8f, 1.6f },
            { "release", 2.5f, 3.5f }, { "tone", 0.75f, 0.95f }, { "movement", 0.4f, 0.6f }, { "sub", 0.0f, 0.0f },
            { "drive", 0.0f, 0.05f }, { "gate", 0.0f, 0.0f }, { "resonance", 0.0f, 0.1f }, { "crush", 0.0f, 0.0f } },
          {}, {}, {} },

        { "Dark", "MOOD", "Deep, murky and brooding",
          SoundType::pad, 0.4f, 0.1f, 0, PatternKind::ownPattern,
          { { "tone", 0.18f, 0.32f }, { "tilt", -0.75f, -0.45f }, { "sub", 0.3f, 0.5f }, { "space", 0.4f, 0.55f },
            { "resonance", 0.2f, 0.35f }, { "movement", 0.3f, 0.5f }, { "drive", 0.1f, 0.25f } },
          { 0, 1 }, { 1 }, {} },

        { "Demonic", "MOOD", "Sinister, growling and dissonant - from below",
          SoundType::bass, 0.75f, 0.2f, -1, PatternKind::demonicDrones,
          { { "drive", 0.6f, 0.85f }, { "resonance", 0.55f, 0.75f }, { "tone", 0.25f, 0.4f }, { "sub", 0.5f, 0.7f },
            { "detune", 0.5f, 0.7f }, { "unison", 5.0f, 7.0f }, { "texture", 0.3f, 0.5f }, { "spray", 0.5f, 0.7f },
            { "crush", 0.1f, 0.25f }, { "space", 0.35f, 0.5f }, { "echo", 0.1f, 0.2f }, { "movement", 0.5f, 0.7f },
            { "attack", 0.05f, 0.3f }, { "sustain", 0.7f, 0.9f }, { "release", 0.5f, 1.0f }, { "gate", 0.0f, 0.25f } },
          { 7, 8 }, { 1 }, {} },

        { "Alien", "MOOD", "Strange, chirping and otherworldly",
          SoundType::lead, 0.6f, 0.7f, 0, PatternKind::alienSequence,
          { { "movement", 0.75f, 0.95f }, { "spray", 0.7f, 0.9f }, { "texture", 0.3f, 0.5f }, { "tilt", 0.3f, 0.6f },
            { "resonance", 0.5f, 0.7f }, { "detune", 0.4f, 0.6f }, { "crush", 0.15f, 0.3f }, { "space", 0.4f, 0.55f },
            { "echo", 0.3f, 0.45f }, { "decay", 0.1f, 0.3f }, { "sustain", 0.2f, 0.5f }, { "release", 0.2f, 0.5f },
            { "gate", 0.0f, 0.3f } },
          { 6, 7, 8 }, { 2 }, {} },

        { "Glass", "MOOD", "Crystal-clear, chiming and fragile",
          SoundType::bell, 0.4f, 0.85f, 0, PatternKind::ownPattern,
          { { "tilt", 0.25f, 0.5f }, { "tone", 0.8f, 1.0f }, { "decay", 0.5f, 1.0f }, { "sustain", 0.05f, 0.15f },
            { "release", 0.6f, 1.0f }, { "space", 0.5f, 0.62f }, { "echo", 0.2f, 0.3f }, { "unison", 2.0f, 2.0f },
            { "detune", 0.05f, 0.12f }, { "drive", 0.0f, 0.08f }, { "texture", 0.25f, 0.4f }, { "gate", 0.0f, 0.0f },
            { "crush", 0.0f, 0.0f } },
          {}, { 2 }, {} },

        { "Warm", "MOOD", "Soft, round and cosy - analog-style warmth",
          SoundType::keys, 0.35f, 0.35f, 0, PatternKind::ownPattern,
          { { "tone", 0.4f, 0.55f }, { "tilt", -0.35f, -0.1f }, { "drive", 0.15f, 0.3f }, { "detune", 0.12f, 0.2f },
            { "space", 0.25f, 0.35f }, { "resonance", 0.1f, 0.2f }, { "gate", 0.0f, 0.0f }, { "crush", 0.0f, 0.0f } },
          {}, { 0 }, {} },
    };
}

// Adds the names in table order, the Free row included, so entry i names row i and an index chosen
// from this list can go to getStyle without an offset.
juce::StringArray buildStyleNames()
{
    juce::StringArray names;

    for (const auto& style : getStyleTable())
        names.add (style.name);

    return names;
}
} // namespace

// The reference stays valid until static objects are destroyed at exit, and the vector is const,
// so callers may also hold on to single rows without them moving.
const std::vector<StyleDefinition>& getStyleTable()
{
    // Built on the first call; if several threads arrive together, the language makes the others
    // wait until it is finished. buildStyleTable must not reach this function itself, because
    // entering the same initialisation again is undefined.
    static const std::vector<StyleDefinition> table = buildStyleTable();
    return table;
}

const StyleDefinition& getStyle (int index)
{
    const auto& table = getStyleTable();
    // Index -1 gives Free and 99 gives the last row, Warm, at index 18, so a caller gets a valid
    // row for each int but cannot tell that its index was out of range. The size is cast to int
    // before the subtraction, which keeps the limits signed. The table needs at least one row,
    // since an empty one would leave nothing to refer to.
    return table[(size_t) juce::jlimit (0, (int) table.size() - 1, index)];
}

// Hands out the same list on each call, so it can be asked for repeatedly without copying the
// names again.
const juce::StringArray& getStyleNames()
{
    // Its initialiser calls getStyleTable, so the table is complete before the first name is read,
    // even when nothing has used the table yet.
    static const juce::StringArray names = buildStyleNames();
    return names;
}
