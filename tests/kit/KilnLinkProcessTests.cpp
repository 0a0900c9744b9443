#include "LinkedInstance.h"
#include "LinkTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

// Two real processes share one link file: the lock has to keep each one's Member intact while
// both rewrite the file every few milliseconds, and a key published in one has to reach the other.
TEST (KilnLinkProcesses, KeyAndScaleCrossBetweenProcessesWithoutLosingMembers)
{
    constexpr int keyFromParent = 3, scaleFromPeer = 2;
    constexpr juce::int64 timeLimitMs = 20000;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    linktest::linkFile().getParentDirectory().deleteRecursively();

    LinkedInstance parent ("Kit Link Parent");
    ASSERT_NE (parent.key(), keyFromParent);
    ASSERT_NE (parent.scale(), scaleFromPeer);

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { KIT_LINK_PEER_PATH, home.getFullPathName(),
                                                  juce::String (timeLimitMs) }));

    // Each phase lasts a while, so that both processes rewrite the file many times side by side.
    constexpr juce::int64 phaseMs = 1200;
    enum class Phase { waitingForPeer, sharing, publishedKey, adopted, signalledDone } phase = Phase::waitingForPeer;
    juce::int64 phaseStart = 0;
    int cycles = 0, cyclesWithPeer = 0;
    const auto deadline = linktest::now() + timeLimitMs + 5000;

    const auto enter = [&] (Phase next) { phase = next; phaseStart = linktest::now(); };
    const auto phaseOver = [&] { return linktest::now() - phaseStart >= phaseMs; };

    while (child.isRunning() && linktest::now() < deadline)
    {
        parent.link.sync (false);
        ++cycles;
        const auto& peers = parent.link.getPeers();
        const bool peerPresent = std::any_of (peers.begin(), peers.end(),
                                              [] (const auto& p) { return p.name == "Kit Link Peer"; });

        if (phase != Phase::waitingForPeer && phase != Phase::signalledDone)
        {
            EXPECT_TRUE (peerPresent) << "the peer's Member was lost in cycle " << cycles;
        }

        if (phase == Phase::waitingForPeer && peerPresent)
            enter (Phase::sharing);
        else if (phase == Phase::sharing && phaseOver())
        {
            parent.setKey (keyFromParent);
            enter (Phase::publishedKey);
        }
        else if (phase == Phase::publishedKey && parent.scale() == scaleFromPeer)
            enter (Phase::adopted);
        else if (phase == Phase::adopted && phaseOver())
        {
            parent.setLinkSwitch (false); // tells the peer it may finish
            enter (Phase::signalledDone);
        }

        cyclesWithPeer += peerPresent ? 1 : 0;
        juce::Thread::yield();
    }

    ASSERT_TRUE (child.waitForProcessToFinish (5000)) << "the peer did not finish";
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << "peer exit code (2 timed out, 3 lost our Member): " << output;
    EXPECT_EQ (phase, Phase::signalledDone);
    EXPECT_EQ (parent.key(), keyFromParent);
    EXPECT_EQ (parent.scale(), scaleFromPeer);
    EXPECT_GT (cyclesWithPeer, 100) << "both processes should have shared the file for a while";

    // The peer's destructor removed its Member: it is gone at once, long before it could go stale.
    parent.link.sync (false);
    EXPECT_TRUE (parent.link.getPeers().empty());
}
