#include "core/processor/PreviewNoteSchedule.h"

#include <algorithm>

void PreviewNoteSchedule::forgetAll() noexcept
{
    held.fill (HeldNote {});
}

// Audio thread.
void PreviewNoteSchedule::endAllAtStart (juce::MidiBuffer& engineMidi, juce::MidiBuffer& output) noexcept
{
    for (int note = 0; note < (int) held.size(); ++note)
        if (held[(size_t) note].held)
            send (0x80, note, 0, 0, engineMidi, output);

    forgetAll();
}

// Audio thread.
void PreviewNoteSchedule::beginBlock (double firstBeat, double beatsPerSampleIn, int numSamples) noexcept
{
    blockStart = firstBeat;
    beatsPerSample = beatsPerSampleIn;
    blockLength = numSamples;
    blockEnd = firstBeat + numSamples * beatsPerSampleIn;
    strikeCount = 0;
}

// Audio thread.
void PreviewNoteSchedule::addStrike (double beat, int note, int velocity, double lengthBeats) noexcept
{
    if (strikeCount == maxStrikesPerBlock)
        return;

    // A negative or missing length is a note that ends where it starts, never one that ends before it.
    const double endBeat = lengthBeats > 0.0 ? beat + lengthBeats : beat;
    strikes[(size_t) strikeCount] = { sampleOffset (beat), strikeCount, note & 0x7f, velocity, endBeat };
    ++strikeCount;
}

// Audio thread. The strikes are sorted in place (std::sort does not allocate) because the pattern's events
// stand in any order, and a key's held note can only be judged in time order.
void PreviewNoteSchedule::writeBlock (juce::MidiBuffer& engineMidi, juce::MidiBuffer& output) noexcept
{
    std::sort (strikes.begin(), strikes.begin() + strikeCount,
               [] (const Strike& a, const Strike& b) { return a.sample != b.sample ? a.sample < b.sample : a.order < b.order; });

    for (int i = 0; i < strikeCount; ++i)
    {
        const auto& strike = strikes[(size_t) i];
        endHeldNotes (strike.sample, engineMidi, output);
        auto& key = held[(size_t) strike.note];

        // A note-on of velocity 0 is itself a note-off to every receiver: it ends the held note and holds nothing.
        if (key.held && strike.velocity > 0)
            send (0x80, strike.note, 0, strike.sample, engineMidi, output);

        send (0x90, strike.note, strike.velocity, strike.sample, engineMidi, output);
        key = { strike.velocity > 0, strike.endBeat };
    }

    endHeldNotes (blockLength - 1, engineMidi, output);
}

// Audio thread. Ends, each at its own sample, the held notes whose end falls in this block no later than
// upToSample.
void PreviewNoteSchedule::endHeldNotes (int upToSample, juce::MidiBuffer& engineMidi, juce::MidiBuffer& output) noexcept
{
    for (int note = 0; note < (int) held.size(); ++note)
    {
        auto& key = held[(size_t) note];

        if (key.held && key.endBeat < blockEnd)
        {
            const int sample = sampleOffset (key.endBeat);

            if (sample <= upToSample)
            {
                send (0x80, note, 0, sample, engineMidi, output);
                key.held = false;
            }
        }
    }
}

int PreviewNoteSchedule::sampleOffset (double beat) const noexcept
{
    return juce::jlimit (0, blockLength - 1, static_cast<int> ((beat - blockStart) / beatsPerSample));
}

// Audio thread.
void PreviewNoteSchedule::send (juce::uint8 status, int note, int velocity, int sample, juce::MidiBuffer& engineMidi,
                                juce::MidiBuffer& output) noexcept
{
    const juce::uint8 bytes[3] = { status, static_cast<juce::uint8> (note & 0x7f), static_cast<juce::uint8> (velocity) };
    engineMidi.addEvent (bytes, 3, sample);
    output.addEvent (bytes, 3, sample);
}
