#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The 38 parameter IDs, in layout order (the processor's parameter index 0 ... 37). */
namespace ParameterIDs
{
inline constexpr const char* bpm = "bpm";
inline constexpr const char* sync = "sync";
inline constexpr const char* key = "key";
inline constexpr const char* scale = "scale";
inline constexpr const char* keyLock = "keyLock";
inline constexpr const char* link = "link";
inline constexpr const char* style = "style";
inline constexpr const char* type = "type";
inline constexpr const char* energy = "energy";
inline constexpr const char* character = "character";
inline constexpr const char* morphX = "morphX";
inline constexpr const char* morphY = "morphY";
inline constexpr const char* position = "position";
inline constexpr const char* movement = "movement";
inline constexpr const char* rate = "rate";
inline constexpr const char* texture = "texture";
inline constexpr const char* grainSize = "grainSize";
inline constexpr const char* spray = "spray";
inline constexpr const char* tone = "tone";
inline constexpr const char* resonance = "resonance";
inline constexpr const char* envAmount = "envAmount";
inline constexpr const char* drive = "drive";
inline constexpr const char* attack = "attack";
inline constexpr const char* decay = "decay";
inline constexpr const char* sustain = "sustain";
inline constexpr const char* release = "release";
inline constexpr const char* unison = "unison";
inline constexpr const char* detune = "detune";
inline constexpr const char* width = "width";
inline constexpr const char* gate = "gate";
inline constexpr const char* octave = "octave";
inline constexpr const char* space = "space";
inline constexpr const char* echo = "echo";
inline constexpr const char* crush = "crush";
inline constexpr const char* fusion = "fusion";
inline constexpr const char* tilt = "tilt";
inline constexpr const char* sub = "sub";
inline constexpr const char* volume = "volume";

inline constexpr int count = 38;

/** All IDs in layout order. */
const std::array<const char*, count>& all();
} // namespace ParameterIDs

/** A plain copy of the real values of every parameter but "link", plus the gate pattern.
    Filled once per block by the audio callback and whenever the generator, the exports or
    the editor need one consistent set of numbers. */
struct ParameterSnapshot
{
    float bpm = 120.0f;
    bool sync = true;
    int key = 9;
    int scale = 0;
    bool keyLock = true;
    int type = 1;
    float energy = 0.5f;
    float character = 0.5f;
    float morphX = 0.5f;
    float morphY = 0.5f;
    float position = 0.0f;
    float movement = 0.3f;
    int rate = 4;
    float texture = 0.4f;
    float grainSize = 0.4f;
    float spray = 0.3f;
    float tone = 0.75f;
    float resonance = 0.2f;
    float envAmount = 0.3f;
    float drive = 0.15f;
    float attack = 0.005f;
    float decay = 0.5f;
    float sustain = 0.8f;
    float release = 0.3f;
    int unison = 3;
    float detune = 0.25f;
    float width = 0.6f;
    float gate = 0.0f;
    int octave = 0;
    float space = 0.25f;
    int fusion = 0;
    float tilt = 0.0f;
    float sub = 0.0f;
    float volume = -6.0f;
    int style = 0;
    float echo = 0.0f;
    float crush = 0.0f;
    int16_t gatePattern = -1; // bit n open = sixteenth step n open
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

std::unique_ptr<juce::AudioParameterFloat> makePercentParameter (const juce::String& id, const juce::String& name, float defaultValue);
std::unique_ptr<juce::AudioParameterFloat> makeTimeParameter (const juce::String& id, const juce::String& name,
                                                              float minValue, float maxValue, float centre, float defaultValue);

juce::String percentToText (float value, int maximumLength = 0);
juce::String timeToText (float value, int maximumLength = 0);
juce::String bpmToText (float value, int maximumLength = 0);
juce::String tiltToText (float value, int maximumLength = 0);
juce::String volumeToText (float value, int maximumLength = 0);

const juce::StringArray& getKeyNames();
const juce::StringArray& getScaleNames();
const juce::StringArray& getSoundTypeNames();
const juce::StringArray& getMotionRateNames();
const juce::StringArray& getFusionModeNames();

/** Length of one motion cycle in beats for a "rate" index (clamped to 0 ... 8). */
double motionRateToBeats (int index);

/** The "type" choice indices, in the order of getSoundTypeNames(). Plain ints rather than an enum:
    they are the values the parameter and the snapshot hold, and they mix with ints in jlimit and min. */
namespace SoundType
{
inline constexpr int bass = 0, lead = 1, pad = 2, bell = 3, bleep = 4, keys = 5, texture = 6, synth = 7;
inline constexpr int kick = 8, perc = 9, hiHat = 10, closedHat = 11, tops = 12;
inline constexpr int count = 13;
} // namespace SoundType

/** Sound types 8 ... 12 (Kick, Perc, Hi-Hat, Closed Hat, Tops) are the percussive ones. */
constexpr bool isPercussiveType (int type) noexcept { return type >= SoundType::kick && type <= SoundType::tops; }

/** The snapshot with every float member that is not a finite number replaced by the same member of
    `fallback`. Allocates nothing. */
ParameterSnapshot withFiniteValues (const ParameterSnapshot& snapshot, const ParameterSnapshot& fallback) noexcept;

/** Holds the raw-value pointers of the 37 snapshot parameters of one tree, looked up once,
    so that reading a snapshot on the audio thread is 37 atomic loads: no lock, no allocation.

    A host can set a parameter to NaN (the framework's range clamps let it through), and one such
    value reaching the engine would silence it. So a value that is not finite reads as the last
    finite value this reader saw for it, or as the parameter's default before it saw one. */
class ParameterSnapshotReader
{
public:
    explicit ParameterSnapshotReader (const juce::AudioProcessorValueTreeState& parameters);

    /** A snapshot with `gatePattern` -1; the processor adds its own pattern. Safe on any thread. */
    ParameterSnapshot read() const noexcept;

    static constexpr int numValues = 37;

    /** The IDs behind the snapshot's members, in member order. */
    static const std::array<const char*, numValues>& snapshotIds();

private:
    std::array<const std::atomic<float>*, numValues> values {};
    // Written by every read, on whichever thread reads; each value is one lock-free atomic.
    mutable std::array<std::atomic<float>, numValues> lastFinite {};
};

/** One-off read of a tree's current values (looks each ID up; allocates nothing). */
ParameterSnapshot readParameterSnapshot (const juce::AudioProcessorValueTreeState& parameters);
