// A second process for the link tests: one linked instance that shares the parent test's link file.
//
//   kit_link_peer <home folder> <time limit in ms>
//
// It cycles its link quickly, waits for the parent's Member, adopts the key the parent publishes,
// answers by publishing a scale of its own, and ends when the parent switches its link off.
// Exit codes: 0 done, 2 time limit reached, 3 the parent's Member went missing while both ran.

#include "LinkedInstance.h"

#include <cstdlib>

namespace
{
constexpr const char* parentName = "Kit Link Parent";
constexpr int keyFromParent = 3;
constexpr int scaleFromPeer = 2;

const kw::KilnLink::Peer* findParent (const kw::KilnLink& link)
{
    for (const auto& peer : link.getPeers())
        if (peer.name == parentName)
            return &peer;

    return nullptr;
}

int runPeer (juce::int64 deadline)
{
    LinkedInstance peer ("Kit Link Peer");
    bool parentSeen = false, answered = false;

    while (juce::Time::currentTimeMillis() < deadline)
    {
        peer.link.sync (false);
        const auto* parent = findParent (peer.link);

        if (parent == nullptr && parentSeen)
            return 3;

        if (parent != nullptr)
        {
            parentSeen = true;

            if (answered && ! parent->linked)
                return 0;
        }

        if (! answered && peer.key() == keyFromParent)
        {
            peer.setScale (scaleFromPeer);
            answered = true;
        }

        juce::Thread::yield();
    }

    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return 1;

    setenv ("HOME", argv[1], 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    return runPeer (juce::Time::currentTimeMillis() + std::atoll (argv[2]));
}
