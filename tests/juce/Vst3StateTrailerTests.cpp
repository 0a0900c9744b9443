/*
 * Loads the built VST3 bundle as a host would, takes the state it saves, alters the trailer and
 * loads the result into a new plugin instance. The fixture prepares one instance with a known
 * volume, and its helpers unwrap the host's XML to reach the component bytes, edit or rebuild
 * them, and wrap them again. Whether the known volume arrives in the new instance tells if the
 * state was accepted.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// A project file hands the VST3 bundle its saved state. JUCE's wrapper keeps a trailer at the
// end of it: [instrument state][int64 0][private data][int64 size of private data]["JUCEPrivateData"].
// The size and the private data come from the file, so damaged ones must be refused or ignored.

namespace
{
const char magic[] = "JUCEPrivateData";
// Without the terminating zero, 15 bytes. With the two int64 fields the fixed part of the trailer
// is 31 bytes.
constexpr size_t magicSize = sizeof (magic) - 1;

juce::File bundle()
{
    // The binary sits in <bundle>/Contents/x86_64-linux.
    return juce::File (PRISM_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

// Throws when nothing matches, as it has no reference to return; gtest reports the exception as a
// failure of the running test.
juce::AudioProcessorParameter& parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return *p;
    throw std::runtime_error ("no parameter " + name.toStdString());
}

// Members are destroyed in reverse order, so the saved instance goes before the descriptions and
// the format that created it.
class Vst3StateTrailer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (descriptions, bundle().getFullPathName());
        // Creating an instance uses the first description, so a bundle that was not found has to
        // stop the test here.
        ASSERT_EQ (descriptions.size(), 1) << bundle().getFullPathName();

        saved = createInstance();
        // The volume must be set before a test takes the state, as it is the mark that later shows
        // whether a load worked.
        parameterNamed (*saved, "Volume").setValueNotifyingHost (savedVolume);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions[0], 44100.0, 512, error);
        if (instance == nullptr)
            throw std::runtime_error (error.toStdString());
        return instance;
    }

    // The bytes the wrapper itself writes and reads, inside the host's own XML wrapping.
    static juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
    {
        // The host state is XML in JUCE's binary form, and the component's bytes sit in it as
        // base64 text under "IComponent".
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        return component;
    }

    static void loadComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
    {
        // Mirrors the layout that `componentState` takes apart, with the component as the only
        // child.
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (xml, hostState);
        instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    // Loads `component` into a fresh instance; true if the saved volume arrived.
    bool loadIntoFreshInstance (const juce::MemoryBlock& component)
    {
        // A new instance each time, so no value from an earlier load can pass for this one. The
        // result means something only because the default volume differs from 0.25; otherwise a
        // refused state would look loaded.
        auto instance = createInstance();
        loadComponentState (*instance, component);
        return std::abs (parameterNamed (*instance, "Volume").getValue() - savedVolume) < 1.0e-6f;
    }

    static void setTrailerSize (juce::MemoryBlock& component, uint64_t size)
    {
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
        // The size field starts 23 bytes before the end, 15 for the magic text and 8 for itself.
        // Overwriting it in place leaves the rest of the state as it was.
        component.copyFrom (&littleEndian, component.getSize() - magicSize - sizeof (uint64_t), sizeof (uint64_t));
    }

    static uint64_t trailerSize (const juce::MemoryBlock& component)
    {
        uint64_t size = 0;
        component.copyTo (&size, component.getSize() - magicSize - sizeof (uint64_t), sizeof (uint64_t));
        return juce::ByteOrder::swapIfBigEndian (size);
    }

    // The instrument's own bytes, without the trailer.
    static juce::MemoryBlock instrumentPart (const juce::MemoryBlock& component)
    {
        // With 40 bytes of private data, 40 + 15 + 16 = 71 bytes come off the end. Use it on
        // intact states only: with a damaged size the subtraction below could wrap.
        const auto trailer = trailerSize (component) + magicSize + 2 * sizeof (uint64_t);
        return { component.getData(), component.getSize() - trailer };
    }

    static juce::MemoryBlock withPrivateData (const juce::MemoryBlock& instrument, const juce::MemoryBlock& privateData)
    {
        juce::MemoryOutputStream out;
        out << instrument;
        out.writeInt64 (0);
        out << privateData;
        // The size always matches the data given, so a test using this varies the content of the
        // private data and not its length.
        out.writeInt64 ((juce::int64) privateData.getSize());
        out.write (magic, magicSize);
        return out.getMemoryBlock();
    }

    static constexpr float savedVolume = 0.25f;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> saved;
};
} // namespace

TEST_F (Vst3StateTrailer, AnIntactStateStillLoads)
{
    const auto component = componentState (*saved);
    // More than the 31 fixed bytes, so there is something besides an empty trailer. The other
    // tests find the fields by their distance from the end, which holds only if the magic text
    // comes last.
    ASSERT_GT (component.getSize(), magicSize + 16);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) component.getData() + component.getSize() - magicSize, (int) magicSize),
               magic);
    EXPECT_TRUE (loadIntoFreshInstance (component));
}

TEST_F (Vst3StateTrailer, TrailerSizesThatDoNotFitAreRefused)
{
    const auto intact = componentState (*saved);
    struct Case { const char* what; uint64_t size; };
    // Each size breaks a different check. Adding the 31 fixed bytes to the first wraps round to
    // 15, which looks small enough. The second is negative once cast to a 32-bit int. The last is
    // the tightest: in a 1000-byte state 969 bytes would just fit, and it claims 970.
    const Case cases[] = {
        { "far too large", 0xfffffffffffffff0ull },
        { "wraps to a negative int", 0x80000000ull },
        { "the whole state", (uint64_t) intact.getSize() },
        { "one byte too many", (uint64_t) intact.getSize() - magicSize - 2 * sizeof (uint64_t) + 1 },
    };

    for (const auto& c : cases)
    {
        // Starts from the intact state again, so each case has one fault only.
        auto damaged = intact;
        setTrailerSize (damaged, c.size);
        EXPECT_FALSE (loadIntoFreshInstance (damaged)) << c.what;
    }
}

TEST_F (Vst3StateTrailer, HostilePrivateDataIsIgnoredAndTheStateLoads)
{
    const auto instrument = instrumentPart (componentState (*saved));

    juce::MemoryOutputStream deep;      // children nested far deeper than any stack allows
    deep.writeString (magic);
    deep.writeCompressedInt (0);
    // Each level announces one child, then gives its type and no properties. That is five bytes a
    // level, so about 1.5 MB describes 300000 nested trees. The innermost has no child count, as
    // the data ends there.
    for (int level = 0; level < 300000; ++level)
    {
        deep.writeCompressedInt (1);
        deep.writeString ("x");
        deep.writeCompressedInt (0);
    }

    juce::MemoryOutputStream hugeArray; // an array property claiming two billion elements
    hugeArray.writeString (magic);
    hugeArray.writeCompressedInt (1);
    hugeArray.writeString ("Bypass");
    // The value takes six bytes: one for the array marker and five for the compressed element
    // count. Its length is therefore true, and only the count is false.
    hugeArray.writeCompressedInt (6);
    hugeArray.writeByte (7);
    hugeArray.writeCompressedInt (0x7fffffff);

    // The volume lives in the instrument part, so it must arrive even though the private data
    // after it is unusable.
    for (const auto* privateData : { &deep, &hugeArray })
        EXPECT_TRUE (loadIntoFreshInstance (withPrivateData (instrument, privateData->getMemoryBlock())));
}

TEST_F (Vst3StateTrailer, BypassRoundTripsThroughThePrivateData)
{
    parameterNamed (*saved, "Bypass").setValueNotifyingHost (1.0f);
    const auto component = componentState (*saved);

    // Read back from a second instance, so the values can only have come through the state.
    // Checking the volume too shows that both parts of one state are restored together.
    auto instance = createInstance();
    loadComponentState (*instance, component);
    EXPECT_EQ (parameterNamed (*instance, "Bypass").getValue(), 1.0f);
    EXPECT_NEAR (parameterNamed (*instance, "Volume").getValue(), savedVolume, 1.0e-6f);
}
