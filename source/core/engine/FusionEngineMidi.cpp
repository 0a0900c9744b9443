#include "core/engine/FusionEngine.h"

namespace
{
constexpr int sustainController = 64;
constexpr int modWheelController = 1;
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;
} // namespace

// Runs on the audio thread. Reads the raw bytes so that no message object (which may allocate for long
// system-exclusive data) is ever built here; the MIDI channel is ignored.
void FusionEngine::handleMidiEvent (const uint8_t* data, int numBytes, const ParameterSnapshot& params) noexcept
{
    if (numBytes < 3)
        return;

    const int status = data[0] & 0xF0;
    const int first = data[1] & 0x7F;
    const int second = data[2] & 0x7F;

    if (status == 0x90 && second > 0)
    {
        startNote (first, (float) second / 127.0f, params);
    }
    else if (status == 0x80 || status == 0x90)
    {
        if (sustainPedal)
        {
            for (auto& voice : voices)
                if (voice.active && ! voice.releasing && voice.note == first)
                    voice.sustained = true;
        }
        else
        {
            stopNote (first);
        }
    }
    else if (status == 0xB0)
    {
        if (first == sustainController)
        {
            sustainPedal = second >= 64;

            if (! sustainPedal)
                releaseSustainedVoices();
        }
        else if (first == modWheelController)
        {
            modWheel = (float) second / 127.0f; // feeds the motion, which waits for the next control step
        }
        else if (first == allSoundOffController)
        {
            allNotesOff (true);
        }
        else if (first == allNotesOffController)
        {
            allNotesOff (false);
        }
    }
    else if (status == 0xE0)
    {
        pitchBend = (float) ((second * 128 + first) - 8192) / 8192.0f * 2.0f;
        rejoinMelodicVoices();
    }
}

// Runs on the audio thread. A bend reaches sounding notes where it is applied, not only at the next control
// step: each melodic voice makes its frequencies again before its next sample. However many bends a piece
// of a block holds, a voice rejoins once before it renders, and its level's table is still built at most
// once per step. A drum hit keeps the pitch it started with, and the grains of the step, rendered ahead
// when the voice joined it, keep theirs until the next step.
void FusionEngine::rejoinMelodicVoices() noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.drumType < 0)
            voice.stepTick = 0;
}

// Runs on the audio thread.
void FusionEngine::stopNote (int note) noexcept
{
    for (auto& voice : voices)
    {
        if (voice.active && ! voice.releasing && voice.note == note)
        {
            voice.releasing = true;
            voice.ampEnv.noteOff();
            voice.filterEnv.noteOff();
        }
    }
}

// Runs on the audio thread.
void FusionEngine::releaseSustainedVoices() noexcept
{
    for (auto& voice : voices)
    {
        if (voice.active && voice.sustained)
        {
            voice.releasing = true;
            voice.sustained = false;
            voice.ampEnv.noteOff();
            voice.filterEnv.noteOff();
        }
    }
}

// Runs on the audio thread.
void FusionEngine::allNotesOff (bool immediate) noexcept
{
    if (immediate)
    {
        chokeNote (-1);
    }
    else
    {
        for (auto& voice : voices)
        {
            if (voice.active)
            {
                voice.ampEnv.noteOff();
                voice.filterEnv.noteOff();
                voice.releasing = true;
                voice.sustained = false;
            }
        }
    }

    sustainPedal = false;
}

// Runs on the audio thread.
void FusionEngine::chokeNote (int note) noexcept
{
    for (auto& voice : voices)
        if (voice.active && (note < 0 || voice.note == note))
            silenceVoice (voice);
}

// Runs on the audio thread.
void FusionEngine::silenceVoice (Voice& voice) noexcept
{
    voice.active = false;
    voice.sustained = false;
    voice.ampEnv.reset();
    voice.filterEnv.reset();
}

// Runs on the audio thread.
void FusionEngine::startNote (int note, float velocity, const ParameterSnapshot& params) noexcept
{
    if (isPercussiveType (params.type))
    {
        startDrumHit (note, velocity, params);
        return;
    }

    bool retrigger = false;
    Voice& voice = chooseVoiceFor (note, retrigger);
    const bool wasReleasing = retrigger && voice.releasing;

    voice.velocity = velocity;
    voice.active = true;
    voice.releasing = false;
    voice.sustained = false;
    voice.drumType = -1;
    voice.note = note;
    voice.carried = false;
    seedVoice (voice);
    setUpUnison (voice, retrigger, params);
    voice.stepTick = 0; // its level and step constants are made afresh before its next sample

    // A retrigger keeps phases, filter state, grains and the envelopes' levels, so it never clicks.
    if (! retrigger)
    {
        voice.subPhase = 0.0;
        voice.ic1 = {};
        voice.ic2 = {};
        for (auto& grain : voice.grains)
            grain.active = false;
        voice.grainCountdown = 0.0;
        voice.grainTick = 0; // what the old note's grains rendered ahead is not this note's
        voice.ampEnv.reset();
        voice.filterEnv.reset();
    }

    startEnvelopes (voice, wasReleasing, params);
    voice.coefCountdown = 0;
}

// Runs on the audio thread. First match wins: the same note (a retrigger, unless the voice is carried over
// from an earlier loop pass), a free voice, the oldest releasing voice, the oldest voice.
FusionEngine::Voice& FusionEngine::chooseVoiceFor (int note, bool& retrigger) noexcept
{
    retrigger = false;

    for (auto& voice : voices)
    {
        if (voice.active && voice.note == note && ! voice.carried)
        {
            retrigger = true;
            return voice;
        }
    }

    for (auto& voice : voices)
        if (! voice.active)
            return voice;

    Voice* oldestReleasing = nullptr;
    Voice* oldest = &voices[0];

    for (auto& voice : voices)
    {
        if (voice.releasing && (oldestReleasing == nullptr || voice.age < oldestReleasing->age))
            oldestReleasing = &voice;

        if (voice.age < oldest->age)
            oldest = &voice;
    }

    return oldestReleasing != nullptr ? *oldestReleasing : *oldest;
}

// Runs on the audio thread. The seed depends only on the note count and the note, so a fresh engine fed
// the same events renders the same audio.
void FusionEngine::seedVoice (Voice& voice) noexcept
{
    noteCounter += 1;
    seedCounter += 1;
    voice.age = noteCounter;
    const uint32_t x = (seedCounter * 0x9E3779B1u) ^ ((uint32_t) voice.note * 40503u);
    const uint32_t seed = x ^ 0x9E3779B9u;
    voice.rngState = seed != 0 ? seed : 1u;
}

// Runs on the audio thread. xorshift32 (13, 17, 5); the low 24 bits give a float in [0, 1).
float FusionEngine::nextRandom (Voice& voice) noexcept
{
    uint32_t x = voice.rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    voice.rngState = x;
    return (float) (x & 0xFFFFFFu) / 16777216.0f;
}

// Runs on the audio thread. New notes draw detune and phase alternately; a retrigger draws detune only.
void FusionEngine::setUpUnison (Voice& voice, bool retrigger, const ParameterSnapshot& params) noexcept
{
    const int count = juce::jlimit (1, maxUnison, params.unison);
    voice.unisonCount = count;

    for (int i = 0; i < count; ++i)
    {
        const auto index = (std::size_t) i;
        const float spread = count == 1 ? 0.0f : 2.0f * (float) i / (float) (count - 1) - 1.0f;
        const float r = nextRandom (voice);
        // ±1.5 cents of random detune per unit, plus a spread of up to ±50 cents across the stack.
        voice.detuneCents[index] = (r - 0.5f) * 3.0f * params.detune + 50.0f * params.detune * spread;
        equalPowerPan (spread * params.width, voice.panLeft[index], voice.panRight[index]);

        if (! retrigger)
            voice.phase[index] = count == 1 ? 0.0 : (double) nextRandom (voice) * 2048.0;
    }
}
