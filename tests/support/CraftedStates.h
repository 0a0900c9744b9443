#pragma once

#include "support/ProcessorTestSupport.h"

#include <cstdint>
#include <string>

/** Saved states crafted to hurt: huge lists, swarms of foreign attributes and elements, deep
    nesting, entity loops. Built as text or as single attribute values, since building them
    attribute by attribute through juce::XmlElement would itself take minutes. Shared by the
    state tests and the state benchmarks. */
namespace crafted
{
/** The blob a host hands over: the framework's binary XML form around this text. */
inline juce::MemoryBlock blobOfText (const std::string& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline std::string repeated (const std::string& piece, size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** A fresh processor's state with its instrument data edited (a few attributes or children,
    however long their values). */
template <typename Edit>
juce::MemoryBlock editedFreshState (Edit&& edit)
{
    auto processor = makeProcessor();
    const auto blob = saveState (*processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    edit (*xml->getChildByName ("PrismKilnData"));

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

/** A fresh processor's state text with `insertion` written into the root's start tag
    (`inStartTag`) or right after it. */
inline juce::MemoryBlock freshStateWithRootInsertion (const std::string& insertion, bool inStartTag)
{
    auto processor = makeProcessor();
    const auto blob = saveState (*processor);
    std::string text (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);

    const auto tag = text.find ("<PARAMS") + 7;
    text.insert (inStartTag ? tag : text.find ('>', tag) + 1, insertion);
    return blobOfText (text);
}

/** Seeds of 13 digits: `count` of them make 14 bytes each in the history's text. */
inline std::string seedHistoryText (size_t count)
{
    std::string text;
    text.reserve (count * 14);
    for (size_t i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + std::to_string (1000000000000 + i);
    return text;
}

/** The seed that seedHistoryText wrote at `index`. */
inline int64_t seedAt (size_t index) { return 1000000000000 + (int64_t) index; }

inline juce::MemoryBlock stateWithSeedHistory (size_t count, int historyIndex)
{
    return editedFreshState ([&] (juce::XmlElement& data)
    {
        data.setAttribute ("history", juce::String (seedHistoryText (count)));
        data.setAttribute ("historyIndex", historyIndex);
    });
}

inline juce::MemoryBlock stateWithPatternEvents (size_t count)
{
    return editedFreshState ([&] (juce::XmlElement& data)
    {
        auto* pattern = data.createNewChildElement ("Pattern");
        pattern->setAttribute ("slot", 0);
        pattern->setAttribute ("events", juce::String (repeated ("0.0000 0.5000 45 0.800;", count)));
    });
}

/** count attributes a0="0" a1="1" ... on the root. */
inline juce::MemoryBlock stateWithRootAttributes (size_t count)
{
    std::string attributes;
    for (size_t i = 0; i < count; ++i)
        attributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    return freshStateWithRootInsertion (attributes, true);
}

inline juce::MemoryBlock stateWithForeignElements (size_t count)
{
    return freshStateWithRootInsertion (repeated ("<x y=\"1\"/><PARAM id=\"nothing\" value=\"1\"/>", count / 2), false);
}

/** The state with its first "Slot" written `copies` more times after it, all claiming its index. */
inline juce::MemoryBlock withSlotCopies (const juce::MemoryBlock& state, size_t copies)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* data = xml->getChildByName ("PrismKilnData");
    const auto* slot = data->getChildByName ("Slot");

    for (size_t i = 0; i < copies; ++i)
        data->addChildElement (new juce::XmlElement (*slot));

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

/** Elements nested `depth` deep under the root. */
inline juce::MemoryBlock stateWithNesting (size_t depth)
{
    return freshStateWithRootInsertion (repeated ("<a>", depth) + repeated ("</a>", depth), false);
}

/** A parameter whose value is an entity that refers to itself. */
inline juce::MemoryBlock stateWithEntityLoop()
{
    return blobOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!DOCTYPE PARAMS [<!ENTITY a \"&a;\">]>"
                       "<PARAMS><PARAM id=\"" + std::string (ParameterIDs::volume) + "\" value=\"&a;\"/></PARAMS>");
}
/** A fresh processor's state with `declarations` in its DTD and, after the root's start tag, a
    parameter the state does not define whose value is `value`. Read at all, it holds what a
    fresh state holds. */
inline juce::MemoryBlock freshStateWithEntities (const std::string& declarations, const std::string& value)
{
    auto processor = makeProcessor();
    const auto blob = saveState (*processor);
    std::string text (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);

    const auto root = text.find ("<PARAMS");
    text.insert (text.find ('>', root) + 1, "<PARAM id=\"nothing\" value=\"" + value + "\"/>");
    text.insert (root, "<!DOCTYPE PARAMS [" + declarations + "]>");
    return blobOfText (text);
}

/** `references` references to one entity of 100 KB: 2000 of them ask for 200 million characters. */
inline juce::MemoryBlock stateWithLongEntityReferences (size_t references)
{
    return freshStateWithEntities ("<!ENTITY a \"" + std::string (100000, 'x') + "\">", repeated ("&a;", references));
}

/** `count` entities, each referred to once, the last declared first. */
inline juce::MemoryBlock stateWithManyEntities (size_t count)
{
    std::string declarations, references;
    for (size_t i = 0; i < count; ++i)
    {
        declarations += "<!ENTITY e" + std::to_string (i) + " \"y\"> ";
        references += "&e" + std::to_string (count - 1 - i) + ";";
    }
    return freshStateWithEntities (declarations, references);
}
} // namespace crafted
