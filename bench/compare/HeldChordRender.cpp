/*
 * Runs an instrument offline, as fast as the CPU allows, and measures both its cost and its output
 * level. Setup comes before the clocks start; each block is then rendered and scanned into a
 * running sum of squares and a peak, which become level figures once the clocks are read.
 */
#include "HeldChordRender.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// A steady clock has an arbitrary origin, so only differences between two readings mean anything.
double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

HeldChordRender renderHeldChord (juce::AudioProcessor& instrument, const std::vector<int>& notes,
                                 const RenderSettings& settings)
{
    instrument.enableAllBuses();
    instrument.setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    instrument.prepareToPlay (settings.sampleRate, settings.blockSize);

    const auto outputs = instrument.getTotalNumOutputChannels();
    // Input and output share this buffer, so it needs the larger channel count.
    juce::AudioBuffer<float> buffer (juce::jmax (instrument.getTotalNumInputChannels(), outputs), settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    // Rounds up to whole blocks: 10 s at 48000 Hz is 937.5 blocks of 512, so 938 are rendered.
    const auto blocks = (int) std::ceil (settings.seconds * settings.sampleRate / settings.blockSize);

    double sumOfSquares = 0.0;
    float peak = 0.0f;
    const auto wallStart = wallSeconds();
    const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (int block = 0; block < blocks; ++block)
    {
        // The last block's output would otherwise be fed back as input, and its note-ons struck
        // again.
        buffer.clear();
        midi.clear();
        if (block == 0)
            for (auto note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) settings.velocity), 0);

        instrument.processBlock (buffer, midi);

        for (int channel = 0; channel < outputs; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < settings.blockSize; ++i)
            {
                sumOfSquares += (double) samples[i] * (double) samples[i];
                peak = juce::jmax (peak, std::abs (samples[i]));
            }
        }
    }

    HeldChordRender result;
    // Clocks stop in reverse order of starting, so the process interval nests inside the others.
    result.processCpuSeconds = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    result.threadCpuSeconds = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart;
    result.wallSeconds = wallSeconds() - wallStart;
    instrument.releaseResources();

    // Counts the samples really rendered: 938 blocks give 480256, or about 10.005 s.
    const auto samples = (double) blocks * settings.blockSize;
    result.audioSeconds = samples / settings.sampleRate;
    const auto meanSquare = sumOfSquares / (samples * juce::jmax (1, outputs));
    // Digital silence has no logarithm, so it reports -200 dB.
    result.rmsDb = meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) : -200.0;
    result.peak = peak;
    return result;
}
