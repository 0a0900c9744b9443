#pragma once

#include "core/engine/StereoReverb.h"
#include "core/processor/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** The fixed stereo chain after the voices: the sixteen-step gate, the bit crush, the
    ping-pong echo, the reverb, the output gain and the soft limiter.

    Owned by FusionEngine, which runs the gate over each 64-sample control step (or the part of it
    that a block holds) and the rest once per block. Every stage is neutral at its parameter's zero
    except the echo, which also carries part of "space" for melodic sounds. Not copyable; used by one thread at a time. */
class MasterEffects
{
public:
    /** Allocates the echo lines and sets everything up for 44100 Hz, the rate the engine plays
        at until it is prepared, so the chain is usable straight after construction. */
    MasterEffects();

    MasterEffects (const MasterEffects&) = delete;
    MasterEffects& operator= (const MasterEffects&) = delete;

    /** Resizes the echo lines (the only allocation after construction), retunes the reverb,
        the gate smoothing and the output ramp, sets the output gain to its last target without
        a ramp, then clears. A rate of 0 or less, or not a number, counts as 44100. */
    void prepare (double newSampleRate);

    /** Silences the echo, the reverb and the crush's held samples and opens the gate; the output
        gain and the crush's hold grid stay as they are. */
    void clear();

    /** Applies the gate to count samples of both channels; beat is the position of the first
        sample in quarter notes. Runs on the audio thread. */
    void applyGate (float* left, float* right, int count, double beat, double beatsPerSample,
                    float gateAmount, int16_t gatePattern) noexcept;

    /** Sample-and-hold bit reduction of count samples; the hold state carries across calls.
        Runs on the audio thread. */
    void applyCrush (float* left, float* right, int count, float crushAmount) noexcept;

    /** Starts the crush's hold grid afresh, as at construction; the held values stay. A loop render
        does this at every pass, so that every pass holds at the same samples. */
    void restartCrushHold() noexcept { crushPhase = 0.0f; }

    /** Echo, reverb, output gain and limiter over channels 0 and 1 of the whole buffer (which
        must have at least two). bpm is the block's tempo, trimDb the loudness trim of the
        current type and style. Runs on the audio thread. */
    void applyEffects (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& params,
                       double bpm, float trimDb) noexcept;

    /** Echo delay in samples for a tempo: a dotted eighth, kept inside the echo line. */
    int getEchoDelaySamples (double bpm) const noexcept;

    /** Transparent up to 0.8, then bending towards 1; anything not finite becomes 0. */
    static float softLimit (float sample) noexcept;

    float getGateGain() const noexcept { return gateGain; }
    float getGateCoefficient() const noexcept { return gateCoeff; }
    float getOutputGain() const noexcept { return outputGain.getCurrentValue(); }
    int getEchoLength() const noexcept { return (int) echoLeft.size(); }

private:
    void setSampleRate (double newSampleRate);
    void applyEcho (float* left, float* right, int count, const ParameterSnapshot& params, double bpm) noexcept;
    void applyReverb (float* left, float* right, int count, float space) noexcept;
    void applyOutputGain (float* left, float* right, int count, const ParameterSnapshot& params, float trimDb) noexcept;

    double sampleRate = 44100.0;

    float gateGain = 1.0f;
    float gateCoeff = 0.01f; // replaced by a 3 ms smoothing once the real rate is known

    float crushPhase = 0.0f;
    float crushHoldLeft = 0.0f;
    float crushHoldRight = 0.0f;

    std::vector<float> echoLeft, echoRight;
    int echoPosition = 0;
    float echoLowpass = 0.0f;

    StereoReverb reverb;
    float lastSpace = -1.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
};
