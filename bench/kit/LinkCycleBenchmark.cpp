// One read-modify-write cycle of the link file, which the message thread runs twice a second per
// instance: lock, read, parse, update, write beside and replace, unlock.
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
} // namespace

BENCHMARK (linkCycle)->Arg (0)->Arg (3)->Arg (16)->Unit (benchmark::kMicrosecond);
