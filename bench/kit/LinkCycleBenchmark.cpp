// One read-modify-write cycle of the link file, which the message thread runs twice a second per
// instance: lock, read, parse, update, write beside and replace, unlock. Also the cycle over the
// worst files another program can leave there: each must cost about as much as reading a megabyte.
//
// HOME is pointed at a fresh temporary folder first, so the benchmark never touches a real link file.

#include "kit/KilnLink.h"
#include "support/ScratchHome.h"

#include <benchmark/benchmark.h>

namespace
{
/** A link file as it looks with `others` other live instances running. */
void writeFileWithMembers (int others)
{
    juce::XmlElement root ("KilnLink");
    const auto now = juce::String (juce::Time::currentTimeMillis() + 60000); // stays live for the whole run

    for (int i = 0; i < others; ++i)
    {
        auto* member = root.createNewChildElement ("Member");
        member->setAttribute ("id", juce::String::toHexString (0x100000000000LL + i));
        member->setAttribute ("name", "Ostrel Prism Weld");
        member->setAttribute ("linked", "1");
        member->setAttribute ("seen", now);
    }

    const auto file = kw::KilnLink::getLinkFile();
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

void linkCycle (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const ScratchHome home;
    writeFileWithMembers ((int) state.range (0));
    kw::KilnLink link ("Ostrel Prism Weld");

    for (auto _ : state)
        link.sync (false);

    state.counters["peers"] = (double) link.getPeers().size();
}

/** Hostile link files, each replaced by a fresh document in the cycle that reads it. */
const juce::String& hostileFile (int kind)
{
    static const juce::String files[] {
        // 30 000 nested elements: past the parser's nesting bound.
        "<KilnLink>" + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000) + "</KilnLink>",
        // Just over 1 MB: damaged before it is read.
        "<KilnLink note=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"/>",
        // Just under 1 MB of elements 200 deep: read and parsed whole, then too large once indented.
        "<KilnLink>" + juce::String::repeatedString ("<n>", 200) + juce::String::repeatedString ("<x/>", 250000)
            + juce::String::repeatedString ("</n>", 200) + "</KilnLink>",
    };

    return files[kind];
}

void linkCycleOverHostileFile (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const ScratchHome home;
    const auto file = kw::KilnLink::getLinkFile();
    file.getParentDirectory().createDirectory();
    const auto& text = hostileFile ((int) state.range (0));
    kw::KilnLink link ("Ostrel Prism Weld");

    for (auto _ : state)
    {
        state.PauseTiming();
        file.replaceWithText (text);
        state.ResumeTiming();
        link.sync (false);
    }

    state.counters["bytes written"] = (double) file.getSize();
}
} // namespace

BENCHMARK (linkCycle)->Arg (0)->Arg (3)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (linkCycleOverHostileFile)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
