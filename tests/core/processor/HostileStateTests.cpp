#include "support/AudioFixtures.h"
#include "support/CraftedStates.h"

#include "support/SanitizerAllowance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace
{
/** Plays a note for a quarter of a second; true when it sounds and every sample is finite. */
bool playsANote (PrismKilnAudioProcessor& processor)
{
    constexpr int blockSize = 512;
    processor.prepareToPlay (44100.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;

    for (int block = 0; block < 22; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample (channel, i);
                if (! std::isfinite (sample))
                    return false;
                peak = std::max (peak, std::abs (sample));
            }
    }

    processor.releaseResources();
    return peak > 1.0e-3f;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

int countTokens (const juce::String& text, juce::juce_wchar separator)
{
    if (text.isEmpty())
        return 0;

    int count = 1;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        count += *p == separator ? 1 : 0;
    return count;
}
} // namespace

// States crafted to crash or freeze a host through its load or its next save. Each loads and
// saves within a generous bound (the figures are the benchmark's), and leaves an instrument that
// holds no more than a real state can and still plays.
TEST (HostileState, EveryCraftedStateLoadsAndSavesQuicklyAndLeavesASaneInstrument)
{
    using Check = std::function<void (PrismKilnAudioProcessor&, const juce::XmlElement& saved)>;

    const auto historyOf = [] (size_t length, int64_t currentSeed, int currentIndex) -> Check
    {
        return [=] (PrismKilnAudioProcessor& p, const juce::XmlElement& saved)
        {
            EXPECT_EQ (p.seedHistory.size(), length);
            EXPECT_EQ (p.getCurrentSeed(), currentSeed);
            const auto* data = saved.getChildByName ("PrismKilnData");
            ASSERT_NE (data, nullptr);
            EXPECT_EQ (countTokens (data->getStringAttribute ("history"), ','), (int) length);
            EXPECT_EQ (data->getIntAttribute ("historyIndex"), currentIndex);
        };
    };

    const Check eventsCapped = [] (PrismKilnAudioProcessor& p, const juce::XmlElement& saved)
    {
        EXPECT_EQ (p.patterns[0].size(), 512u);
        const auto* pattern = saved.getChildByName ("PrismKilnData")->getChildByName ("Pattern");
        ASSERT_NE (pattern, nullptr);
        EXPECT_EQ (countTokens (pattern->getStringAttribute ("events"), ';'), 512);
    };

    const Check onlyDefinedParameters = [] (PrismKilnAudioProcessor&, const juce::XmlElement& saved)
    {
        EXPECT_EQ (saved.getNumAttributes(), 0);
        EXPECT_EQ (saved.getNumChildElements(), (int) ParameterIDs::all().size() + 1);
        for (const auto* child : saved.getChildIterator())
            EXPECT_TRUE (child->hasTagName ("PARAM") || child->hasTagName ("PrismKilnData")) << child->getTagName();
    };

    // A short sample: each copy in the state is small, and each would be analysed anew.
    fixtures::TempFolder folder;
    auto withSample = makeProcessor();
    juce::String status;
    ASSERT_TRUE (withSample->loadSampleIntoSlot (1, fixtures::writeTone (folder.file ("Short.wav"), 220.0, 0.05, 6, 44100.0), status)) << status;

    const Check oneSample = [] (PrismKilnAudioProcessor& p, const juce::XmlElement& saved)
    {
        ASSERT_NE (p.slots[1], nullptr);
        EXPECT_EQ (p.slots[1]->name, "Short");
        EXPECT_EQ (p.samplePool.size(), 1u);
        EXPECT_EQ (saved.getChildByName ("PrismKilnData")->getNumChildElements(), 1);
    };

    const auto fresh = saveState (*makeProcessor());
    const Check unchanged = [fresh] (PrismKilnAudioProcessor& p, const juce::XmlElement&)
    {
        EXPECT_EQ (saveState (p), fresh);
    };

    struct Case { const char* name; juce::MemoryBlock state; Check check; };
    const Case cases[] = {
        { "0.7 MB seed history", crafted::stateWithSeedHistory (50000, 49999), historyOf (200, crafted::seedAt (49999), 199) },
        { "1.4 MB seed history", crafted::stateWithSeedHistory (100000, 99900), historyOf (200, crafted::seedAt (99900), 100) },
        // The current seed was among the dropped oldest: the oldest kept stands in for it.
        { "2.8 MB seed history", crafted::stateWithSeedHistory (200000, 5), historyOf (200, crafted::seedAt (199800), 0) },
        { "200 seeds, kept whole", crafted::stateWithSeedHistory (200, 7), historyOf (200, crafted::seedAt (7), 7) },
        { "200 000 pattern events", crafted::stateWithPatternEvents (200000), eventsCapped },
        { "200 000 root attributes", crafted::stateWithRootAttributes (200000), onlyDefinedParameters },
        { "200 000 foreign elements", crafted::stateWithForeignElements (200000), onlyDefinedParameters },
        { "a slot written 5000 times", crafted::withSlotCopies (saveState (*withSample), 5000), oneSample },
        { "26 000 nested elements", crafted::stateWithNesting (26000), unchanged },
        { "self-referring entity", crafted::stateWithEntityLoop(), unchanged },
        // Unreadable: the entities would expand to more text than a document may build.
        { "2000 references to a 100 KB entity", crafted::stateWithLongEntityReferences (2000), unchanged },
        { "200 references to a 100 KB entity", crafted::stateWithLongEntityReferences (200), unchanged },
        // Readable, and the foreign parameter that holds the references is dropped.
        { "40 000 entities", crafted::stateWithManyEntities (40000), unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();

        const auto start = std::chrono::steady_clock::now();
        loadState (*processor, c.state);
        const auto saved = saveState (*processor);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT (took.count(), 10.0 * sanitizerallowance::timeScale);

        const auto xml = xmlOf (saved);
        ASSERT_NE (xml, nullptr);
        c.check (*processor, *xml);
        EXPECT_TRUE (playsANote (*processor));

        // What was saved loads again as itself.
        auto reloaded = makeProcessor();
        loadState (*reloaded, saved);
        EXPECT_EQ (saveState (*reloaded), saved);
    }
}
