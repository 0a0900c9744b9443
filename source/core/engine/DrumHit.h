#pragma once

#include <array>
#include <cstdint>

/** The state of one percussive hit, carried by an engine voice whose drumType is 8 ... 12.

    A hit plays the fused wavetable as a pitch-swept body (Kick, Perc) or as six inharmonic
    partials (the hats and Tops), with noise, a click and a short layer read from a sample
    slot, under an attack-hold-decay envelope. The defaults are the values every hit starts
    from; the engine sets a hit up in startDrumHit and renders it in renderDrumVoice. */
struct DrumHit
{
    static constexpr int numPartials = 6;

    bool choked = false;              // a newer hit of the same note arrived
    int64_t hitSample = 0;            // samples rendered since the hit
    int attackSamples = 1;            // linear attack ramp
    int holdSamples = 0;              // full level after the attack
    double baseFrequency = 100.0;     // partial 0, Hz
    double topFrequency = 100.0;      // highest frequency played; picks the wavetable level
    std::array<double, numPartials> partialPhase {};  // in table samples, [0, 2048)
    std::array<float, numPartials> partialRatio {};   // relative to baseFrequency
    float sweepOctaves = 0.0f;        // depth of the Kick and Perc pitch sweep
    float pitchEnv = 1.0f;            // sweep envelope, falls from 1 towards 0
    float sweepCoeff = 0.0f;
    float ampLevel = 0.0f;            // decay after the hold
    float ampCoeff = 0.0f;
    float noiseEnv = 1.0f;            // Perc's second partial
    float noiseCoeff = 0.0f;
    float clickEnv = 1.0f;            // noise and sample layer of Kick and Perc
    float clickCoeff = 0.0f;
    float chokeEnv = 1.0f;            // fade once choked
    int sampleSlot = -1;              // slot of the sample layer, -1 for none
    double samplePosition = 0.0;      // read position in the slot's audio
    double sampleIncrement = 1.0;     // read step per output sample
};
