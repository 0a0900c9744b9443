#pragma once

#include "core/engine/DrumHit.h"
#include "core/engine/MasterEffects.h"
#include "core/engine/SineRotation.h"
#include "core/engine/SpectralWavetable.h"
#include "core/engine/TableReading.h"
#include "core/engine/VoiceFilter.h"
#include "core/processor/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The twelve-voice synthesiser: renders stereo audio from MIDI, one parameter snapshot per block and the
    host transport, playing the fused wavetables of the four sample slots with a grain layer cut from them.

    The processor owns one and drives it from the audio callback; every offline render builds its own.
    An engine is used by one thread at a time; only the live values are read from other threads.
    Work is done at three rates: per sample (oscillators, grains, filters, envelopes), every 8 samples
    (filter coefficients) and every 64 samples (MIDI events, motion, wavetable rebuilds). The 64-sample
    control steps run on across blocks: a step starts every 64 samples of the stream, whatever the
    block sizes the host hands over. */
class FusionEngine
{
public:
    static constexpr int numVoices = 12;
    static constexpr int maxUnison = 7;
    static constexpr int numGrains = 12;
    static constexpr int controlStepLength = 64;
    static constexpr int coefficientInterval = 8;
    static constexpr int grainWindowSize = 1024;

    /** Host transport of one block. */
    struct Transport
    {
        double bpm = 120.0;          // 1 or less: no tempo given, the engine assumes 120
        bool playing = false;        // while true the engine follows positionBeats
        double positionBeats = 0.0;  // beat of the block's first sample
    };

    /** One Hann-windowed grain of a voice's texture layer, read from a slot's audio. */
    struct Grain
    {
        bool active = false;
        int slot = 0;
        int length = 1;          // output samples
        int age = 0;             // output samples played so far
        double position = 0.0;   // read position in the slot's audio, in samples
        double rate = 1.0;       // read step per output sample
        float gainLeft = 1.0f, gainRight = 1.0f;
        // The window index age × grainWindowSize / length as quotient and remainder, and their steps per
        // output sample: kept across pieces, so that a piece needs no division.
        int windowIndex = 0, windowRemainder = 0, windowStep = 0, windowRemainderStep = 0;
    };

    /** What one control step of a melodic voice needs besides its own state; made when the voice
        joins the step. */
    struct MelodicStep
    {
        double frequency;       // the note's frequency, bend included
        float texture;          // share of the grain layer, 0 without loaded slots
        float oscillatorGain;
        float grainGain;
        float subGain;
        float filterBase;       // cutoff before the filter envelope and motion
        float damping;
        float drive;
        float drivePower;
        double grainInterval;   // mean output samples between grain starts
        double subIncrement;    // sub-oscillator cycles per output sample
        float envelopeDepth;    // filter envelope range in octaves
        float velocityGain;
    };

private:
    /** What one control step of a drum hit needs besides its own state and its level's tables; made
        when the hit joins the step. */
    struct DrumStep
    {
        int type;
        float texture;          // sample layer and noise balance, 0 without loaded slots
        float sub;              // Kick: from the fused wave towards a pure sine
        float preGain;          // drive
        float postDivisor;
        float damping;
        float filterBase;
        float envelopeDepth;    // octaves the filter follows the pitch sweep
        double phasePerHertz;
        float chokeFactor;      // per-sample fade of a choked hit
    };

public:
    struct Voice
    {
        bool active = false;
        bool releasing = false;  // always true for a drum hit
        bool sustained = false;  // note-off came while the sustain pedal was down
        int note = -1;
        int level = 0;           // wavetable level the voice renders from
        int unisonCount = 1;
        float velocity = 1.0f;
        uint32_t age = 0;        // allocation stamp, higher is newer
        uint32_t rngState = 1;   // xorshift32 state

        std::array<double, maxUnison> phase {};      // in table samples, [0, 2048)
        std::array<double, maxUnison> increment {};  // table samples per output sample
        std::array<float, maxUnison> detuneCents {};
        std::array<double, maxUnison> detuneRatio {};      // 2^(cents / 1200) of ...
        std::array<float, maxUnison> detuneRatioCents {};  // ... these cents; a ratio of 0 is not computed yet
        std::array<float, maxUnison> panLeft {}, panRight {}; // entry 0 also pans drum hits
        double subPhase = 0.0;   // in cycles, [0, 1)

        // The oscillators' phases and steps and the sub's sine while a control step renders: set when the
        // voice joins the step and carried from piece to piece, so that a short piece costs no setup.
        std::array<tablereading::FixedPhase, maxUnison> fixedPhase {}, fixedIncrement {};
        SineRotation sub;

        juce::ADSR ampEnv, filterEnv;

        std::array<float, 2> ic1 {}, ic2 {};  // filter integrator states, left and right
        VoiceFilter::Coefficients filter;     // refreshed every coefficientInterval samples
        int coefCountdown = 0;

        std::array<Grain, numGrains> grains {};
        double grainCountdown = 0.0;
        // The grain layer renders the rest of a step at once, the first time the voice plays in it: a
        // step cut into short pieces by short blocks then costs what a whole one does.
        float grainAhead[2][controlStepLength] {};
        int64_t grainTick = 0;   // the control step grainAhead holds

        /** The grain layer where it was rendered ahead from: a loop pass that ends inside the step winds
            the layer back to there and on to the pass's end, so the next pass goes on from the grains as
            they sound at the seam. */
        struct GrainLayerStart
        {
            std::array<Grain, numGrains> grains {};
            double countdown = 0.0;
            uint32_t rngState = 1;
            int from = 0;
        } grainStart;

        int drumType = -1;       // -1 for a melodic voice, else the percussive sound type 8 ... 12
        DrumHit drum;            // the hit's state while drumType >= 0

        bool carried = false;    // left over from an earlier loop pass: never retriggered

        int64_t stepTick = 0;    // the control step the voice last joined; 0 after a note start
        MelodicStep step {};     // that step's constants, for a melodic voice ...
        DrumStep drumStep {};    // ... and for a drum hit
    };

    FusionEngine();

    FusionEngine (const FusionEngine&) = delete;
    FusionEngine& operator= (const FusionEngine&) = delete;

    /** The rates the engine plays at, bounds included. */
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

    /** True for a finite rate from minSampleRate to maxSampleRate. */
    static bool isPlayableSampleRate (double rate) noexcept;

    /** Sets the sample rate and clears all sound. A host may pass any rate: at one the engine cannot
        play, it keeps its last playable rate and renders silence until a later prepare brings a
        playable one. Allocates. */
    void prepare (double newSampleRate);

    /** False after a prepare with a rate the engine cannot play, until the next playable one. */
    bool canPlay() const noexcept { return playable; }

    /** Renders one block into channels 0 and 1, replacing their contents. A block without samples or
        without two channels stays silent but still applies all its MIDI. A parameter value that is not
        finite counts as the one of the block before. An event takes effect at the start of the control
        step that holds it, or at the block's start when that step began in an earlier block; the mod wheel
        feeds the motion, which is worked out once per step, and so waits for the next step. Runs on the
        audio thread. */
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                  const ParameterSnapshot& params, const Transport& transport) noexcept;

    /** Immediate: every voice stops at the next sample. Otherwise held notes release (drum hits ring on).
        Both lift the sustain pedal. Runs on the audio thread. */
    void allNotesOff (bool immediate) noexcept;

    /** Ends every voice of this note (drum hits included) at the next sample, without a release; -1 ends
        every voice. The pedal, the bend and the mod wheel stay as they are. Runs on the audio thread. */
    void chokeNote (int note) noexcept;

    /** Every voice stops at the next sample, and the echo, the reverb and the gate start from silence; the
        pedal, the bend and the mod wheel stay as the player left them. Runs in prepare. */
    void clear() noexcept;

    /** A host's full reset: clear, and the pedal, the bend and the mod wheel back at rest, so that no
        note hangs on a pedal whose release the host will never send. Runs on the audio thread. */
    void reset() noexcept;

    /** A loop render calls this before every pass after the first, so that the pass plays its notes
        exactly as the first pass did and its end meets the file's start where the file wraps:
        the notes started from now on draw the same random phases, detune and grains as the notes
        of a fresh engine, and none of them retriggers a voice that sounds now. Those voices ring
        out on their own (a retrigger would carry their phases on, which never come round to where
        the first pass started); voice ages, and so stealing, carry on. The crush's hold grid
        starts afresh too. */
    void startLoopPass() noexcept;

    /** When true (the default) a level whose fused spectrum has not changed since its last build keeps
        its table instead of building the same one again; the output is bit-identical either way. */
    void setSkipUnchangedTables (bool shouldSkip) noexcept { skipUnchangedTables = shouldSkip; }

    /** Wavetable builds run so far (for measuring what skipping unchanged tables saves). */
    uint64_t getTableBuildCount() const noexcept { return tableBuildCount; }

    /** The tempo a block plays at: a transport tempo of 1 or less, or one that is not finite, means none
        was given and counts as 120. */
    static double blockTempo (double transportBpm) noexcept;

    /** Odd, smooth saturation with slope 1 at 0, reaching ±1.0161 at ±4.5 and flat beyond. */
    static float softClip (float x) noexcept;

    /** Equal-power gains for pan -1 (left) ... +1 (right); the centre gives 1 and 1. */
    static void equalPowerPan (float pan, float& left, float& right) noexcept;

    /** The samples the engine plays; replaced whole by the owner between calls to process. */
    SampleSlots slots;

    /** Blend position and scan after motion, published every control step for the editor. */
    std::atomic<float> liveBlendX { 0.5f }, liveBlendY { 0.5f }, liveScan { 0.0f };

private:
    friend class FusionEngineInspector; // read-only view for the tests

    struct DrumSynthesis; // a hit's sound and step settings, beside the drum voice (FusionEngineDrums.cpp)

    static constexpr int numLevels = SpectralWavetable::numLevels;
    static constexpr int tableLength = SpectralWavetable::tableLength;

    // MIDI and voice allocation (FusionEngineMidi.cpp)
    void handleMidiEvent (const uint8_t* data, int numBytes, const ParameterSnapshot& params) noexcept;
    void startNote (int note, float velocity, const ParameterSnapshot& params) noexcept;
    void stopNote (int note) noexcept;
    void releaseSustainedVoices() noexcept;
    void rejoinMelodicVoices() noexcept;
    static void silenceVoice (Voice& voice) noexcept;
    Voice& chooseVoiceFor (int note, bool& retrigger) noexcept;
    void seedVoice (Voice& voice) noexcept;
    void setUpUnison (Voice& voice, bool retrigger, const ParameterSnapshot& params) noexcept;
    static float nextRandom (Voice& voice) noexcept;

    // Control step: motion, live values and wavetable rebuilds (FusionEngineControl.cpp)
    void updateControl (const ParameterSnapshot& params, double beat) noexcept;
    void joinControlStep (Voice& voice, const ParameterSnapshot& params) noexcept;
    void fuseStepSpectrum (const ParameterSnapshot& params) noexcept;
    void rebuildLevel (int level) noexcept;
    float* levelBuffer (int level, int buffer) noexcept;

    // Melodic voice and grains (FusionEngineVoice.cpp)
    void beginMelodicStep (Voice& voice, const ParameterSnapshot& params, double frequency) noexcept;
    void renderVoice (Voice& voice, float* left, float* right, int start, int count, int stepOffset,
                      const ParameterSnapshot& params) noexcept;
    void spawnGrain (Voice& voice, const ParameterSnapshot& params, double frequency) noexcept;
    int pickSlot (Voice& voice) noexcept;
    void renderGrainLayer (Voice& voice, const ParameterSnapshot& params, double frequency, double interval, int count,
                           float* grainLeft, float* grainRight) noexcept;
    void renderGrains (Voice& voice, int from, int to, float* grainLeft, float* grainRight) noexcept;
    void renderGrainsAhead (Voice& voice, const ParameterSnapshot& params, int from) noexcept;
    void windGrainsTo (Voice& voice, int position) noexcept;
    double noteFrequency (const Voice& voice, const ParameterSnapshot& params) const noexcept;
    int grainLengthSamples (float grainSize) const noexcept;

    // Drum hits (FusionEngineDrums.cpp)
    void startDrumHit (int note, float velocity, const ParameterSnapshot& params) noexcept;
    Voice& chooseDrumVoice() noexcept;
    void setUpDrumHit (Voice& voice, const ParameterSnapshot& params) noexcept;
    void startSampleLayer (Voice& voice) noexcept;
    void beginDrumStep (Voice& voice, const ParameterSnapshot& params) noexcept;
    void renderDrumVoice (Voice& voice, float* left, float* right, int start, int count, int stepOffset) noexcept;
    float decayFactor (double seconds) const noexcept;

    // Envelopes (FusionEngineEnvelopes.cpp)
    static void applyEnvelopeSettings (Voice& voice, const ParameterSnapshot& params) noexcept;
    static void startEnvelopes (Voice& voice, bool wasReleasing, const ParameterSnapshot& params) noexcept;

    double sampleRate = 44100.0;
    bool playable = true;      // the last prepare brought a playable rate (or none came yet)
    std::array<Voice, numVoices> voices {};
    uint32_t noteCounter = 0;  // source of the voices' ages, which decide stealing
    uint32_t seedCounter = 0;  // source of the voices' seeds; equals noteCounter unless restarted

    SpectralWavetable wavetable;
    std::array<float, SpectralWavetable::spectrumSize> spectrum {};
    std::vector<float> tables;                   // level l, buffer b starts at (2l + b) × 2049
    std::array<int, numLevels> activeBuffer {};  // which buffer of a level holds its newest table
    std::array<int64_t, numLevels> levelStamp {};
    int64_t controlTick = 1;
    int stepPosition = 0;       // samples of the running control step already rendered; 0: the next starts one
    int64_t fusedTick = 0;      // the control step whose spectrum `spectrum` holds
    double detuneSpread = 1.0;  // the widest unison oscillator's frequency ratio, in this step

    // Skipping unchanged rebuilds: the fused spectrum gets a new version whenever it differs from the
    // previous one; a level built from the current version already holds the table a build would make.
    bool skipUnchangedTables = true;
    std::array<float, SpectralWavetable::spectrumSize> previousSpectrum {};
    uint64_t spectrumVersion = 1;
    std::array<uint64_t, numLevels> levelVersion {}; // 0: never built
    std::array<bool, numLevels> levelBuffersEqual {};
    uint64_t tableBuildCount = 0;

    std::array<float, SpectralWavetable::maxHarmonics + 1> tiltWeights {};
    float lastTilt = 0.0f;
    uint64_t tiltVersion = 1;          // counts the changes of tiltWeights
    uint64_t sawtoothTiltVersion = 0;  // the tilt `spectrum` holds the sawtooth of; 0: it holds none
    float blendWeights[4] = {};
    bool anySlot = false;
    float scan = 0.0f;
    float cutoffMod = 0.0f;

    // The parameters of the last block, with every value that was not finite replaced by the one before it:
    // a single NaN would otherwise live on in envelopes, tables and effect states long after it is gone.
    ParameterSnapshot finiteParams;

    double freeBeats = 0.0;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    bool sustainPedal = false;

    std::vector<float> grainWindow;

    MasterEffects effects; // gate, crush, echo, reverb, output gain and limiter
};
