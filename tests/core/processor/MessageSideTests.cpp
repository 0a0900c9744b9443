#include "support/AudioFixtures.h"
#include "support/PatternTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 44100.0;

/** The instrument's own data, read as the editor reads it: under the message-side lock. */
struct MessageSide
{
    std::vector<int64_t> seedHistory;
    int seedIndex = 0;
    std::array<std::vector<PatternEvent>, 4> patterns;
    bool chainEnabled = false;
    std::array<juce::String, 4> slotNames; // empty for an empty slot
    int slotsVersion = 0;

    static MessageSide of (const PrismKilnAudioProcessor& processor)
    {
        const auto lock = processor.lockMessageSide();
        MessageSide side { processor.seedHistory, processor.seedIndex, processor.patterns,
                           processor.chainEnabled, {}, processor.slotsVersion };
        for (size_t i = 0; i < side.slotNames.size(); ++i)
            if (processor.slots[i] != nullptr)
                side.slotNames[i] = processor.slots[i]->name;
        return side;
    }

    /** The same instrument data, whatever the number of slot changes that led to it. */
    bool sameData (const MessageSide& other) const
    {
        return seedHistory == other.seedHistory && seedIndex == other.seedIndex && patterns == other.patterns
               && chainEnabled == other.chainEnabled && slotNames == other.slotNames;
    }
};

/** One saved state, with what a new instance that loads it saves and holds. */
struct SavedState
{
    juce::MemoryBlock blob;
    juce::MemoryBlock reloaded;
    MessageSide side;
};

/** Four states that differ in every part of the instrument's own data; one holds a sample. */
std::vector<SavedState> makeStates (const fixtures::TempFolder& folder)
{
    const auto toneFile = folder.file ("Tone.wav");
    fixtures::writeAudioFile (toneFile, { fixtures::harmonicTone (220.0, rate, (int) (0.25 * rate), 6) }, rate);

    std::vector<SavedState> states;
    for (int k = 0; k < 4; ++k)
    {
        auto source = makeProcessor();
        source->setParameterValue (ParameterIDs::link, 0.0f); // so no other instance's key reaches the loaded one
        for (int i = 0; i <= k; ++i)
            source->generateNewSound();
        if (k > 1)
            source->previousSound();
        source->storePatternInSlot (k);
        source->setChainEnabled (k % 2 == 1);
        source->setParameterValue (ParameterIDs::volume, -3.0f * (float) k);

        juce::String status;
        if (k == 2 && ! source->loadSampleIntoSlot (1, toneFile, status))
            throw std::runtime_error (status.toStdString());

        SavedState state;
        state.blob = saveState (*source);
        auto reloaded = makeProcessor();
        loadState (*reloaded, state.blob);
        state.reloaded = saveState (*reloaded);
        state.side = MessageSide::of (*reloaded);
        states.push_back (std::move (state));
    }
    return states;
}

bool savesOneOf (const std::vector<SavedState>& states, const juce::MemoryBlock& saved)
{
    return std::any_of (states.begin(), states.end(), [&] (const SavedState& s) { return s.reloaded == saved; });
}

bool holdsOneOf (const std::vector<SavedState>& states, const MessageSide& side)
{
    return std::any_of (states.begin(), states.end(), [&] (const SavedState& s) { return s.side.sameData (side); });
}

bool isWellFormed (const juce::MemoryBlock& saved)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    return xml != nullptr && xml->getTagName() == "PARAMS" && xml->getChildByName ("PrismKilnData") != nullptr;
}

/** Far above what one save and load take here, far below the ten seconds that a call which
    waits for the message thread, and then gives up, would take. */
constexpr double longestCallSeconds = 5.0;
} // namespace

TEST (MessageSide, AHostWhoseMessageThreadWaitsForItsWorkerIsNeverStalled)
{
    fixtures::TempFolder folder;
    const auto states = makeStates (folder);
    auto processor = makeProcessor();

    juce::MemoryBlock savedByWorker;
    juce::WaitableEvent finished { true }; // stays signalled once set
    std::thread worker ([&] {
        loadState (*processor, states[2].blob);
        processor->getStateInformation (savedByWorker);
        finished.signal();
    });

    // The host's message thread waits for its worker and runs no message meanwhile.
    const bool finishedInTime = finished.wait ((int) (longestCallSeconds * 1000));
    while (! finished.wait (0))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10); // a worker that waits for us ends
    worker.join();

    EXPECT_TRUE (finishedInTime);
    EXPECT_EQ (savedByWorker, states[2].reloaded);

    processor->undoHistory.timerCallback(); // the reset the load asked for
    EXPECT_FALSE (processor->undoHistory.canUndo());
}

TEST (MessageSide, SavesAndLoadsOnFourHostThreadsNeverRunBesideTheMessageSide)
{
    fixtures::TempFolder folder;
    const auto states = makeStates (folder);
    auto processor = makeProcessor();
    loadState (*processor, states[0].blob);

    struct Call
    {
        int loaded = 0;
        bool heldBetween = false; // the host kept everything else out between its load and its save
        juce::MemoryBlock saved;
        double seconds = 0.0;
    };

    constexpr int numHosts = 4, rounds = 6;
    std::vector<std::vector<Call>> calls (numHosts);
    std::atomic<int> hostsDone { 0 };
    std::vector<std::thread> hosts;

    for (int t = 0; t < numHosts; ++t)
        hosts.emplace_back ([&, t] {
            for (int r = 0; r < rounds; ++r)
            {
                Call call;
                call.loaded = (t + r) % (int) states.size();
                call.heldBetween = r % 2 == 0;
                const auto start = std::chrono::steady_clock::now();
                {
                    std::unique_lock<std::recursive_mutex> held;
                    if (call.heldBetween)
                        held = processor->lockMessageSide();

                    loadState (*processor, states[(size_t) call.loaded].blob);
                    call.saved = saveState (*processor);
                }
                call.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                calls[(size_t) t].push_back (std::move (call));
            }
            ++hostsDone;
        });

    int longJobs = 0, tornStates = 0, changesUnderTheLock = 0;
    while (hostsDone.load() < numHosts)
    {
        {
            // A long job of the message side (an export, a slice): while it holds the lock, what it
            // reads is one whole state and does not change.
            const auto lock = processor->lockMessageSide();
            const auto seen = MessageSide::of (*processor);
            tornStates += holdsOneOf (states, seen) ? 0 : 1;

            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (20);
            while (std::chrono::steady_clock::now() < end)
            {
                const auto now = MessageSide::of (*processor);
                changesUnderTheLock += now.sameData (seen) && now.slotsVersion == seen.slotsVersion ? 0 : 1;
            }
            ++longJobs;
        }

        // The editor's polling, the callbacks of the processor and its history, and the loop itself.
        tornStates += processor->countStoredPatterns() == 1 ? 0 : 1;
        processor->getSoundName();
        processor->timerCallback();
        processor->handleUpdateNowIfNeeded();
        processor->undoHistory.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    for (auto& host : hosts)
        host.join();

    EXPECT_GT (longJobs, 0);
    EXPECT_EQ (tornStates, 0);
    EXPECT_EQ (changesUnderTheLock, 0);

    for (const auto& hostCalls : calls)
    {
        ASSERT_EQ (hostCalls.size(), (size_t) rounds);
        for (const auto& call : hostCalls)
        {
            EXPECT_LT (call.seconds, longestCallSeconds) << "no call waits out a time-out";
            EXPECT_TRUE (isWellFormed (call.saved));
            if (call.heldBetween)
                EXPECT_EQ (call.saved, states[(size_t) call.loaded].reloaded) << "the load restored exactly what was saved";
            else
                EXPECT_TRUE (savesOneOf (states, call.saved)) << "a save holds one whole state";
        }
    }

    // What the loads left to the message thread: an update that redesigns nothing, and the reset.
    processor->handleUpdateNowIfNeeded();
    processor->undoHistory.timerCallback();
    EXPECT_TRUE (savesOneOf (states, saveState (*processor)));
    EXPECT_FALSE (processor->undoHistory.canUndo());
}
