#pragma once

#include "core/engine/FusionEngine.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace enginetest
{
/** Harmonic magnitude of harmonic k (1 ... 512) in analysis frame f. */
using MagnitudeFunction = std::function<float (int frame, int harmonic)>;

/** Magnitude and phase (radians) of one harmonic of one analysis frame. */
struct Harmonic
{
    float magnitude;
    float phase;
};

/** Harmonic k (1 ... 512) of analysis frame f; called frame by frame, harmonic by harmonic. */
using HarmonicFunction = std::function<Harmonic (int frame, int harmonic)>;

/** Sizes and fills the four harmonic tables of a sample from the given harmonics. */
inline void fillHarmonics (pk::AnalyzedSample& s, const HarmonicFunction& harmonic)
{
    const auto size = (std::size_t) pk::AnalyzedSample::tableSize;
    for (auto* table : { &s.harmonicRe, &s.harmonicIm, &s.harmonicMag, &s.harmonicLogMag })
        table->resize (size);

    for (int f = 0; f < pk::AnalyzedSample::numFrames; ++f)
    {
        for (int k = 1; k <= pk::AnalyzedSample::numHarmonics; ++k)
        {
            const auto index = (std::size_t) (f * pk::AnalyzedSample::numHarmonics + k - 1);
            const auto h = harmonic (f, k);
            s.harmonicMag[index] = h.magnitude;
            s.harmonicRe[index] = h.magnitude * std::cos (h.phase);
            s.harmonicIm[index] = h.magnitude * std::sin (h.phase);
            s.harmonicLogMag[index] = std::log (h.magnitude + 0.0001f);
        }
    }
}

/** A hand-made analysed sample: a sine of `frequency` Hz as its audio and the given harmonic
    magnitudes in every frame, all with phase `phase` (radians). */
inline std::shared_ptr<const pk::AnalyzedSample> makeSample (const MagnitudeFunction& magnitude, float phase = 0.0f,
                                                             int numSamples = 44100, double rate = 44100.0,
                                                             float frequency = 220.0f)
{
    auto s = std::make_shared<pk::AnalyzedSample>();
    s->name = "Test";
    s->sampleRate = rate;
    s->frequency = frequency;
    s->pitched = true;
    s->audio.resize ((std::size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        s->audio[(std::size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);

    s->regionStart = 0;
    s->regionEnd = numSamples;
    fillHarmonics (*s, [&] (int f, int k) { return Harmonic { magnitude (f, k), phase }; });
    return s;
}

/** A sample whose spectrum falls as 1/k, like a sawtooth. */
inline std::shared_ptr<const pk::AnalyzedSample> makeSawSample (int numSamples = 44100, double rate = 44100.0)
{
    return makeSample ([] (int, int k) { return 1.0f / (float) k; }, 0.0f, numSamples, rate);
}

/** Parameters that keep the sound plain: no motion, no texture, no drive or resonance. */
inline ParameterSnapshot plainParameters()
{
    ParameterSnapshot p;
    p.movement = 0.0f;
    p.texture = 0.0f;
    p.drive = 0.0f;
    p.resonance = 0.0f;
    p.unison = 1;
    p.detune = 0.0f;
    p.space = 0.0f;
    p.echo = 0.0f;
    p.sub = 0.0f;
    p.tone = 1.0f;
    p.envAmount = 0.0f;
    p.attack = 0.0f;
    p.decay = 0.1f;
    p.sustain = 1.0f;
    p.release = 0.1f;
    return p;
}

inline juce::MidiBuffer noteOn (int note, int position = 0, int velocity = 100)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), position);
    return midi;
}

/** Note-ons for all the notes at one position. */
inline juce::MidiBuffer chord (const std::vector<int>& notes, int position = 0, int velocity = 100)
{
    juce::MidiBuffer midi;
    for (int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), position);
    return midi;
}

inline juce::MidiBuffer noteOff (int note, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
    return midi;
}

inline juce::MidiBuffer controller (int number, int value, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), position);
    return midi;
}

/** Renders `numSamples` in blocks of `blockSize` with no further MIDI and returns the left channel. */
inline std::vector<float> renderLeft (FusionEngine& engine, const ParameterSnapshot& params, int numSamples,
                                      int blockSize = 512, FusionEngine::Transport transport = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer none;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        engine.process (buffer, none, params, transport);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    out.resize ((std::size_t) numSamples);
    return out;
}

inline void processBlock (FusionEngine& engine, const juce::MidiBuffer& midi, const ParameterSnapshot& params,
                          int blockSize = 64, FusionEngine::Transport transport = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    engine.process (buffer, midi, params, transport);
}

inline float rms (const std::vector<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) x[(std::size_t) i] * x[(std::size_t) i];
    return (float) std::sqrt (sum / length);
}
} // namespace enginetest
