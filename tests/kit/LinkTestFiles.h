#pragma once

#include "kit/KilnLink.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

/** Reading and writing the link file the way another program would, for the link tests. */
namespace linktest
{
inline juce::File linkFile() { return kw::KilnLink::getLinkFile(); }

inline juce::int64 now() { return juce::Time::currentTimeMillis(); }

/** Writes the text as the link file; "NOW" stands for the current time in milliseconds. */
inline void writeLinkFile (const juce::String& text)
{
    linkFile().getParentDirectory().createDirectory();
    linkFile().replaceWithText (text.replace ("NOW", juce::String (now())));
}

inline std::unique_ptr<juce::XmlElement> readRoot()
{
    return juce::parseXML (linkFile().loadFileAsString());
}

inline juce::XmlElement* findMember (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Member") && child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}

inline juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}

/** Starts each test without a link folder, so that nothing of an earlier test is read. */
class FreshLinkFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        ASSERT_TRUE (linkFile().isAChildOf (home)) << "the link file must live in the test's own HOME";
        linkFile().getParentDirectory().deleteRecursively();
    }
};
} // namespace linktest
