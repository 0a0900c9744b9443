#include "core/processor/StateText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace statetext
{
namespace
{
bool isCWhiteSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** The magnitude is gathered in 64 bits and stops growing at `limit`, so no text can overflow it. */
template <typename Int>
Int readSaturated (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (isCWhiteSpace (*p))
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // The negative end of a two's-complement range is one further out than the positive end.
    const uint64_t limit = (uint64_t) std::numeric_limits<Int>::max() + (negative ? 1u : 0u);
    uint64_t magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (uint64_t) (*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }

    if (! negative)
        return (Int) magnitude;

    return magnitude == limit ? std::numeric_limits<Int>::min() : (Int) -(int64_t) magnitude;
}

// JUCE's decoder consumes every character from '+' to 'z' (those outside its alphabet as 0)
// and skips all others; the capacity check counts what it will consume.
int countBase64Characters (juce::String::CharPointerType p) noexcept
{
    int count = 0;
    for (; ! p.isEmpty(); ++p)
        if (*p >= '+' && *p <= 'z')
            ++count;
    return count;
}
} // namespace

int64_t readInt64 (const juce::String& text) noexcept { return readSaturated<int64_t> (text); }
int readInt32 (const juce::String& text) noexcept { return readSaturated<int32_t> (text); }

bool readFiniteFloat (const juce::String& text, float& value) noexcept
{
    const auto number = static_cast<float> (text.getDoubleValue());
    if (! std::isfinite (number))
        return false;

    value = number;
    return true;
}

juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    int start = 0;

    for (;;)
    {
        const int end = text.indexOfChar (start, separator);
        if (end < 0)
        {
            pieces.add (text.substring (start));
            return pieces;
        }

        pieces.add (text.substring (start, end));
        start = end + 1;
    }
}

juce::String writeSeedList (const std::vector<int64_t>& seeds)
{
    juce::StringArray tokens;
    for (const auto seed : seeds)
        tokens.add (juce::String (seed));
    return tokens.joinIntoString (",");
}

std::vector<int64_t> readSeedList (const juce::String& text)
{
    std::vector<int64_t> seeds;
    for (const auto& token : splitKeepingEmpty (text, ','))
        if (token.isNotEmpty())
            seeds.push_back (readInt64 (token));
    return seeds;
}

juce::String writeEvents (const std::vector<PatternEvent>& events)
{
    juce::StringArray tokens;
    for (const auto& e : events)
        tokens.add (juce::String (e.startBeats, 4) + " " + juce::String (e.lengthBeats, 4) + " "
                    + juce::String (e.note) + " " + juce::String ((double) e.velocity, 3));
    return tokens.joinIntoString (";");
}

void appendEvents (const juce::String& text, std::vector<PatternEvent>& events)
{
    for (const auto& token : splitKeepingEmpty (text, ';'))
    {
        const auto parts = splitKeepingEmpty (token, ' ');
        if (parts.size() != 4)
            continue;

        events.push_back ({ parts[0].getDoubleValue(), parts[1].getDoubleValue(), readInt32 (parts[2]),
                            static_cast<float> (parts[3].getDoubleValue()) });
    }
}

bool readBase64Block (const juce::String& text, juce::MemoryBlock& block)
{
    const int dot = text.indexOfChar ('.');
    if (dot < 0)
        return false;

    const auto count = (int64_t) readInt32 (text.substring (0, dot));
    const auto available = (int64_t) countBase64Characters (text.getCharPointer() + dot + 1);

    // n bytes take (8n + 5) / 6 characters.
    if (count < 0 || (8 * count + 5) / 6 > available)
        return false;

    // The count is rewritten in plain digits so that JUCE's own reading of it agrees with ours.
    return block.fromBase64Encoding (juce::String (count) + text.substring (dot));
}
} // namespace statetext
