#include "core/processor/OfflineRender.h"

#include "core/engine/FusionEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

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

// A loop is played pass after pass until its end sounds as the previous pass's end did: the tails
// that reach into a pass (releases, echo repeats, the reverb) have then settled, and the last pass
// loops into its own start as it continued into the next pass. Most loops settle at the second
// pass; a long echo or reverb at a fast tempo takes a few more. The limit only guards against a
// sound that never settles.
constexpr int maxLoopPasses = 8;
constexpr int settleWindow = 512;          // samples at a pass's end compared with the previous pass's
constexpr float settleTolerance = 1.0e-4f; // of the pass's peak: -80 dB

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

    void startLoopPass() noexcept { engine->startLoopPass(); }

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

/** One note event of a loop render, at a sample of the whole render. */
struct LoopNote
{
    int64_t sample;
    bool on;
    int note;
    int velocity;
};

/** A note-on or note-off of one event of one pass; `id` = pass × number of events + event index. */
struct LoopCandidate
{
    int64_t sample;
    bool on;
    int id;
};

/** The note-ons and note-offs of `passes` passes in playing order: by sample, note-offs before
    note-ons (a note that ends where another begins is released before the new one starts), then
    in the order of passes and of the list. Each pass places the events by their time within the
    loop, so that every pass plays them at the same samples; a time past the loop's end falls into
    the next pass, one before its start or after the last pass is left out. */
std::vector<LoopCandidate> collectLoopCandidates (const std::vector<PatternEvent>& events, double loopBeats,
                                                  int loopLength, double beatsPerSample, int passes)
{
    const auto sampleOf = [&] (int pass, double beats) -> int64_t {
        if (! (beats >= 0.0))
            return -1;
        const double wraps = std::floor (beats / loopBeats);
        if (! (wraps < passes))
            return -1;
        return (int64_t) ((double) pass + wraps) * loopLength + (int64_t) ((beats - wraps * loopBeats) / beatsPerSample);
    };

    const int count = (int) events.size();
    std::vector<LoopCandidate> candidates;
    candidates.reserve ((size_t) (2 * count * passes));

    for (int pass = 0; pass < passes; ++pass)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& e = events[(size_t) i];
            for (const bool on : { false, true })
                if (const auto sample = sampleOf (pass, e.startBeats + (on ? 0.0 : e.lengthBeats)); sample >= 0)
                    candidates.push_back ({ sample, on, pass * count + i });
        }
    }

    std::sort (candidates.begin(), candidates.end(), [] (const LoopCandidate& a, const LoopCandidate& b) {
        return std::tie (a.sample, a.on, a.id) < std::tie (b.sample, b.on, b.id);
    });

    return candidates;
}

/** Every note event of `passes` passes of the loop, in playing order (collectLoopCandidates).
    A note-on for a key that an earlier note still holds releases that note at the same sample, and
    the earlier note's own note-off is dropped: the engine retriggers the held voice, and the old
    note's note-off would then cut the new note short. */
std::vector<LoopNote> scheduleLoopNotes (const std::vector<PatternEvent>& events, double loopBeats, int loopLength,
                                         double beatsPerSample, int passes)
{
    const auto candidates = collectLoopCandidates (events, loopBeats, loopLength, beatsPerSample, passes);
    const int count = (int) events.size();

    std::array<int, 128> holder; // the note (its id) that holds each key, or -1
    holder.fill (-1);
    std::vector<bool> cutShort ((size_t) (count * passes), false);
    std::vector<LoopNote> notes;
    notes.reserve (candidates.size() * 2);

    for (const auto& c : candidates)
    {
        const auto& e = events[(size_t) (c.id % count)];
        const int key = e.note & 0x7f;
        auto& held = holder[(size_t) key];

        if (c.on)
        {
            if (held >= 0)
            {
                notes.push_back ({ c.sample, false, key, 0 });
                cutShort[(size_t) held] = true;
            }

            const int velocity = midiVelocity (e.velocity);
            notes.push_back ({ c.sample, true, key, velocity });
            held = velocity > 0 ? c.id : -1; // velocity 0 is a note-off
        }
        else if (! cutShort[(size_t) c.id])
        {
            if (held == c.id)
                held = -1;
            notes.push_back ({ c.sample, false, key, 0 });
        }
    }

    return notes;
}

/** One pass of the loop into `audio`, which holds the loop's length. Every pass has its own run of
    blocks and the same transport positions, so each meets the engine's 64-sample control steps, the
    motion and the gate exactly as the first did. */
void renderLoopPass (OfflineEngine& session, const std::vector<LoopNote>& notes, std::vector<LoopNote>::const_iterator& next,
                     int pass, juce::AudioBuffer<float>& audio, const ParameterSnapshot& params, double bpm,
                     double beatsPerSample)
{
    const int loopLength = audio.getNumSamples();

    for (int offset = 0; offset < loopLength; offset += blockSize)
    {
        const int m = std::min (blockSize, loopLength - offset);
        const int64_t blockStart = (int64_t) pass * loopLength + offset;

        for (; next != notes.cend() && next->sample < blockStart + m; ++next)
            addNote (session.blockMidi(), next->on ? noteOnStatus : noteOffStatus, next->note, next->velocity,
                     (int) (next->sample - blockStart));

        session.render (m, params, { bpm, true, offset * beatsPerSample });
        session.copyTo (audio, offset, 0, m);
    }
}

void keepEnd (const juce::AudioBuffer<float>& audio, juce::AudioBuffer<float>& end)
{
    const int length = end.getNumSamples();
    for (int channel = 0; channel < 2; ++channel)
        end.copyFrom (channel, 0, audio, channel, audio.getNumSamples() - length, length);
}

/** True when the pass ends within the tolerance of the previous pass's end. */
bool endsAlike (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& previousEnd)
{
    const int length = previousEnd.getNumSamples();
    const int start = audio.getNumSamples() - length;
    const float tolerance = settleTolerance * audio.getMagnitude (0, audio.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            if (std::abs (audio.getSample (channel, start + i) - previousEnd.getSample (channel, i)) > tolerance)
                return false;

    return true;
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
        if (loopLength == 0)
            return audio;

        OfflineEngine session (slots, sampleRate);

        const auto notes = scheduleLoopNotes (events, loopBeats, loopLength, beatsPerSample, maxLoopPasses);
        auto next = notes.cbegin();
        juce::AudioBuffer<float> previousEnd (2, std::min (settleWindow, loopLength));

        for (int pass = 0; pass < maxLoopPasses; ++pass)
        {
            if (pass > 0)
                session.startLoopPass();

            renderLoopPass (session, notes, next, pass, audio, params, bpm, beatsPerSample);

            if (pass > 0 && endsAlike (audio, previousEnd))
                break;

            keepEnd (audio, previousEnd);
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
