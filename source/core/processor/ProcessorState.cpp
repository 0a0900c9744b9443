#include "core/processor/PrismKilnAudioProcessor.h"

#include "core/processor/StateText.h"
#include "core/samples/SampleFiles.h"

#include <cmath>
#include <limits>
#include <new>
#include <set>

/*  Threads. A host may save or load on a thread of its own. Both calls run on the caller's
    thread and hold lockMessageSide while they touch the instrument, as the editor, the sweep and
    the asynchronous update do, so:

    - nothing else of the message side can run while a save reads or a load writes the seed
      history, the pattern memories, the slots or the pool;
    - a load runs whole, from the parameter restore to the remembering of the generation inputs,
      so the asynchronous update that the restored parameters queue runs only afterwards and
      finds nothing to redesign;
    - neither call ever waits for the message thread, so a host whose message thread waits for
      the calling worker goes on at once.

    What a load on a host's thread must leave to the message thread, it leaves through calls that
    are safe on any thread and wait for nothing: the parameters notify their listeners on the
    caller's thread (each listener copes), the history's reset is only requested (it happens on
    its next tick, or before any undo, redo or slot change), the asynchronous update is only
    triggered, and no timer is touched. */

namespace
{
constexpr const char* instrumentDataTag = "PrismKilnData";
constexpr const char* patternTag = "Pattern";
constexpr const char* slotTag = "Slot";
constexpr int numMemories = 4;

// A memory holds no more events than the audio thread can play; a longer list in a state is
// damage, and the rest of it is not read.
constexpr size_t maxMemoryEvents = (size_t) PlaybackHandoff::maxPlaybackEvents;

/** Takes every instrument data child out of the root, so none reaches the parameter tree, and
    keeps the first: a later copy is damage or an editing slip, not a newer version. */
std::unique_ptr<juce::XmlElement> detachInstrumentData (juce::XmlElement& root)
{
    std::unique_ptr<juce::XmlElement> first;

    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->getTagName() == instrumentDataTag)
        {
            root.removeChildElement (child, false);
            std::unique_ptr<juce::XmlElement> detached (child);
            if (first == nullptr)
                first = std::move (detached);
        }

        child = next;
    }

    return first;
}

/** The parameter tree as the state defines it: one "PARAM" with its "id" and "value" for each
    of the instrument's parameters, the first one found for each ID. Everything else under the
    root (foreign attributes and elements, unknown or repeated IDs) is left out, so it is neither
    kept nor saved again: JUCE writes a tree's properties one at a time, each in time linear in
    their number, so 200 000 foreign attributes on the root made every later save take minutes. */
std::unique_ptr<juce::XmlElement> definedParameters (const juce::XmlElement& root,
                                                     const juce::AudioProcessorValueTreeState& parameters)
{
    auto defined = std::make_unique<juce::XmlElement> (root.getTagName());
    std::set<juce::String> seen;

    // The tag as JUCE writes it, letter case included (and compared as a string: JUCE's own tag test
    // ignores case but asserts on a difference).
    for (const auto* param : root.getChildIterator())
    {
        if (param->getTagName() != "PARAM")
            continue;

        const auto id = param->getStringAttribute ("id");
        if (parameters.getParameter (id) == nullptr || ! seen.insert (id).second)
            continue;

        auto* copy = defined->createNewChildElement ("PARAM");
        copy->setAttribute ("id", id);
        if (param->hasAttribute ("value"))
            copy->setAttribute ("value", param->getStringAttribute ("value"));
    }

    return defined;
}

/** A parameter value that reads as NaN or infinity loses its attribute, so the parameter tree
    falls back to the parameter's default instead of handing the number to the engine. A number
    beyond float's range ("1e39") is still a number: it becomes ±1e38, which the parameter then
    limits to its range like any other value outside it (as a float it would be infinite). */
void dropNonFiniteParameterValues (juce::XmlElement& root)
{
    constexpr double farOutside = 1.0e38; // a float, and beyond every parameter's range

    for (auto* param : root.getChildIterator())
    {
        if (! param->hasAttribute ("value"))
            continue;

        const double value = param->getStringAttribute ("value").getDoubleValue();

        if (! std::isfinite (value))
            param->removeAttribute ("value");
        else if (std::abs (value) > (double) std::numeric_limits<float>::max())
            param->setAttribute ("value", std::copysign (farOutside, value));
    }
}

/** The elements directly under `parent` with exactly this tag, in document order. */
std::vector<const juce::XmlElement*> childrenTagged (const juce::XmlElement& parent, const char* tag)
{
    std::vector<const juce::XmlElement*> children;
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName() == tag)
            children.push_back (child);
    return children;
}

int16_t readGatePattern (const juce::XmlElement& data)
{
    if (! data.hasAttribute ("gatePattern"))
        return -1;

    // The low 16 bits, so "65535" and "-1" both give every step open.
    const auto bits = static_cast<uint16_t> (statetext::readInt32 (data.getStringAttribute ("gatePattern")) & 0xffff);
    return static_cast<int16_t> (bits);
}

float readUiScale (const juce::XmlElement& data)
{
    float scale = 1.0f;
    if (data.hasAttribute ("uiScale") && ! statetext::readFiniteFloat (data.getStringAttribute ("uiScale"), scale))
        scale = 1.0f;
    return scale;
}

/** The parameter tree with every value as its parameter really holds it. A loaded value that the
    parameter rounds on its way through the normalised range stays unrounded in the tree when the
    same state is loaded a second time (JUCE flushes only values it sees change), so a copy of the
    tree alone could save a number the instrument does not play. */
juce::ValueTree copyParameterState (juce::AudioProcessorValueTreeState& parameters)
{
    auto state = parameters.copyState();

    for (auto child : state)
        if (auto* value = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", static_cast<double> (value->load()), nullptr);

    return state;
}

/** One stored sample, analysed anew; empty when anything about it is unusable. */
std::shared_ptr<const pk::AnalyzedSample> readSlotSample (const juce::XmlElement& slot)
{
    juce::MemoryBlock flac;
    if (! statetext::readBase64Block (slot.getStringAttribute ("audio"), flac))
        return {};

    return pk::decodeSampleFlac (flac, slot.getStringAttribute ("name"));
}
} // namespace

//==============================================================================
void PrismKilnAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        const auto lock = lockMessageSide();
        writeState (destData);
    }
    catch (const std::exception&)
    {
        destData.reset(); // out of memory: better no state than half of one
    }
}

bool PrismKilnAudioProcessor::loadStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        if (data == nullptr)
            return false;

        // Before the tree's type is read: another load may be replacing the tree.
        const auto lock = lockMessageSide();
        auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
            return false;

        const auto instrumentData = detachInstrumentData (*xml);
        const auto parameterXml = definedParameters (*xml, parameters);
        xml.reset();
        dropNonFiniteParameterValues (*parameterXml);

        try
        {
            restoreState (*parameterXml, instrumentData.get());
        }
        catch (const std::exception&)
        {
            // Out of memory part-way: what was restored stays, and the host carries on.
            return false;
        }

        // Nothing is announced: a host that hears of a change while it opens a project shows the
        // project as modified at once. A wrapper whose host wants to know says so itself.
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

//==============================================================================
void PrismKilnAudioProcessor::writeState (juce::MemoryBlock& destData)
{
    auto xml = copyParameterState (parameters).createXml();
    if (xml == nullptr)
        return;

    auto* data = xml->createNewChildElement (instrumentDataTag);
    data->setAttribute ("history", statetext::writeSeedList (seedHistory));
    data->setAttribute ("historyIndex", seedIndex);
    data->setAttribute ("uiScale", static_cast<double> (uiScale.load()));
    data->setAttribute ("chain", chainEnabled ? "1" : "0");

    for (int i = 0; i < numMemories; ++i)
    {
        if (patterns[(size_t) i].empty())
            continue;

        auto* pattern = data->createNewChildElement (patternTag);
        pattern->setAttribute ("slot", i);
        pattern->setAttribute ("events", statetext::writeEvents (patterns[(size_t) i]));
    }

    data->setAttribute ("gatePattern", static_cast<int> (static_cast<uint16_t> (gatePattern.load())));

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        const auto& sample = slots[(size_t) i];
        if (sample == nullptr)
            continue;

        auto* slot = data->createNewChildElement (slotTag);
        slot->setAttribute ("index", i);
        slot->setAttribute ("name", sample->name);
        slot->setAttribute ("audio", pk::encodeSampleFlac (*sample).toBase64Encoding());
    }

    copyXmlToBinary (*xml, destData);
}

void PrismKilnAudioProcessor::restoreState (const juce::XmlElement& parameterXml, const juce::XmlElement* instrumentData)
{
    parameters.replaceState (juce::ValueTree::fromXml (parameterXml));
    undoHistory.requestReset();

    if (instrumentData != nullptr)
        restoreInstrumentData (*instrumentData);

    // The restored type, style, energy and character become the inputs, so the update that
    // the restore queued only commits the pattern again instead of redesigning the sound.
    rememberGenerationInputs();
    commitPlaybackEvents();
}

void PrismKilnAudioProcessor::restoreInstrumentData (const juce::XmlElement& data)
{
    // No more than the 200 that GENERATE keeps, the newest, as GENERATE drops the oldest. The
    // stored index counts the dropped seeds too; one that pointed at a dropped seed gives the
    // oldest kept, as any index below the list does.
    auto history = statetext::readSeedList (data.getStringAttribute ("history"), (size_t) maxSeedHistory);
    seedHistory = std::move (history.seeds);
    if (seedHistory.empty())
        seedHistory.push_back (1);

    const auto storedIndex = (int64_t) statetext::readInt32 (data.getStringAttribute ("historyIndex"));
    seedIndex = (int) juce::jlimit ((int64_t) 0, (int64_t) seedHistory.size() - 1, storedIndex - (int64_t) history.dropped);
    uiScale = readUiScale (data);

    restorePatternMemories (data);
    chainEnabled = data.getBoolAttribute ("chain", false);
    commitPlaybackEvents();

    gatePattern = readGatePattern (data);
    restoreSampleSlots (data);
}

void PrismKilnAudioProcessor::restorePatternMemories (const juce::XmlElement& data)
{
    for (auto& memory : patterns)
        memory.clear();

    for (const auto* pattern : childrenTagged (data, patternTag))
    {
        if (! pattern->hasAttribute ("slot"))
            continue;

        const int index = statetext::readInt32 (pattern->getStringAttribute ("slot"));
        if (index >= 0 && index < numMemories)
            statetext::appendEvents (pattern->getStringAttribute ("events"), patterns[(size_t) index], maxMemoryEvents);
    }
}

void PrismKilnAudioProcessor::restoreSampleSlots (const juce::XmlElement& data)
{
    // The samples they held stay in the pool until the sweep finds the audio thread done with them.
    for (auto& slot : slots)
        slot = nullptr;

    // A later "Slot" with the same index replaces an earlier one, so each index takes the last
    // one that reads. Looking from the end, the earlier ones are never decoded: a state holding
    // thousands of copies of one short sample would otherwise analyse every copy, for many
    // seconds, and keep each in the pool.
    const auto stored = childrenTagged (data, slotTag);

    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
    {
        const auto* slot = *it;
        const int index = slot->hasAttribute ("index") ? statetext::readInt32 (slot->getStringAttribute ("index")) : -1;
        if (index < 0 || index >= (int) slots.size() || slots[(size_t) index] != nullptr)
            continue;

        try
        {
            if (auto sample = readSlotSample (*slot))
                putSampleInSlot (index, std::move (sample));
        }
        catch (const std::bad_alloc&)
        {
            // This slot's audio does not fit in memory: it stays empty, the others load.
        }
    }

    publishSlotChange(); // silently, as the whole load is
}
