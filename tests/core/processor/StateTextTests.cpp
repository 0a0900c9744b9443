/*
 * Checks reading and writing of numbers, seed lists, event lists and Base64 blocks as text, with
 * most weight on malformed input. Integers that can't be parsed become 0 and oversized ones
 * saturate, while the list readers skip empty tokens. The float and Base64 readers return false on
 * refusal and leave the caller's variable as it was, so those tests preset it to a marker value
 * first. Most tests walk a table of cases and print the input text when a check fails.
 */
#include "core/processor/StateText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace statetext;

TEST (StateText, IntegersReadLikeAtoiButSaturate)
{
    // Both widths read the same text, so one row shows where they part: "2147483648" still fits 64
    // bits but is one past the largest int, which makes as32 stop at the maximum. The last rows do
    // the same at the 64-bit limits.
    struct Case { const char* text; int64_t as64; int as32; };
    const Case cases[] = {
        { "12", 12, 12 },
        { " \t-5", -5, -5 },
        { "+7", 7, 7 },
        { "3abc", 3, 3 },
        { "x", 0, 0 },
        { "", 0, 0 },
        { "- 4", 0, 0 },
        { "2147483647", 2147483647, std::numeric_limits<int>::max() },
        { "2147483648", 2147483648LL, std::numeric_limits<int>::max() },
        { "-2147483648", -2147483648LL, std::numeric_limits<int>::min() },
        { "4294967297", 4294967297LL, std::numeric_limits<int>::max() }, // atoi would wrap to 1
        { "-99999999999", -99999999999LL, std::numeric_limits<int>::min() },
        { "9223372036854775807", std::numeric_limits<int64_t>::max(), std::numeric_limits<int>::max() },
        { "9223372036854775808", std::numeric_limits<int64_t>::max(), std::numeric_limits<int>::max() },
        { "-9223372036854775808", std::numeric_limits<int64_t>::min(), std::numeric_limits<int>::min() },
        { "-123456789012345678901234", std::numeric_limits<int64_t>::min(), std::numeric_limits<int>::min() },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (readInt64 (c.text), c.as64) << c.text;
        EXPECT_EQ (readInt32 (c.text), c.as32) << c.text;
    }
}

TEST (StateText, NonFiniteFloatsAreRefused)
{
    // A refused text must leave the preset 7.0f in place, which is why the refused rows expect 7.
    // Text without a number is not refused: "abc" succeeds and stores 0.
    struct Case { const char* text; bool finite; float value; };
    const Case cases[] = {
        { "1.25", true, 1.25f }, { "abc", true, 0.0f }, { "nan", false, 7.0f }, { "inf", false, 7.0f },
        { "-inf", false, 7.0f }, { "1e39", false, 7.0f }, // finite as a double, not as a float
    };

    for (const auto& c : cases)
    {
        float value = 7.0f;
        EXPECT_EQ (readFiniteFloat (c.text, value), c.finite) << c.text;
        EXPECT_EQ (value, c.value) << c.text;
    }
}

TEST (StateText, SeedListsSkipEmptyTokensAndReadTheRestAsNumbers)
{
    EXPECT_EQ (writeSeedList ({ 20240611 }), "20240611");
    EXPECT_EQ (writeSeedList ({ 12, 0, -5 }), "12,0,-5");
    // The empty token between the two commas vanishes, but "x" is a token and reads as 0, so four
    // pieces give three seeds.
    EXPECT_EQ (readSeedList ("12,,x,-5", 200).seeds, (std::vector<int64_t> { 12, 0, -5 }));
    EXPECT_TRUE (readSeedList ("", 200).seeds.empty());
    EXPECT_TRUE (readSeedList (",,,", 200).seeds.empty());
    EXPECT_EQ (readSeedList ("140737488355327, 3", 200).seeds, (std::vector<int64_t> { 140737488355327LL, 3 }));
    // Seeds follow the integer rules: the first token saturates at the 64-bit maximum and "-x7",
    // having no digit after its sign, becomes 0.
    EXPECT_EQ (readSeedList ("9999999999999999999999,-x7", 200).seeds,
               (std::vector<int64_t> { std::numeric_limits<int64_t>::max(), 0 }));
}

TEST (StateText, SeedListsKeepOnlyTheNewestSeeds)
{
    // The numbers 0 to 999 in order. With a limit of 200 the end of the list survives, 800 to 999,
    // and the other 800 are reported as dropped.
    juce::StringArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.add (juce::String (i));

    std::vector<int64_t> last200;
    for (int i = 800; i < 1000; ++i)
        last200.push_back (i);

    struct Case { juce::String text; size_t maxSeeds; std::vector<int64_t> seeds; size_t dropped; };
    // The newest seeds stand last in the text, so trimming takes from the front: five seeds with a
    // limit of 2 leave 4 and 5 and count 3 dropped. Joining with ",," puts an empty token between
    // neighbours and must not change either result.
    const Case cases[] = {
        { "1,2,3,4,5", 2, { 4, 5 }, 3 },
        { ",1,,2,3,", 2, { 2, 3 }, 1 }, // empty tokens are no seeds, kept or dropped
        { "1,2", 2, { 1, 2 }, 0 },
        { thousand.joinIntoString (","), 200, last200, 800 },
        { thousand.joinIntoString (",,"), 200, last200, 800 },
    };

    for (const auto& c : cases)
    {
        const auto list = readSeedList (c.text, c.maxSeeds);
        EXPECT_EQ (list.seeds, c.seeds) << c.text.substring (0, 40);
        EXPECT_EQ (list.dropped, c.dropped) << c.text.substring (0, 40);
    }
}

TEST (StateText, EventsAreWrittenWithFixedDecimals)
{
    EXPECT_EQ (writeEvents ({ { 0.0, 0.5, 45, 0.8f } }), "0.0000 0.5000 45 0.800");
    // Beats get four decimals and velocity three, rounded rather than cut off: 2/3 becomes 0.6667.
    // A semicolon separates events, with none after the last.
    EXPECT_EQ (writeEvents ({ { 1.0 / 3.0, 2.0 / 3.0, 60, 0.8f }, { 8.25, 0.125, 127, 1.0f } }),
               "0.3333 0.6667 60 0.800;8.2500 0.1250 127 1.000");
    EXPECT_EQ (writeEvents ({}), "");
}

TEST (StateText, OnlyTokensOfExactlyFourPartsBecomeEvents)
{
    // The vector starts with one event to show that reading appends and keeps what was there.
    std::vector<PatternEvent> events { { 9.0, 1.0, 1, 0.1f } };
    // Single spaces separate the parts, so the double space in "1 2  3 4" and the trailing one in
    // "1 2 3 4 " each add an empty fifth part and the token is skipped. "x y z w" has four parts
    // and becomes an event of zeros. The last token shows that values are not clamped: note 200
    // and velocity 2 come through.
    appendEvents ("0.3333 0.5 45 0.8;;1 2  3 4;1 2 3;1 2 3 4 5;1 2 3 4 ;x y z w;-1 1e3 200 2", events, 512);

    struct Expected { double start, length; int note; float velocity; };
    const Expected expected[] = { { 9.0, 1.0, 1, 0.1f }, { 0.3333, 0.5, 45, 0.8f }, { 0.0, 0.0, 0, 0.0f }, { -1.0, 1000.0, 200, 2.0f } };

    // Must stop the test on a mismatch, because the loop below indexes expected by the size of
    // events.
    ASSERT_EQ (events.size(), std::size (expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].startBeats, expected[i].start) << i;
        EXPECT_EQ (events[i].lengthBeats, expected[i].length) << i;
        EXPECT_EQ (events[i].note, expected[i].note) << i;
        EXPECT_EQ (events[i].velocity, expected[i].velocity) << i;
    }
}

TEST (StateText, EventsStopAtTheMostAMemoryHolds)
{
    // maxEvents limits the total size of the vector, not the number added: with one event present
    // and a limit of 2, only the first of two tokens is taken.
    struct Case { const char* text; size_t already, maxEvents; std::vector<int> notes; };
    const Case cases[] = {
        { "0 1 60 1;0 1 61 1;0 1 62 1", 0, 2, { 60, 61 } },
        { ";bad;0 1 60 1;1 2;0 1 61 1;0 1 62 1", 0, 2, { 60, 61 } }, // skipped tokens do not count
        { "0 1 60 1;0 1 61 1", 1, 2, { 0, 60 } },                    // what the memory held counts
        { "0 1 60 1", 2, 2, { 0, 0 } },
        { "0 1 60 1;0 1 61 1", 0, 512, { 60, 61 } },
    };

    for (const auto& c : cases)
    {
        // The events already held have note 0 and the parsed ones 60 or more, so the list of notes
        // tells them apart.
        std::vector<PatternEvent> events (c.already, PatternEvent { 0.0, 1.0, 0, 1.0f });
        appendEvents (c.text, events, c.maxEvents);

        std::vector<int> notes;
        for (const auto& e : events)
            notes.push_back (e.note);
        EXPECT_EQ (notes, c.notes) << c.text;
    }
}

TEST (StateText, SplittingKeepsEveryEmptyPiece)
{
    // The number of pieces is one more than the number of separators, so empty text gives one
    // empty piece and a trailing separator adds one at the end. The four-part check on events
    // relies on this.
    EXPECT_EQ (splitKeepingEmpty ("a,,b", ','), juce::StringArray ({ "a", "", "b" }));
    EXPECT_EQ (splitKeepingEmpty ("", ','), juce::StringArray ({ "" }));
    EXPECT_EQ (splitKeepingEmpty ("a b ", ' '), juce::StringArray ({ "a", "b", "" }));
    // Letters that take two bytes in UTF-8 must come through whole; the three commas give four
    // pieces, the last two empty.
    EXPECT_EQ (splitKeepingEmpty (juce::String::fromUTF8 (u8"\u00e9,\u00fc\u00df,,"), ','),
               juce::StringArray (juce::String::fromUTF8 (u8"\u00e9"), juce::String::fromUTF8 (u8"\u00fc\u00df"), juce::String(), juce::String()));
}

TEST (StateText, Base64IsTheFrameworksOwnForm)
{
    // The text is the byte count in decimal, a point, then characters of six bits: three bytes are
    // 24 bits and need four characters, one byte needs two.
    struct Case { const char* bytes; const char* text; };
    const Case cases[] = { { "abc", "3.gI1X" }, { "a", "1.gA" }, { "", "0." } };

    for (const auto& c : cases)
    {
        const juce::MemoryBlock bytes (c.bytes, std::strlen (c.bytes));
        EXPECT_EQ (bytes.toBase64Encoding(), c.text);

        juce::MemoryBlock read;
        ASSERT_TRUE (readBase64Block (c.text, read)) << c.text;
        EXPECT_EQ (read, bytes) << c.text;
    }

    juce::MemoryBlock read;
    // Once the space and the line break are passed over, four characters remain, just enough for
    // the three bytes announced.
    ASSERT_TRUE (readBase64Block ("3.gI 1\nX", read)) << "characters outside the alphabet are skipped";
    EXPECT_EQ (read.toString(), "abc");
}

TEST (StateText, Base64CountsThatTheTextCannotHoldAreRefused)
{
    // The count before the point is checked against the characters after it. Four characters carry
    // 24 bits: a count of 4 needs 32 and is refused, while a count of 2 needs 16 and passes with
    // characters to spare.
    struct Case { const char* text; bool accepted; };
    const Case cases[] = {
        { "gI1X", false },                  // no point
        { "-1.gA", false },                 // negative count
        { "4.gI1X", false },                // four bytes need six characters
        { "2000000000.gI1X", false },       // would ask for 2 GB
        { "99999999999999.gI1X", false },   // saturates, still far too many
        { "2.gI1X", true },                 // fewer bytes than the text holds
    };

    for (const auto& c : cases)
    {
        // The block starts with known content so that a refusal can be shown to leave it alone.
        juce::MemoryBlock block ("keep", 4);
        EXPECT_EQ (readBase64Block (c.text, block), c.accepted) << c.text;
        if (! c.accepted)
        {
            EXPECT_EQ (block.toString(), "keep") << c.text;
        }
    }
}
