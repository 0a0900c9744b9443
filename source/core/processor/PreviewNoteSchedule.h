#pragma once

#include "core/processor/PlaybackHandoff.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The preview's notes on their way out: which note the preview holds on each key and the beat at
    which it ends, and the order in which one block's note-offs and note-ons are written.

    A key sounds once on a MIDI channel. When the pattern strikes a key again before the note it holds
    there has ended, the held note ends just before the new one, at the same sample, and its own later
    end is dropped. So every note plays its full length, or up to the next strike of its key, both in
    the engine and in the host's MIDI output, and a key's note-ons and note-offs strictly alternate.

    The audio callback's preview sequencer owns one: per block it announces the block, adds the block's
    strikes in buffer order and lets the schedule write them. Audio thread only; allocates nothing. */
class PreviewNoteSchedule
{
public:
    /** Every event of the handoff, checked against three loop starts, strikes at most once per block. */
    static constexpr int maxStrikesPerBlock = 3 * PlaybackHandoff::maxPlaybackEvents;

    /** Forgets every held note; for after an All Notes Off has ended them all. */
    void forgetAll() noexcept;

    /** Ends every held note at sample 0 of the block, in both buffers: the preview's position jumped,
        so the beats the notes wait for will not come. */
    void endAllAtStart (juce::MidiBuffer& engineMidi, juce::MidiBuffer& output) noexcept;

    /** A block of numSamples samples whose first sample lies at firstBeat; drops the previous block's strikes. */
    void beginBlock (double firstBeat, double beatsPerSample, int numSamples) noexcept;

    /** A note that starts at a beat inside the block. Strikes at one sample go out in the order they were added. */
    void addStrike (double beat, int note, int velocity, double lengthBeats) noexcept;

    /** Writes the block's note-offs and note-ons in time order to both buffers: at each sample first the
        notes that end there, then the strikes. */
    void writeBlock (juce::MidiBuffer& engineMidi, juce::MidiBuffer& output) noexcept;

private:
    struct HeldNote
    {
        bool held = false;
        double endBeat = 0.0;
    };

    struct Strike
    {
        int sample;
        int order;
        int note;
        int velocity;
        double endBeat;
    };

    int sampleOffset (double beat) const noexcept;
    void endHeldNotes (int upToSample, juce::MidiBuffer& engineMidi, juce::MidiBuffer& output) noexcept;
    static void send (juce::uint8 status, int note, int velocity, int sample, juce::MidiBuffer& engineMidi,
                      juce::MidiBuffer& output) noexcept;

    std::array<HeldNote, 128> held {};
    std::array<Strike, maxStrikesPerBlock> strikes {};
    int strikeCount = 0;

    double blockStart = 0.0, blockEnd = 0.0, beatsPerSample = 1.0;
    int blockLength = 0;
};
