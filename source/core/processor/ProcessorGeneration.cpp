#include "core/processor/PrismKilnAudioProcessor.h"

#include "core/generator/Mutation.h"
#include "core/generator/PatternGenerator.h"
#include "core/generator/SoundName.h"
#include "core/generator/StyleTable.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
constexpr int numPatternMemories = 4;
constexpr double patternBeats = 16.0;

// New seeds keep the low 47 bits: never negative, and exact wherever a seed passes through a double.
constexpr int64_t newSeedMask = 0x7FFFFFFFFFFF;

// Energy and Dark-Bright count as changed only beyond this, so a value that moved by no more
// than rounding does not redesign the sound.
constexpr float inputTolerance = 0.0001f;

/** One generator for the whole program, seeded randomly when first used; Surprise Me keeps
    its own so that its picks do not disturb the seeds drawn from the system generator. */
juce::Random& surpriseRandom()
{
    static juce::Random random;
    return random;
}

int limitMemoryIndex (int index) { return juce::jlimit (0, numPatternMemories - 1, index); }

int rawChoice (const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return static_cast<int> (parameters.getRawParameterValue (id)->load());
}
} // namespace

//==============================================================================
int64_t PrismKilnAudioProcessor::getCurrentSeed() const
{
    const auto lock = lockMessageSide();
    return seedHistory.empty() ? 1 : seedHistory[(size_t) seedIndex];
}

void PrismKilnAudioProcessor::generateNewSound()
{
    const auto lock = lockMessageSide();
    seedHistory.resize ((size_t) seedIndex + 1);
    seedHistory.push_back (juce::Random::getSystemRandom().nextInt64() & newSeedMask);

    if ((int) seedHistory.size() > maxSeedHistory)
        seedHistory.erase (seedHistory.begin());

    seedIndex = (int) seedHistory.size() - 1;
    applySeed (seedHistory.back());
    commitPlaybackEvents();
    announceNonParameterChange();
}

void PrismKilnAudioProcessor::previousSound()
{
    const auto lock = lockMessageSide();
    if (seedIndex <= 0)
        return;

    --seedIndex;
    applySeed (getCurrentSeed());
    commitPlaybackEvents();
    announceNonParameterChange();
}

void PrismKilnAudioProcessor::nextSound()
{
    const auto lock = lockMessageSide();
    if (seedIndex + 1 >= (int) seedHistory.size())
        return;

    ++seedIndex;
    applySeed (getCurrentSeed());
    commitPlaybackEvents();
    announceNonParameterChange();
}

//==============================================================================
void PrismKilnAudioProcessor::applySeed (int64_t seed)
{
    const auto lock = lockMessageSide();
    const auto p = readParameterSnapshot (parameters);

    std::array<bool, 4> loaded {};
    for (size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = slots[i] != nullptr;

    applySoundDesign (designFromSeed (p.type, p.energy, p.character, seed, loaded, p.style));
    rememberGenerationInputs();
}

void PrismKilnAudioProcessor::applySoundDesign (const SoundDesign& design)
{
    const auto lock = lockMessageSide();
    for (const auto& entry : design.values)
        setParameterValue (entry.paramId, entry.value);

    // After the parameters, so a snapshot never pairs the new pattern with the old values.
    gatePattern = design.gatePattern;
}

void PrismKilnAudioProcessor::setParameterValue (const juce::String& parameterID, float realValue)
{
    const auto lock = lockMessageSide();
    // The instrument's own writes open no change gesture: the undo history turns the
    // whole burst into one step.
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void PrismKilnAudioProcessor::rememberGenerationInputs()
{
    const auto lock = lockMessageSide();
    const auto p = readParameterSnapshot (parameters);
    lastType = p.type;
    lastStyle = p.style;
    lastEnergy = p.energy;
    lastCharacter = p.character;
}

//==============================================================================
void PrismKilnAudioProcessor::mutateSound()
{
    const auto lock = lockMessageSide();
    // Unlike a new seed, a mutation seed uses all 64 bits: it is never stored.
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    applySoundDesign (mutateDesign (getParameterSnapshot(), seed));
}

void PrismKilnAudioProcessor::surpriseMe()
{
    const auto lock = lockMessageSide();
    const auto numStyles = (int) getStyleTable().size();
    const auto current = rawChoice (parameters, ParameterIDs::style);

    int style = current;
    while (style == current)
        style = surpriseRandom().nextInt (numStyles - 1) + 1; // 1 ... n - 1: never "Free"

    setParameterValue (ParameterIDs::style, (float) style);
    applyStylePreset (style);
    generateNewSound();
}

void PrismKilnAudioProcessor::applyStylePreset (int styleIndex)
{
    const auto lock = lockMessageSide();
    const auto numStyles = (int) getStyleTable().size();
    const auto& style = getStyleTable()[(size_t) juce::jlimit (0, numStyles - 1, styleIndex)];

    // A drum type the user picked stays: the style then shapes the drum instead.
    if (style.presetType >= 0 && ! isPercussiveType (rawChoice (parameters, ParameterIDs::type)))
        setParameterValue (ParameterIDs::type, (float) style.presetType);

    if (style.presetEnergy >= 0.0f)
        setParameterValue (ParameterIDs::energy, style.presetEnergy);

    if (style.presetCharacter >= 0.0f)
        setParameterValue (ParameterIDs::character, style.presetCharacter);

    if (style.presetOctave != 99)
        setParameterValue (ParameterIDs::octave, (float) style.presetOctave);
}

void PrismKilnAudioProcessor::handleAsyncUpdate()
{
    const auto lock = lockMessageSide();

    // A redesign that answers automation (or a load on a host's thread) is no edit of the user's,
    // so the history takes it in without a step, as it takes in the change that caused it.
    std::optional<kw::KilnHistory::UnrecordedScope> notAStep;
    if (inputsChangedElsewhere.exchange (false))
        notAStep.emplace (undoHistory);

    auto p = readParameterSnapshot (parameters);

    if (p.style != lastStyle)
    {
        applyStylePreset (p.style);
        applySeed (getCurrentSeed());
        p = readParameterSnapshot (parameters);
    }

    if (p.type != lastType || std::abs (p.energy - lastEnergy) > inputTolerance
        || std::abs (p.character - lastCharacter) > inputTolerance)
        applySeed (getCurrentSeed());

    // Key and scale shape only the pattern, so it is rebuilt whatever changed.
    commitPlaybackEvents();
}

juce::String PrismKilnAudioProcessor::getSoundName() const
{
    const auto lock = lockMessageSide();
    const auto p = readParameterSnapshot (parameters);
    return makeSoundName (p.type, p.energy, p.character, p.style);
}

void PrismKilnAudioProcessor::setPreviewPlaying (bool play)
{
    const auto lock = lockMessageSide();
    const bool wasPlaying = previewPlaying.load();

    // The request is stored before the flag, so the first block that sees the new state
    // also sees its request.
    if (play && ! wasPlaying)
        previewRestartRequested = true;
    else if (! play && wasPlaying)
        previewStopRequested = true;

    previewPlaying = play;
}

//==============================================================================
void PrismKilnAudioProcessor::storePatternInSlot (int memoryIndex)
{
    const auto lock = lockMessageSide();
    // Generated afresh from the current sound, even while the chain plays other memories.
    const auto p = readParameterSnapshot (parameters);
    patterns[(size_t) limitMemoryIndex (memoryIndex)]
        = generatePattern (p.type, p.key, p.scale, p.energy, getCurrentSeed(), p.style);
    commitPlaybackEvents();
    announceNonParameterChange();
}

void PrismKilnAudioProcessor::clearPatternSlot (int memoryIndex)
{
    const auto lock = lockMessageSide();
    patterns[(size_t) limitMemoryIndex (memoryIndex)].clear();
    commitPlaybackEvents();
    announceNonParameterChange();
}

bool PrismKilnAudioProcessor::isPatternStored (int memoryIndex) const
{
    const auto lock = lockMessageSide();
    return memoryIndex >= 0 && memoryIndex < numPatternMemories && ! patterns[(size_t) memoryIndex].empty();
}

int PrismKilnAudioProcessor::countStoredPatterns() const
{
    const auto lock = lockMessageSide();
    return (int) std::count_if (patterns.begin(), patterns.end(), [] (const auto& p) { return ! p.empty(); });
}

void PrismKilnAudioProcessor::setChainEnabled (bool on)
{
    const auto lock = lockMessageSide();
    chainEnabled = on;
    previewRestartRequested = true; // also when unchanged: a playing preview starts again at beat 0
    commitPlaybackEvents();
    announceNonParameterChange();
}

void PrismKilnAudioProcessor::collectPlaybackEvents (std::vector<PatternEvent>& events, double& loopBeats) const
{
    const auto lock = lockMessageSide();
    events.clear();
    loopBeats = patternBeats;

    if (! chainEnabled || countStoredPatterns() == 0)
    {
        const auto p = readParameterSnapshot (parameters);
        events = generatePattern (p.type, p.key, p.scale, p.energy, getCurrentSeed(), p.style);
        return;
    }

    // Stored memories follow each other without gaps: with A and C stored, C starts at beat 16.
    int position = 0;
    for (const auto& memory : patterns)
    {
        if (memory.empty())
            continue;

        for (auto event : memory)
        {
            event.startBeats += patternBeats * position;
            events.push_back (event);
        }

        ++position;
    }

    loopBeats = patternBeats * position;
}

void PrismKilnAudioProcessor::commitPlaybackEvents()
{
    const auto lock = lockMessageSide();
    // Generating runs outside the handoff lock; only the copy happens under it.
    std::vector<PatternEvent> events;
    double loopBeats = patternBeats;
    collectPlaybackEvents (events, loopBeats);
    handoff.commitEvents (events, loopBeats);
}
