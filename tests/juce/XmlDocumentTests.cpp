#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// Every state load and link-file read parses XML written by someone else.

TEST (XmlCharacterReference, CutOffHexReferenceFailsCleanly)
{
    struct Case { const char* text; };
    const Case cases[] = {
        { "<a b=\"&#x" },
        { "<a b=\"&#x4" },
        { "<a b=\"&#X41" },
        { "<abc>&#x" },
        { "<abc>&#x00000" },
        { "<a><b>text&#x" },
    };

    for (const auto& c : cases)
    {
        juce::XmlDocument document (juce::String::fromUTF8 (c.text));
        EXPECT_EQ (document.getDocumentElement(), nullptr) << c.text;
        EXPECT_NE (document.getLastParseError(), "") << c.text;
    }
}

TEST (XmlCharacterReference, CompleteReferencesStillDecode)
{
    auto element = juce::parseXML ("<a b=\"&#x41;&#66;\">&#x263A;&#x43;</a>");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("b"), "AB");
    EXPECT_EQ (element->getAllSubText(), juce::String::charToString ((juce::juce_wchar) 0x263a) + "C");
}

TEST (XmlProcessingInstruction, TextAfterAnInstructionInsideAnElementIsRead)
{
    struct Case { const char* text; const char* expectedText; };
    const Case cases[] = {
        { "<a><?x?>text</a>", "text" },
        { "<a>one<?x y?>two</a>", "onetwo" },
        { "<a><?xml version=\"1.0\"?>\r\n19\"/></a>", "\n19\"/>" },
        { "<a><!-- c --><?x?>text<!-- d --></a>", "text" },
    };

    for (const auto& c : cases)
    {
        auto element = juce::parseXML (c.text);
        ASSERT_NE (element, nullptr) << c.text;
        EXPECT_EQ (element->getAllSubText(), c.expectedText) << c.text;
    }
}

TEST (XmlProcessingInstruction, UnterminatedInstructionInsideTextFailsCleanly)
{
    juce::XmlDocument document ("<a>text<?x never closed");
    EXPECT_EQ (document.getDocumentElement(), nullptr);
    EXPECT_NE (document.getLastParseError(), "");
}
