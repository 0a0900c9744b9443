#include "core/processor/PrismKilnAudioProcessor.h"

#include "core/generator/FixedTables.h"
#include "core/generator/StyleTable.h"
#include "core/processor/MidiEventBudget.h"
#include "ui/PrismKilnEditor.h"

#include <numeric>

PrismKilnAudioProcessor::PrismKilnAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout()),
      undoHistory (*this),
      keyLink ("Ostrel Prism Weld"),
      snapshotReader (parameters)
{
    std::iota (noteMap.begin(), noteMap.end(), 0);
    getScaleIntervals (0); // the scale tables are built on first use; never let that be on the audio thread
    getStyleTable();       // likewise the style table, which the loudness trim reads on the audio thread

    for (const auto* id : generationInputIds)
        parameters.addParameterListener (id, this);

    // What the history brings back stays as it was: the restored type, style, energy and character
    // become the generation inputs, so the update that the restored values queue applies no preset
    // and redesigns nothing. It still renews the pattern, which follows the restored values and the
    // current seed like after any change of key or scale.
    undoHistory.onRestored = [this] { rememberGenerationInputs(); };

    seedHistory.push_back (initialSeed);
    seedIndex = 0;
    {
        // The sound a new instance starts with is no step: there is nothing before it to go back to.
        const kw::KilnHistory::UnrecordedScope notAStep (undoHistory);
        applySeed (initialSeed);
    }
    commitPlaybackEvents();

    // Room for the most a block can carry: the host's events it takes in and the preview's on top,
    // in the engine's MIDI and in each piece of a narrow buffer; the preview's alone in its output.
    constexpr int blockEvents = maxInputMidiEventsPerBlock + maxPreviewMidiEventsPerBlock;
    engineMidi.ensureSize ((size_t) (blockEvents * MidiEventBudget::bytesPerShortEvent));
    previewMidi.ensureSize ((size_t) (maxPreviewMidiEventsPerBlock * MidiEventBudget::bytesPerShortEvent));
    narrowMidi.ensureSize ((size_t) (blockEvents * MidiEventBudget::bytesPerShortEvent));
    startTimer (2000);

    // Bound last, so that the link takes the starting key and scale as its last-seen values
    // rather than as a change to publish.
    keyLink.bindParameters (parameters.getParameter (ParameterIDs::key), parameters.getParameter (ParameterIDs::scale),
                            parameters.getParameter (ParameterIDs::link));
}

PrismKilnAudioProcessor::~PrismKilnAudioProcessor()
{
    // Stop the sweep and the pending update before any member goes, so neither can run on a
    // half-destroyed pool.
    stopTimer();
    cancelPendingUpdate();

    for (const auto* id : generationInputIds)
        parameters.removeParameterListener (id, this);
}

//==============================================================================
const juce::String PrismKilnAudioProcessor::getName() const { return "Ostrel Prism Weld"; }
double PrismKilnAudioProcessor::getTailLengthSeconds() const { return 3.0; }
bool PrismKilnAudioProcessor::acceptsMidi() const { return true; }
bool PrismKilnAudioProcessor::producesMidi() const { return true; }
bool PrismKilnAudioProcessor::hasEditor() const { return true; }
int PrismKilnAudioProcessor::getNumPrograms() { return 1; }
int PrismKilnAudioProcessor::getCurrentProgram() { return 0; }
void PrismKilnAudioProcessor::setCurrentProgram (int) {}
const juce::String PrismKilnAudioProcessor::getProgramName (int) { return {}; }
void PrismKilnAudioProcessor::changeProgramName (int, const juce::String&) {}
void PrismKilnAudioProcessor::releaseResources() {}

juce::AudioProcessorEditor* PrismKilnAudioProcessor::createEditor()
{
    return new PrismKilnEditor (*this);
}

bool PrismKilnAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.outputBuses.isEmpty() && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void PrismKilnAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    engine.prepare (sampleRate);
    handoff.requestFullCopy();
}

// Audio thread (or while no block runs): every voice and tail stops, the echo, reverb and filter states
// start from silence, and the pedal, bend and mod wheel are back at rest. The preview, its position and
// the handed-off data stay as they are.
void PrismKilnAudioProcessor::reset()
{
    engine.reset();
}

// Audio thread, between blocks.
void PrismKilnAudioProcessor::chokeNotes (int inputNote) noexcept
{
    engine.chokeNote (inputNote < 0 ? -1 : noteMap[(size_t) (inputNote & 0x7f)]);
}

void PrismKilnAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadStateInformation (data, sizeInBytes);
}

// Any thread. The wrapper's listener decides how the news reaches the host.
void PrismKilnAudioProcessor::announceNonParameterChange()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
// Runs on any thread, the audio thread included: one atomic store and a trigger.
void PrismKilnAudioProcessor::parameterChanged (const juce::String&, float)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        inputsChangedElsewhere = true;

    triggerAsyncUpdate();
}

void PrismKilnAudioProcessor::timerCallback()
{
    const auto lock = lockMessageSide();
    samplePool.sweep();
}

ParameterSnapshot PrismKilnAudioProcessor::getParameterSnapshot() const noexcept
{
    auto snapshot = snapshotReader.read();
    snapshot.gatePattern = gatePattern.load();
    return snapshot;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PrismKilnAudioProcessor();
}
