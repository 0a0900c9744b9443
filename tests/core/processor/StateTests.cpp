/*
 * Saves processors as JUCE's binary XML, loads the result into others and compares what comes
 * back, including for damaged, partial and out-of-range input. The XML holds one PARAM element for
 * each parameter, followed by one instrument data element with the seeds, patterns and samples.
 * The fixture builds one busy processor when it is first needed; editedState saves it, lets a test
 * change the data element and packs the XML again, so the busy processor itself stays as the
 * reference. Later tests load from a second thread and count what the host is told.
 */
#include "support/AudioFixtures.h"
#include "support/PatternTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
constexpr double rate = 44100.0;
constexpr const char* dataTag = "PrismKilnData";

// Gives null when the header or the text cannot be read, so a caller has to know that its blob is
// good or check the result.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// The inverse of xmlOf: it adds the header and the closing zero byte again, so edited XML reaches
// the processor as a host would hand it over.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// Returns the first element with the tag. A missing one throws, since a reference cannot be null,
// and the test framework reports the exception as a failure.
juce::XmlElement& dataOf (juce::XmlElement& root)
{
    auto* data = root.getChildByName (dataTag);
    if (data == nullptr)
        throw std::runtime_error ("no instrument data");
    return *data;
}

// Reads the value in the parameter's own units, not the normalised 0 to 1. The id must exist,
// because JUCE returns null for an unknown one.
float valueOf (const PrismKilnAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** Equal up to the last bits that a skewed parameter loses on its way through the normalised value. */
void expectSameValues (const PrismKilnAudioProcessor& loaded, const PrismKilnAudioProcessor& saved)
{
    for (const auto* id : ParameterIDs::all())
    {
        const float expected = valueOf (saved, id);
        // The tolerance grows with the value: about 9.6e-5 at -9.5, but only 1e-7 at 0.
        EXPECT_NEAR (valueOf (loaded, id), expected, 1.0e-5f * std::abs (expected) + 1.0e-7f) << id;
    }
}

// Takes real units, such as -9.5 for the volume, to match what valueOf reads.
void setValue (PrismKilnAudioProcessor& processor, const char* id, float value)
{
    processor.setParameterValue (id, value);
}

class ProcessorState : public ::testing::Test
{
protected:
    // Returns nothing because a fatal check needs a void function. Such a failure leaves only this
    // helper, and the calling test goes on.
    void loadTone (PrismKilnAudioProcessor& processor, int slot, const juce::String& name, double frequency)
    {
        const auto file = fixtures::writeTone (folder.file (name + ".wav"), frequency, 0.5, 6, rate);
        juce::String status;
        ASSERT_TRUE (processor.loadSampleIntoSlot (slot, file, status)) << status;
    }

    /** A processor with something in every part of its state. */
    std::unique_ptr<PrismKilnAudioProcessor> makeBusyProcessor()
    {
        auto processor = makeProcessor();
        loadTone (*processor, 0, "Low", 110.0);
        // Slots 1 and 3 stay empty, so a load must also bring back the gaps.
        loadTone (*processor, 2, "High", 445.0);
        // The first seed and two new ones make a history of three with the index at 2;
        // previousSound then steps back to 1. An index in the middle shows that a load restores
        // the position and does not just pick the first or last entry.
        processor->generateNewSound();
        processor->generateNewSound();
        processor->previousSound();
        processor->storePatternInSlot (0);
        // The key changes between the two stores, so the two memories are taken under different
        // keys. Memories 1 and 3 stay empty.
        setValue (*processor, ParameterIDs::key, 4.0f);
        processor->storePatternInSlot (2);
        processor->setChainEnabled (true);
        processor->uiScale = 1.25f;
        setValue (*processor, ParameterIDs::volume, -9.5f);
        return processor;
    }

    /** A busy processor's state with its instrument data edited. */
    juce::MemoryBlock editedState (const std::function<void (juce::XmlElement&)>& edit)
    {
        // The XML is a separate copy, so an edit cannot reach the busy processor that the test
        // later compares with.
        auto xml = xmlOf (saveState (*busyProcessor()));
        edit (dataOf (*xml));
        return blobOf (*xml);
    }

    // Built once and then reused, so all comparisons within a test refer to the same instance. The
    // fixture keeps ownership, and the pointer is valid until the test ends.
    PrismKilnAudioProcessor* busyProcessor()
    {
        if (busy == nullptr)
            busy = makeBusyProcessor();
        return busy.get();
    }

    // Declared first so that the folder outlives the processor that loaded files from it.
    fixtures::TempFolder folder;
    std::unique_ptr<PrismKilnAudioProcessor> busy;
};

void expectSameSample (const pk::AnalyzedSample& loaded, const pk::AnalyzedSample& saved)
{
    EXPECT_EQ (loaded.name, saved.name);
    EXPECT_EQ (loaded.sampleRate, saved.sampleRate);
    // Fatal, because the loop below indexes both vectors by the saved length.
    ASSERT_EQ (loaded.audio.size(), saved.audio.size());

    // Stored at 16 bits, then normalised anew: within two steps of 16-bit rounding.
    float worst = 0.0f;
    for (size_t i = 0; i < saved.audio.size(); ++i)
        worst = std::max (worst, std::abs (loaded.audio[i] - saved.audio[i]));
    // The limit is about 0.00006 of full scale for the worst single sample, not an average, so one
    // bad sample is enough to fail.
    EXPECT_LT (worst, 2.0f / 32768.0f);
}

void expectSameEvents (const std::vector<PatternEvent>& loaded, const std::vector<PatternEvent>& saved)
{
    ASSERT_EQ (loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
    {
        // Beats are written with four decimals, so rounding moves them by at most 0.00005: a third
        // becomes 0.3333, off by about 0.000033. Velocity has three decimals and so ten times the
        // tolerance. The note is a whole number and must match exactly.
        EXPECT_NEAR (loaded[i].startBeats, saved[i].startBeats, 0.00005) << i;
        EXPECT_NEAR (loaded[i].lengthBeats, saved[i].lengthBeats, 0.00005) << i;
        EXPECT_EQ (loaded[i].note, saved[i].note) << i;
        EXPECT_NEAR (loaded[i].velocity, saved[i].velocity, 0.0005f) << i;
    }
}
} // namespace

TEST_F (ProcessorState, ANewProcessorsBlobIsTheFrameworksBinaryXml)
{
    auto processor = makeProcessor();
    const auto blob = saveState (*processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

    // The frame takes nine bytes: four of magic, four of length and one closing zero. A blob must
    // be longer than that before the offsets below mean anything.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts only the text, without the header and the closing zero, and is
    // little-endian on every platform.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) blob.getSize() - 9);
    // The whole document is on one line, with a space where a line break would usually follow the
    // XML declaration.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>")) << text.substring (0, 60);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    // The parameters come first and the instrument data last, which is why the data element is
    // fetched below by the index ParameterIDs::count.
    EXPECT_EQ (xml->getNumChildElements(), ParameterIDs::count + 1);
    for (int i = 0; i < ParameterIDs::count; ++i)
    {
        const auto* param = xml->getChildElement (i);
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_TRUE (param->hasAttribute ("id") && param->hasAttribute ("value"));
    }

    const auto* data = xml->getChildElement (ParameterIDs::count);
    EXPECT_EQ (data->getTagName(), dataTag);
    EXPECT_EQ (data->getNumChildElements(), 0) << "no patterns stored, no slot loaded";

    const juce::StringArray names { "history", "historyIndex", "uiScale", "chain", "gatePattern" };
    // The gate pattern is saved as an unsigned 16-bit number, so an internal -1 appears as 65535.
    // The cast repeats that conversion for the expected text.
    const juce::StringArray values { "20240611", "0", "1.0", "0",
                                     juce::String ((int) (uint16_t) processor->gatePattern.load()) };
    // The order of the attributes is checked along with their names and values, so adding or
    // moving one changes the saved form and fails here.
    ASSERT_EQ (data->getNumAttributes(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (data->getAttributeName (i), names[i]);
        EXPECT_EQ (data->getAttributeValue (i), values[i]) << names[i];
    }
}

TEST_F (ProcessorState, ANewProcessorsStateReloadsAsItWas)
{
    auto saved = makeProcessor();
    auto loaded = makeProcessor();
    // Gives the target a longer history first, so the load has to replace it and not merely leave
    // a new processor as it was.
    loaded->generateNewSound();

    loadState (*loaded, saveState (*saved));

    expectSameValues (*loaded, *saved);
    EXPECT_EQ (loaded->seedHistory, std::vector<int64_t> { 20240611 });
    EXPECT_EQ (loaded->gatePattern.load(), saved->gatePattern.load());
    // No pattern is stored in this blob. Equal events therefore mean that the load made the same
    // pattern again from the restored seed and parameters.
    EXPECT_EQ (loaded->getHandoff().getPendingState().events, saved->getHandoff().getPendingState().events);
}

TEST_F (ProcessorState, SaveThenLoadReproducesTheWholeInstrument)
{
    auto* saved = busyProcessor();
    auto loaded = makeProcessor();
    loaded->undoHistory.copyToOtherSlot(); // something for the load's reset to clear
    loadState (*loaded, saveState (*saved));

    expectSameValues (*loaded, *saved);
    EXPECT_EQ (loaded->seedHistory, saved->seedHistory);
    EXPECT_EQ (loaded->seedIndex, 1);
    EXPECT_EQ (loaded->chainEnabled, true);
    EXPECT_EQ (loaded->uiScale.load(), 1.25f);
    EXPECT_EQ (loaded->gatePattern.load(), saved->gatePattern.load());
    for (size_t i = 0; i < 4; ++i)
        expectSameEvents (loaded->patterns[i], saved->patterns[i]);

    for (size_t i = 0; i < 4; ++i)
    {
        // Both must be empty or both filled before the samples are dereferenced below.
        ASSERT_EQ (loaded->slots[i] == nullptr, saved->slots[i] == nullptr) << i;
        if (saved->slots[i] != nullptr)
            expectSameSample (*loaded->slots[i], *saved->slots[i]);
    }

    // Handed to the audio side: the slots and the chained pattern of the restored memories.
    const auto pending = loaded->getHandoff().getPendingState();
    // The pointers are compared, so the pending slots must be the restored samples themselves.
    EXPECT_EQ (pending.slots, loaded->slots);
    EXPECT_EQ (pending.loopBeats, 32.0);
    // Two samples were restored, yet the load counts as a single change of the slots.
    EXPECT_EQ (loaded->slotsVersion, 1);
    EXPECT_EQ (loaded->samplePool.size(), 2u);
    for (int i = 0; i < loaded->undoHistory.getNumSlots(); ++i)
        EXPECT_TRUE (loaded->undoHistory.getSlot (i).empty()) << "history reset";
}

/** A value of a skewed parameter that does not survive the trip through the normalised range;
    NaN when a thousand neighbours of its middle all do. */
float valueTheParameterRounds (const juce::RangedAudioParameter& parameter)
{
    // Starts at the middle of the range and moves up one representable float at a time. The first
    // value that changes on its way to the normalised range and back is returned; 1.0e9f only
    // gives nextafter its direction.
    auto value = parameter.convertFrom0to1 (0.5f);
    for (int step = 0; step < 1000; ++step, value = std::nextafter (value, 1.0e9f))
        if (parameter.convertFrom0to1 (parameter.convertTo0to1 (value)) != value)
            return value;
    return std::numeric_limits<float>::quiet_NaN();
}

// Compares exactly, without a tolerance. If a save wrote the number that was loaded and not the
// one the parameter made of it, the two would differ here for a value that the parameter rounds.
void expectEverySavedValueAsItsParameterHoldsIt (PrismKilnAudioProcessor& processor)
{
    const auto saved = xmlOf (saveState (processor));
    for (const auto* id : ParameterIDs::all())
        EXPECT_EQ (static_cast<float> (saved->getChildByAttribute ("id", id)->getDoubleAttribute ("value")),
                   valueOf (processor, id)) << id;
}

TEST_F (ProcessorState, LoadingTwiceGivesWhatLoadingOnceGives)
{
    auto withRoundedValue = xmlOf (saveState (*busyProcessor()));
    const auto rounded = valueTheParameterRounds (*busyProcessor()->parameters.getParameter (ParameterIDs::release));
    // The search may end in NaN, and without a rounding value the second case would test nothing
    // new.
    ASSERT_TRUE (std::isfinite (rounded));
    // Written into the XML directly, because setting it through the parameter would round it
    // before it was saved.
    withRoundedValue->getChildByAttribute ("id", ParameterIDs::release)->setAttribute ("value", static_cast<double> (rounded));

    const struct { const char* what; juce::MemoryBlock blob; } cases[] {
        { "as saved", saveState (*busyProcessor()) },
        { "with a value that its parameter rounds", blobOf (*withRoundedValue) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto once = makeProcessor();
        auto twice = makeProcessor();
        loadState (*once, c.blob);
        loadState (*twice, c.blob);
        loadState (*twice, c.blob);

        // Byte equality of the two saves. A value that drifted a little with each trip through its
        // parameter would make the second load differ from the first.
        EXPECT_EQ (saveState (*twice), saveState (*once));
        EXPECT_EQ (twice->patterns, once->patterns);
        expectEverySavedValueAsItsParameterHoldsIt (*twice);
    }
}

TEST_F (ProcessorState, RefusedBlobsChangeNothing)
{
    // Each case below breaks one thing in a copy of this good blob, or replaces it, so a refusal
    // can be traced to that one change.
    const auto good = saveState (*busyProcessor());
    struct Case { const char* what; juce::MemoryBlock blob; };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'W';
    auto zeroLength = good;
    // Word 1 covers bytes 4 to 7, the length field.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    auto negativeLength = good;
    // With only the top bit set, the length is negative when read as a signed 32-bit number.
    static_cast<juce::uint32*> (negativeLength.getData())[1] = 0x80000000u;
    auto notXml = good;
    // Byte 8 is the first character of the text, so the header stays valid and only the parsing
    // fails.
    static_cast<char*> (notXml.getData())[8] = 'x';

    // Eight bytes are a complete header with no text behind it. The last two blobs parse well but
    // have the wrong root, and the second shows that the case of the root's name counts.
    const Case cases[] = {
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", wrongMagic },
        { "length 0", zeroLength },
        { "negative length", negativeLength },
        { "text that does not parse", notXml },
        { "another root", blobOf (juce::XmlElement ("OTHER")) },
        { "root in another case", blobOf (juce::XmlElement ("params")) },
    };

    auto processor = makeBusyProcessor();
    const auto before = saveState (*processor);
    // The version also catches a load that went through but put equal contents back, which the
    // comparison of the saved bytes could not show.
    const int version = processor->slotsVersion;

    for (const auto& c : cases)
    {
        loadState (*processor, c.blob);
        EXPECT_EQ (saveState (*processor), before) << c.what;
        EXPECT_EQ (processor->slotsVersion, version) << c.what;
    }
}

TEST_F (ProcessorState, ALengthFieldBeyondTheDataParsesWhatIsThere)
{
    auto blob = saveState (*busyProcessor());
    // The largest positive 32-bit length, far more than the blob holds. Unlike the zero and
    // negative lengths it is accepted, and the text is read as far as the data goes.
    static_cast<juce::uint32*> (blob.getData())[1] = 0x7fffffffu;

    auto processor = makeProcessor();
    loadState (*processor, blob);
    EXPECT_EQ (processor->seedHistory, busyProcessor()->seedHistory);
}

TEST_F (ProcessorState, AStateWithoutInstrumentDataRestoresOnlyTheParameters)
{
    auto xml = xmlOf (saveState (*busyProcessor()));
    xml->removeChildElement (xml->getChildByName (dataTag), true);

    auto processor = makeProcessor();
    // A sample, a second seed and a gate pattern of its own give the processor something that a
    // load of parameters alone must leave in place.
    loadTone (*processor, 3, "Kept", 220.0);
    processor->generateNewSound();
    const auto history = processor->seedHistory;
    const auto gate = processor->gatePattern.load();
    // Clears the pending flags, so that eventsChanged can only be true below because of the load.
    processor->getHandoff().receive (processor->engine.slots); // take what is pending

    loadState (*processor, blobOf (*xml));

    expectSameValues (*processor, *busyProcessor());
    EXPECT_EQ (processor->seedHistory, history);
    EXPECT_EQ (processor->gatePattern.load(), gate);
    EXPECT_NE (processor->slots[3], nullptr);
    EXPECT_TRUE (processor->getHandoff().getPendingState().eventsChanged) << "the pattern is committed again";
    // The remembered type has to follow the loaded parameter even though there was no instrument
    // data to restore.
    EXPECT_EQ (processor->lastType, (int) valueOf (*busyProcessor(), ParameterIDs::type));
}

TEST_F (ProcessorState, EveryFallbackOfTheFailureTable)
{
    using Edit = std::function<void (juce::XmlElement&)>;
    using Check = std::function<void (const PrismKilnAudioProcessor&)>;
    // The edit changes the busy processor's data element before the load, and the check looks at a
    // new processor after it.
    struct Case { const char* what; Edit edit; Check check; };

    // The returned function captures the two pointers by value. They point to string literals,
    // which last for the whole program.
    const auto setAttribute = [] (const char* name, const char* value) {
        return [=] (juce::XmlElement& data) { data.setAttribute (name, value); };
    };
    const auto addChild = [] (const char* tag, std::vector<std::pair<const char*, juce::String>> attributes) {
        return [=] (juce::XmlElement& data) {
            // The new element belongs to its parent, so nothing has to delete it here.
            auto* child = data.createNewChildElement (tag);
            for (const auto& [name, value] : attributes)
                child->setAttribute (name, value);
        };
    };
    // Removes the busy processor's own elements first. Otherwise its stored patterns or samples
    // would load as usual and hide what the added element does.
    const auto withoutChildren = [] (const char* tag, Edit then) {
        return [=] (juce::XmlElement& data) {
            data.deleteAllChildElementsWithTagName (tag);
            then (data);
        };
    };
    const Edit nothing = [] (juce::XmlElement&) {};
    // When no seed can be read the history becomes the single entry 1, so the index always has
    // something to point at. This differs from the first seed of a new processor.
    const Check historyIsOne = [] (const PrismKilnAudioProcessor& p) {
        EXPECT_EQ (p.seedHistory, std::vector<int64_t> { 1 });
        EXPECT_EQ (p.seedIndex, 0);
    };
    const Check memoriesEmpty = [] (const PrismKilnAudioProcessor& p) {
        for (const auto& memory : p.patterns)
            EXPECT_TRUE (memory.empty());
    };
    const Check slotsEmpty = [] (const PrismKilnAudioProcessor& p) {
        for (const auto& slot : p.slots)
            EXPECT_EQ (slot, nullptr);
    };

    // Sixty-four zero bytes are well-formed as encoded data but are not a FLAC stream. The block
    // copies them before the temporary vector goes.
    const juce::MemoryBlock silence (std::vector<char> (64, 0).data(), 64);
    // A real FLAC stream of 4410 zero samples, 0.1 s long. It decodes, so the slot can only stay
    // empty because the analysis turns it down.
    const auto silentFlac = [&] {
        juce::MemoryBlock flac;
        {
            juce::FlacAudioFormat format;
            // The writer takes over the stream. The inner scope destroys both before the block is
            // encoded, so that everything is flushed into it.
            auto* stream = new juce::MemoryOutputStream (flac, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, 1, 16, {}, 0));
            const std::vector<float> zeros (4410, 0.0f);
            const float* channels[] = { zeros.data() };
            writer->writeFromFloatArrays (channels, 1, (int) zeros.size());
        }
        return flac.toBase64Encoding();
    }();

    // The busy history has three entries, so index 7 is held at 2 and -3 at 0. A uiScale of 5.5 is
    // kept as it is. 4294967296 is 2 to the power 32 and would wrap to memory 0. In the events
    // text the first entry has three fields, the second a doubled space, the third nothing and the
    // last five fields, so none of them counts as an event.
    const Case cases[] = {
        { "history absent", [] (juce::XmlElement& d) { d.removeAttribute ("history"); }, historyIsOne },
        { "history empty", setAttribute ("history", ""), historyIsOne },
        { "history of empty tokens", setAttribute ("history", ",,,"), historyIsOne },
        { "index beyond the list", setAttribute ("historyIndex", "7"),
          [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.seedIndex, 2); } },
        { "index below 0", setAttribute ("historyIndex", "-3"),
          [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.seedIndex, 0); } },
        { "index absent", [] (juce::XmlElement& d) { d.removeAttribute ("historyIndex"); },
          [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.seedIndex, 0); } },
        { "uiScale absent", [] (juce::XmlElement& d) { d.removeAttribute ("uiScale"); },
          [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.uiScale.load(), 1.0f); } },
        { "uiScale out of the editor's range", setAttribute ("uiScale", "5.5"),
          [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.uiScale.load(), 5.5f); } },
        { "gatePattern absent", [] (juce::XmlElement& d) { d.removeAttribute ("gatePattern"); },
          [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.gatePattern.load(), -1); } },
        { "chain absent", [] (juce::XmlElement& d) { d.removeAttribute ("chain"); },
          [] (const PrismKilnAudioProcessor& p) { EXPECT_FALSE (p.chainEnabled); } },
        { "Pattern without slot", withoutChildren ("Pattern", addChild ("Pattern", { { "events", "0 1 60 0.8" } })), memoriesEmpty },
        { "Pattern slot 4", withoutChildren ("Pattern", addChild ("Pattern", { { "slot", "4" }, { "events", "0 1 60 0.8" } })), memoriesEmpty },
        { "Pattern slot -1", withoutChildren ("Pattern", addChild ("Pattern", { { "slot", "-1" }, { "events", "0 1 60 0.8" } })), memoriesEmpty },
        { "Pattern slot that atoi wraps to 0", withoutChildren ("Pattern", addChild ("Pattern", { { "slot", "4294967296" }, { "events", "0 1 60 0.8" } })), memoriesEmpty },
        { "Pattern without events", withoutChildren ("Pattern", addChild ("Pattern", { { "slot", "1" } })), memoriesEmpty },
        { "events of the wrong shape", withoutChildren ("Pattern", addChild ("Pattern", { { "slot", "1" }, { "events", "0 1 60;0  1 60 0.8;;0 1 60 0.8 1" } })), memoriesEmpty },
        { "Slot without index", withoutChildren ("Slot", addChild ("Slot", { { "name", "x" }, { "audio", "1.gA" } })), slotsEmpty },
        { "Slot index 4", [&] (juce::XmlElement& d) {
              // One past the last slot, set on each stored sample so that none has a valid place.
              for (auto* slot : d.getChildWithTagNameIterator ("Slot"))
                  slot->setAttribute ("index", 4);
          }, slotsEmpty },
        { "audio without a point", [&] (juce::XmlElement& d) {
              // The encoded text is a byte count, a point and then the data. Without the point the
              // two cannot be told apart.
              for (auto* slot : d.getChildWithTagNameIterator ("Slot"))
                  slot->setAttribute ("audio", slot->getStringAttribute ("audio").replaceCharacter ('.', 'A'));
          }, slotsEmpty },
        { "audio absent", [&] (juce::XmlElement& d) {
              for (auto* slot : d.getChildWithTagNameIterator ("Slot"))
                  slot->removeAttribute ("audio");
          }, slotsEmpty },
        { "bytes that are not FLAC", withoutChildren ("Slot", addChild ("Slot", { { "index", "0" }, { "audio", silence.toBase64Encoding() } })), slotsEmpty },
        { "audio the analysis rejects", withoutChildren ("Slot", addChild ("Slot", { { "index", "0" }, { "audio", silentFlac } })), slotsEmpty },
        { "an empty block, as an unmakeable writer saves it", withoutChildren ("Slot", addChild ("Slot", { { "index", "1" }, { "audio", "0." } })), slotsEmpty },
        { "untouched", nothing, [] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.seedIndex, 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each case, so that no fallback can be hidden by what an earlier case
        // loaded.
        auto processor = makeProcessor();
        loadState (*processor, editedState (c.edit));
        c.check (*processor);
        // Holds for each case, whichever part of the data was damaged.
        EXPECT_EQ (processor->seedHistory.empty(), false);
    }
}

TEST_F (ProcessorState, NumbersPinnedByTheirTextForms)
{
    using Check = std::function<void (const PrismKilnAudioProcessor&)>;
    struct Case { const char* attribute; const char* text; Check check; };

    // This helper and the four after it turn an expected value into a check, so that a table row
    // needs only the attribute, its text and the result.
    const auto gate = [] (int16_t expected) {
        return [=] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.gatePattern.load(), expected); };
    };
    const auto chain = [] (bool expected) {
        return [=] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.chainEnabled, expected); };
    };
    const auto history = [] (std::vector<int64_t> expected) {
        return [=] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.seedHistory, expected); };
    };
    const auto index = [] (int expected) {
        return [=] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.seedIndex, expected); };
    };
    const auto scale = [] (float expected) {
        return [=] (const PrismKilnAudioProcessor& p) { EXPECT_EQ (p.uiScale.load(), expected); };
    };

    // The gate pattern keeps the low 16 bits: 65535 has them all set and gives -1, and 70000 -
    // 65536 gives 4464. In a history an empty token is skipped, but one without digits counts as
    // 0, so "12,,x,-5" has three entries; numbers too large for 64 bits stop at the limits. The
    // chain accepts a leading t or y in either case, after blanks too. A uiScale that is not
    // finite as a float, 1e300 included, falls back to 1.
    const Case cases[] = {
        { "gatePattern", "65535", gate (-1) },
        { "gatePattern", "-1", gate (-1) },
        { "gatePattern", "70000", gate (4464) },
        { "gatePattern", "4295032833", gate (-1) }, // saturates at 0x7fffffff; atoi's wrap would give 1
        { "gatePattern", "4369", gate (0x1111) },
        { "chain", "true", chain (true) },
        { "chain", "yes", chain (true) },
        { "chain", "  T", chain (true) },
        { "chain", "Y", chain (true) },
        { "chain", "1", chain (true) },
        { "chain", "0", chain (false) },
        { "chain", "no", chain (false) },
        { "chain", "", chain (false) },
        { "history", "12,,x,-5", history ({ 12, 0, -5 }) },
        { "history", "99999999999999999999,-99999999999999999999",
          history ({ std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min() }) },
        { "historyIndex", "4294967297", index (2) }, // saturates to the last index; a wrap would give 1
        { "uiScale", "nan", scale (1.0f) },
        { "uiScale", "inf", scale (1.0f) },
        { "uiScale", "-inf", scale (1.0f) },
        { "uiScale", "1e300", scale (1.0f) },
        { "uiScale", "0.8", scale (0.8f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.text);
        auto processor = makeProcessor();
        // The attribute is replaced in a new save of the busy processor, so the rest of its state
        // is intact in each case.
        loadState (*processor, editedState ([&] (juce::XmlElement& data) { data.setAttribute (c.attribute, c.text); }));
        c.check (*processor);
    }
}

TEST_F (ProcessorState, AnEventOfAThirdIsWrittenWithFourDecimals)
{
    auto saved = makeProcessor();
    // Memory 1 is filled directly, which gives exact control over the numbers that are written.
    saved->patterns[1] = { { 1.0 / 3.0, 0.5, 45, 0.8f } };
    const auto blob = saveState (*saved);

    auto xml = xmlOf (blob);
    const auto* pattern = dataOf (*xml).getChildByName ("Pattern");
    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->getStringAttribute ("slot"), "1");
    // Start and length have four decimals, the velocity three and the note none, with single
    // spaces between them.
    EXPECT_EQ (pattern->getStringAttribute ("events"), "0.3333 0.5000 45 0.800");

    auto loaded = makeProcessor();
    loadState (*loaded, blob);
    ASSERT_EQ (loaded->patterns[1].size(), 1u);
    // Exact equality works because the text 0.3333 and the literal give the same double. What was
    // lost in the save does not come back.
    EXPECT_EQ (loaded->patterns[1][0].startBeats, 0.3333);
    EXPECT_EQ (loaded->patterns[1][0].velocity, 0.8f);
}

TEST_F (ProcessorState, SecondPatternOfOneMemoryAppends)
{
    const auto blob = editedState ([] (juce::XmlElement& data) {
        data.deleteAllChildElementsWithTagName ("Pattern");
        // Both elements name memory 3. The first brings one event and the second two, separated by
        // a semicolon, so three are expected.
        for (const auto* events : { "0 1 60 0.8", "4 1 62 0.5;8 2 64 0.25" })
        {
            auto* pattern = data.createNewChildElement ("Pattern");
            pattern->setAttribute ("slot", 3);
            pattern->setAttribute ("events", events);
        }
    });

    auto processor = makeProcessor();
    loadState (*processor, blob);
    ASSERT_EQ (processor->patterns[3].size(), 3u);
    // The last event of the second element is also last in the memory, so the later element was
    // added behind the earlier one.
    EXPECT_EQ (processor->patterns[3][2].note, 64);
}

TEST_F (ProcessorState, SlotsLoadByTheirStoredIndexAndALaterOneReplaces)
{
    auto xml = xmlOf (saveState (*busyProcessor()));
    auto& data = dataOf (*xml);
    auto* high = data.getChildByAttribute ("index", "2");
    ASSERT_NE (high, nullptr);
    const auto audio = high->getStringAttribute ("audio");

    for (auto* slot : data.getChildWithTagNameIterator ("Slot"))
        slot->setAttribute ("index", 0); // both stored samples now claim slot 1

    auto processor = makeProcessor();
    loadState (*processor, blobOf (*xml));
    ASSERT_NE (processor->slots[0], nullptr);
    // Low was saved before High, so with equal indices the element that comes later in the XML
    // wins.
    EXPECT_EQ (processor->slots[0]->name, "High");
    EXPECT_EQ (processor->slots[2], nullptr);
    EXPECT_EQ (processor->samplePool.size(), 1u) << "the replaced one is never decoded";
}

TEST_F (ProcessorState, AStateWithoutSlotsEmptiesThemAndTheSweepFreesTheirSamples)
{
    auto processor = makeBusyProcessor();
    std::weak_ptr<const pk::AnalyzedSample> old = processor->slots[0];
    // Does by hand the part of a block that matters here: the engine takes the pending slots.
    processor->getHandoff().receive (processor->engine.slots); // the audio side holds them too

    loadState (*processor, editedState ([] (juce::XmlElement& data) { data.deleteAllChildElementsWithTagName ("Slot"); }));
    for (const auto& slot : processor->slots)
        EXPECT_EQ (slot, nullptr);

    // The load emptied the slots, but the engine has not taken that change yet and still counts as
    // a holder.
    processor->timerCallback();
    EXPECT_FALSE (old.expired()) << "the engine still plays it";

    // Now the engine lets go and the pool is the last holder, so the sweep on the next line can
    // free the sample.
    processor->getHandoff().receive (processor->engine.slots);
    processor->timerCallback();
    EXPECT_TRUE (old.expired());
}

TEST_F (ProcessorState, HostileSlotTextSkipsOnlyThatSlot)
{
    // The number before the point is the claimed size in bytes. The first is negative, the second
    // announces two billion bytes with two characters behind it, and the third is too large even
    // for 64 bits.
    const char* hostile[] = { "-5.AAAA", "2000000000.gA", "99999999999999999999.gA", "4.gI1X" };

    for (const auto* audio : hostile)
    {
        SCOPED_TRACE (audio);
        const auto blob = editedState ([&] (juce::XmlElement& data) {
            // Only slot 0 is changed. Slot 2 keeps its good audio and shows that the load carries
            // on after a slot it cannot use.
            data.getChildByAttribute ("index", "0")->setAttribute ("audio", audio);
        });

        auto processor = makeProcessor();
        loadState (*processor, blob);
        EXPECT_EQ (processor->slots[0], nullptr);
        ASSERT_NE (processor->slots[2], nullptr);
        EXPECT_EQ (processor->slots[2]->name, "High");
    }
}

TEST_F (ProcessorState, AFlacStreamClaimingAnAbsurdLengthLoadsNoMoreThanASample)
{
    auto xml = xmlOf (saveState (*busyProcessor()));
    auto* slot = dataOf (*xml).getChildByAttribute ("index", "0");
    juce::MemoryBlock flac;
    ASSERT_TRUE (flac.fromBase64Encoding (slot->getStringAttribute ("audio")));

    // STREAMINFO's 36-bit sample count ends its 18-byte body, which starts at byte 8.
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    // The low four bits of this byte are the top of the sample count. Its high four bits belong to
    // the sample format, so they are kept by setting bits and not overwriting the byte.
    bytes[8 + 13] |= 0x0f;
    // With these four bytes also full, the count reads 2 to the power 36 minus 1, about 68.7
    // billion samples, while the encoded audio is still half a second long.
    for (int i = 14; i < 18; ++i)
        bytes[8 + i] = 0xff;
    slot->setAttribute ("audio", flac.toBase64Encoding());

    // Measured before the processor is made, so the limit below covers the processor together with
    // its load.
    const auto heapBefore = fixtures::heapBytesInUse();
    auto processor = makeProcessor();
    loadState (*processor, blobOf (*xml));
    EXPECT_LT (fixtures::heapBytesInUse(), heapBefore + (size_t) 200'000'000);
    ASSERT_NE (processor->slots[2], nullptr);
    // Two outcomes are allowed: the slot is refused, or it holds at most 20 s, which is 882000
    // samples. Slot 2 has to load in either case.
    if (processor->slots[0] != nullptr)
    {
        EXPECT_LE (processor->slots[0]->audio.size(), (size_t) (20 * rate));
    }
}

TEST_F (ProcessorState, NonFiniteParameterValuesLeaveTheDefault)
{
    const char* texts[] = { "nan", "inf", "-inf" };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        auto xml = xmlOf (saveState (*busyProcessor()));
        // Two parameters are spoiled and the others keep their saved values.
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == ParameterIDs::volume || param->getStringAttribute ("id") == ParameterIDs::tone)
                param->setAttribute ("value", text);

        auto processor = makeProcessor();
        loadState (*processor, blobOf (*xml));

        for (const auto* id : { ParameterIDs::volume, ParameterIDs::tone })
        {
            auto* parameter = processor->parameters.getParameter (id);
            // Normalised values are compared, so no rounding of the real units comes into it.
            EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
        }
        // A parameter that was not edited must still take its loaded value.
        EXPECT_EQ (valueOf (*processor, ParameterIDs::drive), valueOf (*busyProcessor(), ParameterIDs::drive));
    }
}

TEST_F (ProcessorState, NumbersBeyondFloatRangeAreLimitedToEveryParameterRange)
{
    // "1e39" is a number, only too large for a float: like any value outside a range, it is
    // held at the range's end, for every kind of parameter.
    struct Case { const char* text; float normalised; };
    // The expected values are the ends of the normalised range. -3.5e38 lies just past the largest
    // float, about 3.4e38 in size, and 1e300 far past it.
    const Case cases[] = { { "1e39", 1.0f }, { "-1e39", 0.0f }, { "1e300", 1.0f }, { "-3.5e38", 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto xml = xmlOf (saveState (*busyProcessor()));
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            param->setAttribute ("value", c.text);

        auto processor = makeProcessor();
        loadState (*processor, blobOf (*xml));

        for (const auto* id : ParameterIDs::all())
        {
            // Exactly 0 or 1 is expected, whether or not the parameter is skewed.
            EXPECT_EQ (processor->parameters.getParameter (id)->getValue(), c.normalised) << id;
            EXPECT_TRUE (std::isfinite (valueOf (*processor, id))) << id;
        }
    }
}

TEST_F (ProcessorState, OnlyTheFirstInstrumentDataCountsAndNoneEntersTheParameterTree)
{
    auto xml = xmlOf (saveState (*busyProcessor()));
    auto* second = new juce::XmlElement (dataTag);
    second->setAttribute ("history", "77,78");
    // The parent takes ownership of the second element. It is added last, behind the real one, so
    // a load that let the later element win would show 77 and 78.
    xml->addChildElement (second);

    auto processor = makeProcessor();
    loadState (*processor, blobOf (*xml));
    EXPECT_EQ (processor->seedHistory, busyProcessor()->seedHistory);

    // If the element stayed in the parameter tree, the next save would write it again next to the
    // new one. The count below confirms that a save still holds just one.
    EXPECT_FALSE (processor->parameters.state.getChildWithName (dataTag).isValid());
    EXPECT_EQ (xmlOf (saveState (*processor))->getNumChildElements(), ParameterIDs::count + 1);
}

TEST_F (ProcessorState, ALoadFromAnotherThreadIsNotRedesignedByTheUpdateItQueues)
{
    // Different inputs than a new processor's, so a redesign by the queued update would show.
    auto saved = makeProcessor();
    setValue (*saved, ParameterIDs::style, 15.0f);
    saved->applyStylePreset (15);
    saved->generateNewSound();
    saved->storePatternInSlot (1);
    const auto blob = saveState (*saved);

    auto processor = makeProcessor();

    std::atomic<bool> done { false };
    // Written by the host's thread and read only after the join, so it needs no lock.
    juce::MemoryBlock savedFromThread;
    std::thread host ([&] {
        loadState (*processor, blob);
        processor->getStateInformation (savedFromThread); // right after: must see the loaded state
        // Set last, so that when the polling loop sees it both the load and the save are complete.
        done = true;
    });

    // The message thread keeps polling what the editor would poll, and dispatching, until the
    // host's thread is done (which may be before the first poll: the load waits for nothing).
    size_t polled = 0;
    // The condition comes at the end, so at least one poll takes place even if the thread finished
    // first. A history always has an entry, which makes polled greater than 0.
    do
    {
        // Dispatching may already run the update that the load queued, so the test covers both
        // that case and the explicit call after the join.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        // The load replaces the history on the other thread, and the lock keeps this read from
        // meeting it half done. It is released at the end of each turn, which lets the load in.
        const auto lock = processor->lockMessageSide();
        polled += processor->seedHistory.size() + (size_t) processor->slotsVersion;
    } while (! done);
    host.join();
    // Runs the update only if it is still waiting, so that it has been dealt with before the
    // comparisons.
    processor->handleUpdateNowIfNeeded(); // the update the load queued

    EXPECT_GT (polled, 0u);
    expectSameValues (*processor, *saved); // the queued update must not have redesigned the sound
    EXPECT_EQ (processor->seedHistory, saved->seedHistory);
    EXPECT_EQ (processor->patterns[1].size(), saved->patterns[1].size());
    // The save made straight after the load equals one made now, so neither the update nor the
    // polling changed anything.
    EXPECT_EQ (savedFromThread, saveState (*processor));
}

namespace
{
/** Counts what the processor tells its wrapper about changes outside the parameters, which JUCE's
    VST3 wrapper passes on to the host as a project to save. */
struct NonParameterChangeCounter final : juce::AudioProcessorListener
{
    // Listens for exactly its own lifetime, so it must be destroyed before the processor that it
    // watches.
    explicit NonParameterChangeCounter (juce::AudioProcessor& watched) : processor (watched) { processor.addListener (this); }
    ~NonParameterChangeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also reports changes of latency, program and parameter information,
        // which do not count here.
        if (details.nonParameterStateChanged)
            ++count;
    }

    juce::AudioProcessor& processor;
    // Atomic because one case makes its change on another thread, and the callback runs on the
    // thread that reports the change.
    std::atomic<int> count { 0 };
};
} // namespace

TEST_F (ProcessorState, AStateLoadAnnouncesNothingWhileTheUsersChangesDo)
{
    // A host opening a project would otherwise show it as modified at once.
    const auto busyState = saveState (*busyProcessor());
    auto parametersOnly = xmlOf (busyState);
    parametersOnly->deleteAllChildElementsWithTagName (dataTag);
    const auto parametersOnlyState = blobOf (*parametersOnly);
    // The length is that of the eleven characters, without the closing zero.
    const juce::MemoryBlock junk ("not a state", 11);

    auto processor = makeProcessor();
    const auto wav = fixtures::writeTone (folder.file ("Tone.wav"), 220.0, 0.5, 6, rate);

    struct Case { const char* name; std::function<void()> change; bool announced; };
    // The cases share one processor and run in this order: the second loads the state that the
    // first put in place, and the cleared slot is the one that the case before it filled.
    const Case cases[] = {
        { "a whole state with samples", [&] { loadState (*processor, busyState); }, false },
        { "the same state again", [&] { EXPECT_TRUE (processor->loadStateInformation (busyState.getData(), (int) busyState.getSize())); }, false },
        { "parameters only", [&] { loadState (*processor, parametersOnlyState); }, false },
        { "a load on the host's thread", [&] { std::thread host ([&] { loadState (*processor, busyState); }); host.join(); }, false },
        { "the update a load queued", [&] { loadState (*processor, busyState); processor->handleUpdateNowIfNeeded(); }, false },
        { "a refused blob", [&] { loadState (*processor, junk); }, false },
        { "a sample loaded", [&] { juce::String status; EXPECT_TRUE (processor->loadSampleIntoSlot (1, wav, status)) << status; }, true },
        { "a sample cleared", [&] { processor->clearSampleSlot (1); }, true },
        { "a new seed", [&] { processor->generateNewSound(); }, true },
        { "a pattern stored", [&] { processor->storePatternInSlot (3); }, true },
        { "the chain switched", [&] { processor->setChainEnabled (! processor->chainEnabled); }, true },
    };

    for (const auto& c : cases)
    {
        // A new counter for each case starts at 0 and hears only that change. It is removed again
        // before the next one.
        const NonParameterChangeCounter counter (*processor);
        c.change();
        // One change by the user may be announced more than once, so a minimum is checked; a load
        // must announce nothing at all.
        if (c.announced)
            EXPECT_GE (counter.count.load(), 1) << c.name;
        else
            EXPECT_EQ (counter.count.load(), 0) << c.name;
    }
}

TEST_F (ProcessorState, OnlyParameterElementsTaggedExactlyAsSavedAreRead)
{
    auto source = makeProcessor();
    // The value has to differ from the default, or a parameter that was skipped would look the
    // same as one that was read.
    setValue (*source, ParameterIDs::volume, -20.0f);
    const auto saved = saveState (*source);

    struct Case { const char* tag; bool read; };
    const Case cases[] = { { "PARAM", true }, { "param", false }, { "Param", false } };

    for (const auto& c : cases)
    {
        auto xml = xmlOf (saved);
        // Only this element is renamed; its id and value stay, so the spelling of the tag alone
        // decides whether it is read.
        xml->getChildByAttribute ("id", ParameterIDs::volume)->setTagName (c.tag);
        auto target = makeProcessor();
        loadState (*target, blobOf (*xml));

        const auto* volume = target->parameters.getParameter (ParameterIDs::volume);
        // An element that was not read leaves the parameter at its default, because the target is
        // a new processor.
        if (c.read)
            EXPECT_EQ (valueOf (*target, ParameterIDs::volume), -20.0f) << c.tag;
        else
            EXPECT_EQ (volume->getValue(), volume->getDefaultValue()) << c.tag;
    }
}
