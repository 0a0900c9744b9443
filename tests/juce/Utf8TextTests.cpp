#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// Saved states and the link file are read as UTF-8 text that may be malformed anywhere.

TEST (Utf8Text, AdvancingOverAMalformedSequenceStopsAtTheTerminator)
{
    struct Case { const char* bytes; size_t terminator; };
    const Case cases[] = {
        { "ab\xf0\0XYZ", 3 },       // lead byte of four with nothing after it
        { "ab\xe2\x82\0XYZ", 4 },   // lead byte of three, one continuation byte
        { "\xc3\0XYZ", 1 },
    };

    for (const auto& c : cases)
    {
        juce::CharPointer_UTF8 p (c.bytes);
        while (! p.isEmpty())
            ++p;
        EXPECT_EQ (p.getAddress(), c.bytes + c.terminator) << c.terminator;
    }
}

TEST (Utf8Text, WellFormedSequencesStillAdvanceWhole)
{
    juce::CharPointer_UTF8 p ("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5z");
    const juce::juce_wchar expected[] = { 'a', 0xe9, 0x20ac, 0x1f3b5, 'z' };

    for (auto c : expected)
    {
        EXPECT_EQ (*p, c);
        ++p;
    }
    EXPECT_TRUE (p.isEmpty());
}

TEST (Utf8Text, XmlEndingInAMalformedSequenceFailsCleanly)
{
    for (const char* text : { "<a b=\"x\xf0", "<abc>\xf0", "<a><!-- \xe2\x82", "<?xml \xf0" })
    {
        juce::XmlDocument document (juce::String::fromUTF8 (text));
        EXPECT_EQ (document.getDocumentElement(), nullptr) << text;
    }
}
