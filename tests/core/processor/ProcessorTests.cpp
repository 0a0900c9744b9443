/*
 * Checks what a processor tells its host, the state it starts with, and how samples pass from the
 * slots to the audio side and back out of memory. Both sides are driven by hand from one thread:
 * publishSlots offers the slots, processBlock takes them, and timerCallback sweeps the pool. The
 * order of these calls in a test therefore stands for the interleaving of threads in a host, and
 * moving one changes who holds a sample at the next check.
 */
#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Silent audio is enough here, because the tests that use it follow only who owns the sample.
std::shared_ptr<pk::AnalyzedSample> makeSample()
{
    auto sample = std::make_shared<pk::AnalyzedSample>();
    sample->audio.assign (128, 0.0f);
    return sample;
}

// No input bus is added, so the output set is the one thing that varies between layouts.
juce::AudioProcessor::BusesLayout outputLayout (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    return layout;
}
} // namespace

TEST (Processor, FrameworkAnswers)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), "Ostrel Prism Weld");
    EXPECT_EQ (processor->getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->supportsMPE());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_EQ (processor->getParameters().size(), 38);
}

TEST (Processor, OneStereoOutputNamedOutputAndNoInput)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getBusCount (true), 0);
    // A fatal check, because the lines below dereference bus 0, and JUCE returns null for a bus
    // that does not exist.
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, OnlyAStereoOutputLayoutIsAccepted)
{
    struct Case { juce::AudioProcessor::BusesLayout layout; bool accepted; };
    // The last layout has no bus at all, so it cannot match the single output that the processor
    // declares.
    const Case cases[] = {
        { outputLayout (juce::AudioChannelSet::stereo()), true },
        { outputLayout (juce::AudioChannelSet::mono()), false },
        { outputLayout (juce::AudioChannelSet::create5point1()), false },
        { {}, false },
    };

    auto processor = makeProcessor();
    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (c.layout), c.accepted)
            << c.layout.getMainOutputChannelSet().getDescription();
}

TEST (Processor, NewProcessorStartsFromTheFirstSeed)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->seedHistory, std::vector<int64_t> { 20240611 });
    EXPECT_EQ (processor->seedIndex, 0);
    EXPECT_EQ (processor->uiScale.load(), 1.0f);
    EXPECT_EQ (processor->currentBpm.load(), 120.0f);
    EXPECT_EQ (processor->currentSampleRate.load(), 44100.0);
    for (const auto& slot : processor->slots)
        EXPECT_EQ (slot, nullptr);
}

TEST (Processor, SnapshotCarriesTheProcessorsGatePattern)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getParameterSnapshot().gatePattern, processor->gatePattern.load());
    // 0x5555 is 21845, which fits a signed 16-bit value, so the comparison below needs no cast.
    processor->gatePattern = static_cast<int16_t> (0x5555);
    EXPECT_EQ (processor->getParameterSnapshot().gatePattern, 0x5555);
    // Read from the parameters alone, the pattern stays at -1, all sixteen bits set. It is not a
    // parameter, and getParameterSnapshot has to add the processor's own value.
    EXPECT_EQ (readParameterSnapshot (processor->parameters).gatePattern, -1);
}

TEST (Processor, PrepareToPlayMakesTheNextBlockCopyAfresh)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // This block takes what was pending, so the flags seen later can only come from the two
    // prepare calls that follow.
    processor->processBlock (buffer, midi);
    ASSERT_FALSE (processor->getHandoff().getPendingState().slotsChanged);

    processor->prepareToPlay (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    const auto pending = processor->getHandoff().getPendingState();
    EXPECT_TRUE (pending.slotsChanged);
    EXPECT_TRUE (pending.eventsChanged);
    EXPECT_EQ (processor->currentSampleRate.load(), 48000.0);
}

TEST (Processor, PoolFreesASampleOnlyAfterItsLastHolderDropsIt)
{
    auto processor = makeProcessor();
    // A weak pointer watches the sample without counting as a holder.
    std::weak_ptr<pk::AnalyzedSample> watch;
    {
        // The inner scope ends this local reference; otherwise the sample could not expire within
        // the test.
        auto sample = makeSample();
        watch = sample;
        processor->slots[0] = sample;
        processor->samplePool.add (sample);
    }
    processor->publishSlots();

    processor->timerCallback();
    EXPECT_FALSE (watch.expired()) << "still in the slot and pending for the audio side";

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi); // the audio side now holds it too
    processor->slots[0] = nullptr;
    // The pending slots are now empty as well, which leaves the pool and the audio side as the
    // holders.
    processor->publishSlots();
    processor->timerCallback();
    EXPECT_FALSE (watch.expired()) << "the audio side still holds it";

    processor->processBlock (buffer, midi); // the audio side takes the empty slots
    EXPECT_FALSE (watch.expired()) << "the audio thread never frees a sample";
    // The block above dropped the audio side's reference, so the pool held the last one and the
    // sample is destroyed in this sweep.
    processor->timerCallback();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (processor->samplePool.size(), 0u);
}

TEST (Processor, AudioCallbackAllocatesNothing)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    // A first block outside the count takes the pending slots and events, so that only steady
    // running is measured.
    processor->processBlock (buffer, midi);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);

    // Counting starts after the events are added, since filling the MIDI buffer is the test's own
    // work.
    AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
        processor->processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (Processor, OwnsTheHistoryAndJoinsTheLinkUntilDestroyed)
{
    const auto linkFile = kw::KilnLink::getLinkFile();
    {
        auto processor = makeProcessor();
        EXPECT_FALSE (processor->undoHistory.canUndo());
        // Called directly, so the test does not have to wait for a running timer.
        processor->keyLink.timerCallback();
        ASSERT_TRUE (linkFile.existsAsFile());
        EXPECT_TRUE (linkFile.loadFileAsString().contains (processor->keyLink.getMemberId()));
        EXPECT_EQ (processor->keyLink.getKeyIndex(), 9);
    }
    // The processor was destroyed at the brace above. A missing file reads as an empty string, so
    // this holds whether the file was rewritten or removed.
    EXPECT_FALSE (linkFile.loadFileAsString().contains ("Ostrel Prism Weld")) << "the destroyed instance left the file";
}
