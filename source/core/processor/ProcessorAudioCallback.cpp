#include "core/generator/FixedTables.h"
#include "core/processor/MidiEventBudget.h"
#include "core/processor/PrismKilnAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int chromaticScale = 4;

bool isNoteOn (const juce::uint8* data, int size) noexcept
{
    return size >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
}

bool isNoteOff (const juce::uint8* data, int size) noexcept
{
    return size >= 3 && ((data[0] & 0xf0) == 0x80 || ((data[0] & 0xf0) == 0x90 && data[2] == 0));
}
} // namespace

// Audio thread. Never waits: one lock attempt for the handoff, atomics for everything else.
void PrismKilnAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    // At a rate the engine cannot play the instrument is silent, and nothing moves on (the preview's
    // position, the handoff) until the host prepares a playable one.
    if (! engine.canPlay())
    {
        buffer.clear();
        midiMessages.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();

    handoff.receive (engine.slots);
    const auto params = getParameterSnapshot();

    const auto host = readHostPosition();
    const bool synced = params.sync && host.bpm > 1.0;
    const double bpm = synced ? host.bpm : static_cast<double> (params.bpm);
    currentBpm = static_cast<float> (bpm);
    hostTempoSynced = synced;

    mapInputMidi (midiMessages, params);

    previewMidi.clear();
    engineTransport = { bpm, synced && host.playing, host.ppq };

    // A block without samples has no time for the preview: its stop and its notes wait for the next block
    // rather than go out in one that a host may drop.
    if (numSamples > 0)
    {
        if (previewStopRequested.exchange (false))
        {
            engine.allNotesOff (false); // the voices release through their envelopes
            const juce::uint8 allNotesOff[] = { 0xb0, 123, 0 };
            previewMidi.addEvent (allNotesOff, 3, 0); // to the MIDI output only
            previewNotes.forgetAll();
        }

        if (previewPlaying.load())
            runPreviewSequencer (numSamples, bpm);
    }

    if (buffer.getNumChannels() >= 2)
        engine.process (buffer, engineMidi, params, engineTransport);
    else
        renderIntoNarrowBuffer (buffer, params);

    midiMessages.clear();
    midiMessages.addEvents (previewMidi, 0, -1, 0);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

// Audio thread.
PrismKilnAudioProcessor::HostPosition PrismKilnAudioProcessor::readHostPosition() const noexcept
{
    HostPosition host;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            host.bpm = position->getBpm().orFallback (0.0);
            host.ppq = position->getPpqPosition().orFallback (0.0);
            host.playing = position->getIsPlaying();
        }
    }
    return host;
}

// Audio thread. Copies the host's MIDI into engineMidi as raw bytes, moving note-ons into the key and
// scale; a note-off follows its note-on through noteMap, whatever the snap setting says by then.
// Messages longer than three bytes (system exclusive) mean nothing to the engine and stay out, and of a
// flood beyond maxInputMidiEventsPerBlock the sound-ending events are kept first.
void PrismKilnAudioProcessor::mapInputMidi (const juce::MidiBuffer& input, const ParameterSnapshot& params) noexcept
{
    engineMidi.clear();
    const bool snap = params.keyLock && params.scale != chromaticScale;

    int soundEnding = 0;
    for (const auto event : input)
        soundEnding += MidiEventBudget::endsSound (event.data, event.numBytes) ? 1 : 0;

    MidiEventBudget budget (maxInputMidiEventsPerBlock, soundEnding);

    for (const auto event : input)
    {
        const auto* data = event.data;
        const int size = event.numBytes;

        if (size > 3 || ! budget.keep (MidiEventBudget::endsSound (data, size)))
            continue;

        if (isNoteOn (data, size) || isNoteOff (data, size))
        {
            juce::uint8 bytes[3] = { data[0], data[1], data[2] };
            const int in = data[1] & 0x7f; // a note byte above 127 from a careless host still indexes the map

            if (isNoteOn (data, size))
                noteMap[(size_t) in] = snap ? snapNoteToScale (in, params.key, params.scale) : in;

            bytes[1] = static_cast<juce::uint8> (noteMap[(size_t) in]);
            engineMidi.addEvent (bytes, 3, event.samplePosition);
        }
        else
        {
            engineMidi.addEvent (data, size, event.samplePosition);
        }
    }
}

// Audio thread. Plays the handed-off pattern: every event is checked against three loop starts, so that
// notes ending past the loop are released and events stored out of time order still play; the schedule
// then writes the block's note-offs and note-ons in time order.
void PrismKilnAudioProcessor::runPreviewSequencer (int numSamples, double bpm) noexcept
{
    if (previewRestartRequested.exchange (false))
    {
        previewPositionBeats = 0.0;
        previewNotes.endAllAtStart (engineMidi, previewMidi);
    }

    const double bps = bpm / 60.0 / currentSampleRate;
    const double p0 = previewPositionBeats;
    const double p1 = p0 + numSamples * bps;
    const double loop = handoff.getActiveLoopBeats();
    const double base = std::floor (p0 / loop) * loop;
    const double loopStarts[] = { base - loop, base, base + loop };

    const auto* events = handoff.getActiveEvents();
    const int count = handoff.getActiveEventCount();
    previewNotes.beginBlock (p0, bps, numSamples);

    for (int i = 0; i < count; ++i)
        for (const double b : loopStarts)
            if (const double t = b + events[i].startBeats; p0 <= t && t < p1)
                previewNotes.addStrike (t, events[i].note, juce::jlimit (0, 127, juce::roundToInt (events[i].velocity * 127.0f)),
                                        events[i].lengthBeats);

    previewNotes.writeBlock (engineMidi, previewMidi);

    // With the host stopped, the engine's tempo-synced parts (motion, gate) follow the preview.
    if (! engineTransport.playing)
    {
        engineTransport.playing = true;
        engineTransport.positionBeats = p0;
    }

    previewPositionBeats = p1;
}

// Audio thread. A host may hand fewer than two channels, a layout the instrument refuses: the notes still
// reach the voices and time still passes for them, and a single channel carries the mid of the stereo
// output. The engine renders into a stereo scratch, piece by piece, each with its share of the events.
void PrismKilnAudioProcessor::renderIntoNarrowBuffer (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& params) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int capacity = narrowScratch.getNumSamples();
    const double beatsPerSample = FusionEngine::blockTempo (engineTransport.bpm) / 60.0 / currentSampleRate;
    auto transport = engineTransport;
    int start = 0;

    do // once at least, so that a block without samples hands over its events too
    {
        const int length = std::min (capacity, numSamples - start);
        const bool first = start == 0;
        const bool last = start + length >= numSamples;

        narrowMidi.clear();
        for (const auto event : engineMidi)
            if ((first || event.samplePosition >= start) && (last || event.samplePosition < start + length))
                narrowMidi.addEvent (event.data, event.numBytes, event.samplePosition - start);

        juce::AudioBuffer<float> piece (narrowScratch.getArrayOfWritePointers(), 2, length);
        engine.process (piece, narrowMidi, params, transport);

        if (buffer.getNumChannels() == 1 && length > 0)
        {
            auto* out = buffer.getWritePointer (0, start);
            const auto* left = piece.getReadPointer (0);
            const auto* right = piece.getReadPointer (1);

            for (int i = 0; i < length; ++i)
                out[i] = 0.5f * (left[i] + right[i]);
        }

        transport.positionBeats += length * beatsPerSample;
        start += length;
    } while (start < numSamples);
}
