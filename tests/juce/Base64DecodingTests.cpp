#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// Saved states carry sample audio as "<count>.<base64 text>". The count comes from the file.

TEST (Base64Decoding, RefusesACountTheTextCannotHold)
{
    struct Case { const char* text; };
    const Case cases[] = {
        { "-1.AAAA" },                  // negative: used to become a huge size
        { "-4294967295.AAAA" },
        { "2000000000.AAAA" },          // gigabytes for four characters
        { "4294967297.AAAA" },          // wraps to 1 when read as a 32-bit int
        { "99999999999999999999.AAAA" },
        { "4.AAAA" },                   // four characters hold three bytes
        { "1." },
        { "+3.AAAA" },
        { "3x.AAAA" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block ("keep", 4);
        EXPECT_FALSE (block.fromBase64Encoding (c.text)) << c.text;
        EXPECT_EQ (block, juce::MemoryBlock ("keep", 4)) << c.text;
    }
}

TEST (Base64Decoding, ReadsWhatItWrote)
{
    for (size_t size : { 0u, 1u, 2u, 3u, 4u, 5u, 100u, 1001u })
    {
        juce::MemoryBlock original (size);
        for (size_t i = 0; i < size; ++i)
            original[i] = (char) (i * 37 + 11);

        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (original.toBase64Encoding())) << size;
        EXPECT_EQ (decoded, original) << size;
    }
}

TEST (Base64Decoding, AcceptsACountWithSurroundingSpaceAndAnEmptyCount)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (" 3 .AAAA"));
    EXPECT_EQ (block.getSize(), 3u);

    ASSERT_TRUE (block.fromBase64Encoding ("."));
    EXPECT_EQ (block.getSize(), 0u);
}
