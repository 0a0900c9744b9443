#pragma once

#include "core/engine/FusionEngine.h"
#include "core/generator/PatternEvent.h"
#include "core/generator/SoundDesign.h"
#include "core/processor/Parameters.h"
#include "core/processor/PlaybackHandoff.h"
#include "core/processor/PreviewNoteSchedule.h"
#include "core/processor/SampleKeepAlivePool.h"
#include "kit/KilnHistory.h"
#include "kit/KilnLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

/** The instrument as the framework sees it: one per running instance, made by
    createPluginFilter and owned by the wrapper (standalone shell, VST3 or CLAP).

    It owns every other object of the instrument and is the one place where the message
    thread and the audio thread meet: samples and pattern events cross through the
    PlaybackHandoff, and replaced samples stay in the keep-alive pool until the message
    thread's sweep finds that nothing else holds them. */
class PrismKilnAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener,
                                public juce::AsyncUpdater,
                                public juce::Timer
{
public:
    static constexpr int maxPlaybackEvents = PlaybackHandoff::maxPlaybackEvents;
    static constexpr int maxSeedHistory = 200;
    static constexpr int64_t initialSeed = 20240611;

    /** The host's MIDI events one block takes in. Beyond it the block drops events, keeping those
        that end sound first (MidiEventBudget), so the MIDI buffers never grow on the audio thread. */
    static constexpr int maxInputMidiEventsPerBlock = 4096;
    /** More than the preview can write in one block: 128 notes ended at a restart, two messages for
        each of its strikes, 128 notes ended in time and one All Notes Off. */
    static constexpr int maxPreviewMidiEventsPerBlock = 4096;

    PrismKilnAudioProcessor();
    ~PrismKilnAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** The saved state's reader: true when the state was restored, false when it was refused (not
        ours, unreadable, or memory ran out part-way). setStateInformation is this without the answer.
        Like it, it announces nothing to the host. */
    bool loadStateInformation (const void* data, int sizeInBytes);

    /** Audio thread, between blocks: ends every voice of this input note at once, without a release;
        -1 ends every voice. The note is the one a note-off of this note would release. */
    void chokeNotes (int inputNote) noexcept;

    //==============================================================================
    /** Message thread: hands the current slots to the audio thread. */
    void publishSlots();

    //==============================================================================
    // Sample slots (message thread). Each reports its outcome in `status`.

    /** Reads and analyses the file into slot 0 ... 3; an index outside that changes nothing. */
    bool loadSampleIntoSlot (int index, const juce::File& file, juce::String& status);
    void clearSampleSlot (int index);
    /** Cuts one loop at its hits into the four slots. */
    bool sliceLoopIntoSlots (const juce::File& file, juce::String& status);

    /** The current parameter values with the current gate pattern. Safe on any thread. */
    ParameterSnapshot getParameterSnapshot() const noexcept;

    PlaybackHandoff& getHandoff() noexcept { return handoff; }

    //==============================================================================
    // Generation control and pattern memories (message thread).

    /** Forks the seed history after the current seed, appends a new 47-bit seed, redesigns, commits. */
    void generateNewSound();
    /** One step back or forward in the seed history; does nothing at either end. */
    void previousSound();
    void nextSound();

    /** Designs from the seed and the current type, energy, character, style and loaded slots. */
    void applySeed (int64_t seed);
    void applySoundDesign (const SoundDesign& design);
    /** Sets one parameter by its real value (snapped to its range); unknown IDs are ignored. */
    void setParameterValue (const juce::String& parameterID, float realValue);
    void rememberGenerationInputs();

    /** A small seeded variation of the current parameters; history and pattern stay. */
    void mutateSound();
    /** Picks another style than the current one (never "Free"), applies its preset and generates. */
    void surpriseMe();
    /** The style's preset type, energy, character and octave; a percussive type stays. */
    void applyStylePreset (int styleIndex);

    juce::String getSoundName() const;
    void setPreviewPlaying (bool play);

    /** Memory indices are limited to 0 ... 3 (A ... D). */
    void storePatternInSlot (int memoryIndex);
    void clearPatternSlot (int memoryIndex);
    /** False for an index outside 0 ... 3. */
    bool isPatternStored (int memoryIndex) const;
    int countStoredPatterns() const;
    void setChainEnabled (bool on);

    /** What the preview plays and the loop export renders: the stored memories one after
        another while chained, else the current sound's sixteen-beat pattern. */
    void collectPlaybackEvents (std::vector<PatternEvent>& events, double& loopBeats) const;
    /** Collects the playback events and hands them to the audio thread. */
    void commitPlaybackEvents();

    /** The seed of the current sound (1 when the history is empty). */
    int64_t getCurrentSeed() const;

    //==============================================================================
    // Offline renders into 24-bit WAV files in the export folder (message thread). Each returns
    // the written file under a name no earlier export has, or an empty file when none was written.
    juce::File exportOneShot();
    juce::File exportLoop();

    /** "Ostrel Prism Weld " + sound name + " " + key ("m" added for the minor scales) + " "
        + rounded tempo + "bpm", from the current parameters and the tempo of the last block. */
    juce::String makeExportBaseName() const;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    kw::KilnHistory undoHistory;      // message thread
    kw::KilnLink keyLink;             // message thread

    /** Serialises the message-side work of the instrument: state saves and loads (from whatever
        thread the host calls them on), the timer, the asynchronous update and the editor's
        actions. Each of them holds this for its whole run, so no two can touch the slots, the
        pattern memories or the seed history at once. Recursive, because one entry may call
        another; never taken on the audio thread. Whoever holds it must not wait for another
        thread, nor run a nested message loop: a host's worker may be waiting for it. */
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockMessageSide() const
    {
        return std::unique_lock<std::recursive_mutex> (messageSideMutex);
    }

    // Written by the editor on the message thread, read by a state save on any thread.
    std::atomic<float> uiScale { 1.0f };

    FusionEngine engine;              // audio thread (and prepareToPlay); 44100 Hz until prepared

    // Message-side members (marked so below): touched only under lockMessageSide, on the message
    // thread or on a host's thread by a state save or load.
    SampleSlots slots;                // message-side: the sample slots 1 to 4
    SampleKeepAlivePool samplePool;   // message-side
    int slotsVersion = 0;             // message-side; bumped on every change of `slots`

    std::array<std::vector<PatternEvent>, 4> patterns; // message-side: pattern memories A to D
    bool chainEnabled = false;                         // message-side

    std::atomic<bool> previewPlaying { false };
    std::atomic<bool> previewStopRequested { false };
    std::atomic<bool> previewRestartRequested { false };
    std::atomic<float> currentBpm { 120.0f };
    std::atomic<bool> hostTempoSynced { false };
    std::atomic<int16_t> gatePattern { -1 };

    std::atomic<double> currentSampleRate { 44100.0 }; // written by prepareToPlay, read by the exports too

    std::vector<int64_t> seedHistory; // message-side, as are the four below; never empty after construction
    int seedIndex = 0;
    int lastType = -1, lastStyle = -1;
    float lastEnergy = -1.0f, lastCharacter = -1.0f;

private:
    static constexpr const char* generationInputIds[] = { ParameterIDs::type, ParameterIDs::energy,
                                                          ParameterIDs::character, ParameterIDs::key,
                                                          ParameterIDs::scale, ParameterIDs::style };

    // Saved state (ProcessorState.cpp), message-side.
    void writeState (juce::MemoryBlock& destData);
    void restoreState (const juce::XmlElement& parameterXml, const juce::XmlElement* instrumentData);
    void restoreInstrumentData (const juce::XmlElement& data);
    void restorePatternMemories (const juce::XmlElement& data);
    void restoreSampleSlots (const juce::XmlElement& data);

    // Exports (ProcessorExport.cpp), message thread.
    double getRenderSampleRate() const noexcept;
    juce::File writeExport (juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& suffix) const;

    void putSampleInSlot (int index, std::shared_ptr<const pk::AnalyzedSample> sample);
    void publishSlotChange();  // bumps slotsVersion and republishes the slots
    void announceSlotChange(); // the same, for a change of the user's, which the host hears of
    /** Tells the wrapper (and so the host) that the user changed the project outside the
        parameters. A state load never calls it. */
    void announceNonParameterChange();

    struct HostPosition
    {
        double bpm = 0.0;   // 0 when the host reports no tempo
        double ppq = 0.0;   // 0 when the host reports no position
        bool playing = false;
    };

    // The audio callback's steps (ProcessorAudioCallback.cpp), all on the audio thread.
    HostPosition readHostPosition() const noexcept;
    void mapInputMidi (const juce::MidiBuffer& input, const ParameterSnapshot& params) noexcept;
    void runPreviewSequencer (int numSamples, double bpm) noexcept;
    void renderIntoNarrowBuffer (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& params) noexcept;

    mutable std::recursive_mutex messageSideMutex;

    // Set by a change of a generation input on any thread but the message thread (automation, a
    // load on a host thread); taken by the next asynchronous update.
    std::atomic<bool> inputsChangedElsewhere { false };

    PlaybackHandoff handoff;
    double previewPositionBeats = 0.0;
    std::array<int, 128> noteMap {};  // audio thread: output note of each input note's last note-on
    juce::MidiBuffer engineMidi;      // audio thread: what the engine plays this block
    FusionEngine::Transport engineTransport; // audio thread: the transport the engine gets this block
    juce::MidiBuffer previewMidi;     // audio thread: the preview's messages, the host's MIDI output
    PreviewNoteSchedule previewNotes; // audio thread: the notes the preview holds on its output
    // Audio thread: the engine's stereo render for a buffer of fewer than two channels, in pieces of a whole
    // number of control steps, and the events of one piece.
    juce::AudioBuffer<float> narrowScratch { 2, 32 * FusionEngine::controlStepLength };
    juce::MidiBuffer narrowMidi;
    ParameterSnapshotReader snapshotReader;

    friend struct ProcessorInspector; // read-only view for the tests

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrismKilnAudioProcessor)
};
