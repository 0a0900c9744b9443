#include "core/processor/StateText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace statetext
{
namespace
{
bool isCWhiteSpace (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

using CharPointer = juce::String::CharPointerType;

/** The magnitude is gathered in 64 bits and stops growing at `limit`, so no text can overflow it.
    Reading stops at the first character that is not a digit, so `p` may point into a longer text. */
template <typename Int>
Int readSaturated (CharPointer p) noexcept
{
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

/** Calls visit (start, end) for each piece of [start, end) between separators, in one pass,
    until visit returns false. Looking each separator up by index from the text's start instead
    made reading quadratic in the text's length: a long history froze a host for minutes. */
template <typename Visit>
void forEachPiece (CharPointer start, CharPointer end, juce::juce_wchar separator, Visit&& visit)
{
    for (auto p = start;; ++p)
    {
        const bool atEnd = p == end;
        if (! atEnd && *p != separator)
            continue;

        if (! visit (start, p) || atEnd)
            return;

        start = p + 1;
    }
}

template <typename Visit>
void forEachPiece (const juce::String& text, juce::juce_wchar separator, Visit&& visit)
{
    const auto start = text.getCharPointer();
    forEachPiece (start, start.findTerminatingNull(), separator, std::forward<Visit> (visit));
}

/** The event of a token of exactly four space-separated fields; false for any other token. */
bool readEvent (CharPointer start, CharPointer end, PatternEvent& event)
{
    std::pair<CharPointer, CharPointer> fields[4] { { start, start }, { start, start }, { start, start }, { start, start } };
    int count = 0;

    forEachPiece (start, end, ' ', [&] (CharPointer fieldStart, CharPointer fieldEnd)
    {
        if (count < 4)
            fields[count] = { fieldStart, fieldEnd };
        return ++count <= 4;
    });

    if (count != 4)
        return false;

    const auto field = [&] (int i) { return juce::String (fields[i].first, fields[i].second); };
    event = { field (0).getDoubleValue(), field (1).getDoubleValue(), readInt32 (field (2)),
              static_cast<float> (field (3).getDoubleValue()) };
    return true;
}
} // namespace

int64_t readInt64 (const juce::String& text) noexcept { return readSaturated<int64_t> (text.getCharPointer()); }
int readInt32 (const juce::String& text) noexcept { return readSaturated<int32_t> (text.getCharPointer()); }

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
    forEachPiece (text, separator, [&] (CharPointer start, CharPointer end)
    {
        pieces.add (juce::String (start, end));
        return true;
    });
    return pieces;
}

juce::String writeSeedList (const std::vector<int64_t>& seeds)
{
    juce::StringArray tokens;
    for (const auto seed : seeds)
        tokens.add (juce::String (seed));
    return tokens.joinIntoString (",");
}

SeedList readSeedList (const juce::String& text, size_t maxSeeds)
{
    SeedList list;
    auto& seeds = list.seeds;

    const auto dropOldest = [&] (size_t count)
    {
        seeds.erase (seeds.begin(), seeds.begin() + (std::ptrdiff_t) count);
        list.dropped += count;
    };

    forEachPiece (text, ',', [&] (CharPointer start, CharPointer end)
    {
        if (start == end)
            return true;

        // The oldest are dropped a batch at a time, so each seed moves at most once.
        if (seeds.size() >= 2 * maxSeeds && maxSeeds > 0)
            dropOldest (seeds.size() - maxSeeds);

        // The token's digits end at its "," at the latest.
        seeds.push_back (readSaturated<int64_t> (start));
        return true;
    });

    if (seeds.size() > maxSeeds)
        dropOldest (seeds.size() - maxSeeds);

    return list;
}

juce::String writeEvents (const std::vector<PatternEvent>& events)
{
    juce::StringArray tokens;
    for (const auto& e : events)
        tokens.add (juce::String (e.startBeats, 4) + " " + juce::String (e.lengthBeats, 4) + " "
                    + juce::String (e.note) + " " + juce::String ((double) e.velocity, 3));
    return tokens.joinIntoString (";");
}

void appendEvents (const juce::String& text, std::vector<PatternEvent>& events, size_t maxEvents)
{
    if (events.size() >= maxEvents)
        return;

    forEachPiece (text, ';', [&] (CharPointer start, CharPointer end)
    {
        PatternEvent event;
        if (readEvent (start, end, event))
            events.push_back (event);
        return events.size() < maxEvents;
    });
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
