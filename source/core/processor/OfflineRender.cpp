#include "core/processor/OfflineRender.h"

#include "core/engine/FusionEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace
{
constexpr int blockSize = 512;

constexpr double maxOneShotSeconds = 14.0;
constexpr int trimStep = 256;
constexpr float silenceLevel = 0.0003f;
constexpr double fadeSeconds = 0.01;
constexpr int oneShotVelocity = 114;

// Beyond this a loop is no longer a loop but a tempo gone wrong (a host reporting barely more
// than 1 BPM), and its buffers would run to gigabytes.
constexpr double maxLoopSeconds = 600.0;

constexpr juce::uint8 noteOnStatus = 0x90;  // MIDI channel 1
constexpr juce::uint8 noteOffStatus = 0x80;

/** Melodic types 0 ... 7; every percussive type gets a short trigger. */
constexpr std::array<double, 8> melodicNoteSeconds { 1.0, 1.0, 2.5, 0.4, 0.2, 0.6, 2.5, 0.6 };
constexpr double percussiveNoteSeconds = 0.05;

juce::AudioBuffer<float> refused() { return {}; }

void addNote (juce::MidiBuffer& midi, juce::uint8 status, int note, int velocity, int position)
{
    const juce::uint8 bytes[] = { status, static_cast<juce::uint8> (note & 0x7f), static_cast<juce::uint8> (velocity) };
    midi.addEvent (bytes, 3, position);
}

/** round(127 × velocity) within 0 ... 127; a NaN velocity gives 0. */
int midiVelocity (float velocity) noexcept
{
    const float scaled = 127.0f * velocity;
    if (! (scaled > 0.0f))
        return 0;
    return scaled >= 127.0f ? 127 : static_cast<int> (std::lround (scaled));
}

/** A fresh engine fed one block at a time through a fixed work buffer. */
class OfflineEngine
{
public:
    OfflineEngine (const SampleSlots& slots, double sampleRate)
        : engine (std::make_unique<FusionEngine>()), work (2, blockSize)
    {
        engine->prepare (sampleRate);
        engine->slots = slots;
    }

    juce::MidiBuffer& blockMidi() noexcept { return midi; }

    void restartVoiceSeeds() noexcept { engine->restartVoiceSeeds(); }

    /** Renders the next `length` samples (at most one block) from blockMidi(), which it then empties. */
    void render (int length, const ParameterSnapshot& params, const FusionEngine::Transport& transport)
    {
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, length);
        engine->process (block, midi, params, transport);
        midi.clear();
    }

    /** Copies `count` samples of the last block, from `blockOffset` on, to `dest` at `destStart`. */
    void copyTo (juce::AudioBuffer<float>& dest, int destStart, int blockOffset, int count) const
    {
        for (int channel = 0; channel < 2; ++channel)
            dest.copyFrom (channel, destStart, work, channel, blockOffset, count);
    }

private:
    std::unique_ptr<FusionEngine> engine; // large: its tables stay off the caller's stack
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
};

bool isUsableRate (double sampleRate) noexcept
{
    return FusionEngine::isPlayableSampleRate (sampleRate);
}

/** Note-offs of the block first, then note-ons, each for both passes: a note that ends where
    another begins is released before the new one starts. */
void addLoopEvents (juce::MidiBuffer& midi, const std::vector<PatternEvent>& events, double loopBeats, int blockStart,
                    int blockLength, double beatsPerSample)
{
    const double from = blockStart * beatsPerSample;
    const double to = (blockStart + blockLength) * beatsPerSample;
    const auto position = [&] (double t) {
        return juce::jlimit (0, blockLength - 1, static_cast<int> ((t - from) / beatsPerSample));
    };

    for (int pass = 0; pass < 2; ++pass)
        for (const auto& e : events)
            if (const double t = pass * loopBeats + e.startBeats + e.lengthBeats; from <= t && t < to)
                addNote (midi, noteOffStatus, e.note, 0, position (t));

    for (int pass = 0; pass < 2; ++pass)
        for (const auto& e : events)
            if (const double t = pass * loopBeats + e.startBeats; from <= t && t < to)
                addNote (midi, noteOnStatus, e.note, midiVelocity (e.velocity), position (t));
}
} // namespace

double oneShotSeconds (int type) noexcept
{
    return type >= 0 && type < (int) melodicNoteSeconds.size() ? melodicNoteSeconds[(size_t) type] : percussiveNoteSeconds;
}

juce::AudioBuffer<float> renderOneShotAudio (const SampleSlots& slots, const ParameterSnapshot& params, int note,
                                             double seconds, double sampleRate, double bpm)
{
    const juce::ScopedNoDenormals noDenormals;

    if (! isUsableRate (sampleRate) || ! (seconds >= 0.0) || maxOneShotSeconds * sampleRate > std::numeric_limits<int>::max())
        return refused();

    try
    {
        const auto hold = static_cast<int64_t> (std::min (seconds * sampleRate, 1.0e15));
        const auto total = static_cast<int> (std::min ((2.5 * params.space + 1.5 * params.release + 0.3) * sampleRate + (double) hold,
                                                       maxOneShotSeconds * sampleRate));

        juce::AudioBuffer<float> audio (2, std::max (0, total));
        OfflineEngine session (slots, sampleRate);

        for (int b = 0; b < total; b += blockSize)
        {
            const int m = std::min (blockSize, total - b);
            auto& midi = session.blockMidi();

            if (b == 0)
                addNote (midi, noteOnStatus, note, oneShotVelocity, 0);
            if (b <= hold && hold < b + m)
                addNote (midi, noteOffStatus, note, 0, static_cast<int> (hold - b));

            // The note starts on beat 0 of a bar, so the gate and motion run as from a bar's start.
            session.render (m, params, { bpm, true, b * bpm / 60.0 / sampleRate });
            session.copyTo (audio, b, 0, m);
        }

        trimAndFadeOneShot (audio, hold, sampleRate);
        return audio;
    }
    catch (const std::bad_alloc&)
    {
        return refused();
    }
}

juce::AudioBuffer<float> renderLoopAudio (const SampleSlots& slots, const ParameterSnapshot& params,
                                          const std::vector<PatternEvent>& events, double sampleRate, double bpm,
                                          double loopBeats)
{
    const juce::ScopedNoDenormals noDenormals;

    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const double loopSamples = std::round (loopBeats / beatsPerSample);

    // Also refuses a tempo or rate of 0, negative or not finite, which give no finite loop.
    if (! isUsableRate (sampleRate) || ! (loopSamples >= 0.0 && loopSamples <= maxLoopSeconds * sampleRate)
        || 2.0 * loopSamples > std::numeric_limits<int>::max())
        return refused();

    try
    {
        const int loopLength = static_cast<int> (loopSamples);
        juce::AudioBuffer<float> audio (2, loopLength);
        OfflineEngine session (slots, sampleRate);

        // Each pass has its own run of blocks, so both start on a block boundary. The engine applies
        // events at the start of its 64-sample control steps, counted from each block's start: with
        // one run of blocks over both passes, a loop length that is no multiple of 64 would shift the
        // second pass's notes against the first's and leave a click where the file wraps.
        for (int pass = 0; pass < 2; ++pass)
        {
            // The second pass's notes draw the first pass's random phases and detune, so a note held
            // across the loop's end (heard at the file's start as the first pass's tail) meets itself
            // where the file wraps.
            if (pass == 1)
                session.restartVoiceSeeds();

            for (int offset = 0; offset < loopLength; offset += blockSize)
            {
                const int o = pass * loopLength + offset;
                const int m = std::min (blockSize, loopLength - offset);
                addLoopEvents (session.blockMidi(), events, loopBeats, o, m, beatsPerSample);
                session.render (m, params, { bpm, true, o * beatsPerSample });

                // Only the second pass is kept; the first lays down the tails it starts with.
                if (pass == 1)
                    session.copyTo (audio, offset, 0, m);
            }
        }

        return audio;
    }
    catch (const std::bad_alloc&)
    {
        return refused();
    }
}

void trimAndFadeOneShot (juce::AudioBuffer<float>& audio, int64_t hold, double sampleRate)
{
    const int total = audio.getNumSamples();
    int end = total;
    while (end - trimStep > hold && audio.getMagnitude (end - trimStep, trimStep) < silenceLevel)
        end -= trimStep;

    const int length = end <= 0 ? 1 : std::min (end, total);
    audio.setSize (audio.getNumChannels(), length, true, true);

    const int fade = std::min (static_cast<int> (fadeSeconds * sampleRate), length);
    if (fade > 0)
        audio.applyGainRamp (length - fade, fade, 1.0f, 0.0f);
}

void normaliseToPeak (juce::AudioBuffer<float>& buffer, float target)
{
    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    if (peak > 1.0e-6f)
        buffer.applyGain (target / peak);
}
