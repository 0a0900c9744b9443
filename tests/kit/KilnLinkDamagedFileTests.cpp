// What a damaged or hostile link file, or a folder that cannot be written, does to a cycle: the
// instance keeps running, the file never grows from one rewrite to the next, a failed write costs
// no waiting, skipped cycles leak nothing made while the link was off, and leftovers are cleared.
#include "LinkTestFiles.h"
#include "LinkedInstance.h"
#include "kit/KilnLink.h"
#include "kit/LinkFileLock.h"
#include "kit/LinkFileStore.h"
#include "support/SanitizerAllowance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace linktest;

namespace
{
constexpr const char* publisherId = "0123456789ab";
constexpr int depthPastTheBound = 300; // the parser gives up at 256 levels

juce::String nested (const char* tag, int depth, const juce::String& innermost = {})
{
    const juce::String name (tag);
    return juce::String::repeatedString ("<" + name + ">", depth) + innermost
         + juce::String::repeatedString ("</" + name + ">", depth);
}

/** A link file with the given foreign content and one live member that is not in this process. */
juce::String fileWithForeignContent (const juce::String& foreign)
{
    return "<KilnLink>" + foreign + "<Member id=\"" + publisherId + "\" name=\"Elsewhere\" linked=\"1\" seen=\"NOW\"/></KilnLink>";
}

class KilnLinkDamagedFileTest : public FreshLinkFolderTest
{
protected:
    static juce::File folder() { return linkFile().getParentDirectory(); }

    /** The file must hold a fresh document: the root with nothing but this instance's Member. */
    static void expectFreshDocument (const LinkedInstance& instance, const juce::String& what)
    {
        auto root = readRoot();
        ASSERT_NE (root, nullptr) << what;
        EXPECT_EQ (root->getTagName(), "KilnLink") << what;
        ASSERT_EQ (root->getNumChildElements(), 1) << what;
        EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), instance.link.getMemberId()) << what;
    }
};

/** Runs one cycle on a thread with a small stack, as a host's thread may have. */
class SmallStackCycle : public juce::Thread
{
public:
    explicit SmallStackCycle (kw::KilnLink& linkToRun) : juce::Thread ("small-stack link cycle", sanitizerallowance::smallStackBytes), link (linkToRun) {}

    void runToEnd()
    {
        startThread();
        waitForThreadToExit (-1);
    }

    void run() override { link.sync (false); }

private:
    kw::KilnLink& link;
};

/** True when no one holds the link file's lock across processes, found out without waiting. */
bool lockIsFree()
{
    const auto descriptor = ::open (kw::LinkFileLock::lockFileFor (linkFile()).getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    if (descriptor < 0)
        return false;

    const bool free = ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close (descriptor);
    return free;
}
} // namespace

TEST_F (KilnLinkDamagedFileTest, DeeplyNestedFilesAreReplacedAndTheInstanceKeepsRunning)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };

    const Case cases[] {
        { "30 000 nested elements", "<KilnLink>" + nested ("a", 30000) + "</KilnLink>" },
        { "30 000 elements opened and never closed", "<KilnLink>" + juce::String::repeatedString ("<a>", 30000) },
        { "30 000 nested inside a Member", juce::String ("<KilnLink><Member id=\"") + publisherId + "\" seen=\"NOW\">"
                                               + nested ("a", 30000) + "</Member></KilnLink>" },
        { "just past the parser's bound", fileWithForeignContent (nested ("a", depthPastTheBound)) },
    };

    for (const auto& c : cases)
    {
        writeLinkFile (c.text);
        LinkedInstance a ("A");
        SmallStackCycle (a.link).runToEnd();

        expectFreshDocument (a, c.what);
        EXPECT_TRUE (a.link.getPeers().empty()) << c.what;

        a.setKey (a.key() == 4 ? 5 : 4); // the instance goes on as usual
        a.link.sync (false);
        EXPECT_EQ (readRoot()->getStringAttribute ("key"), juce::String (a.key())) << c.what;
    }
}

TEST_F (KilnLinkDamagedFileTest, RewritesOfNestedForeignContentKeepItAndDoNotGrow)
{
    struct Case
    {
        const char* what;
        juce::String foreign;
    };

    const Case cases[] {
        { "200 levels", nested ("Deep", 200) },
        { "200 levels with text", nested ("Deep", 200, "innermost") },
        { "text before and after children", juce::String::repeatedString ("<m>head<c/>", 120) + "x"
                                                + juce::String::repeatedString ("tail</m>", 120) },
        { "wide and deep", nested ("Deep", 150, juce::String::repeatedString ("<leaf n=\"1\"/>", 500)) },
        { "CDATA and comments", nested ("Deep", 100, "<![CDATA[a < b & c]]><!-- note --><e/>") },
    };

    for (const auto& c : cases)
    {
        writeLinkFile (fileWithForeignContent (c.foreign));
        const auto original = parseXML (fileWithForeignContent (c.foreign).replace ("NOW", "1"));
        ASSERT_NE (original, nullptr) << c.what;

        LinkedInstance a ("A");
        a.link.sync (false);
        const auto firstSize = linkFile().getSize();
        EXPECT_LE (firstSize, (juce::int64) kw::LinkFileStore::maxBytes) << c.what;

        for (int i = 0; i < 5; ++i)
        {
            a.link.sync (false);
            EXPECT_EQ (linkFile().getSize(), firstSize) << c.what << ", cycle " << i + 2;
        }

        auto root = readRoot();
        ASSERT_NE (root, nullptr) << c.what;
        ASSERT_EQ (root->getNumChildElements(), 3) << c.what;
        EXPECT_TRUE (root->getChildElement (0)->isEquivalentTo (original->getChildElement (0), false))
            << c.what << ": the foreign content must come back unchanged";
        EXPECT_EQ (a.link.getPeers().size(), 1u) << c.what;
    }
}

TEST_F (KilnLinkDamagedFileTest, WhatWouldPassTheBoundIsReplacedByAFreshDocument)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool publishes; // this instance changes its key in the same cycle
    };

    const auto overBound = juce::String::repeatedString ("x", (int) kw::LinkFileStore::maxBytes);
    // 300 KB read, 1.2 MB written: each ">" of the peer's name comes out as "&gt;".
    const auto peerNamePastBound = juce::String ("<KilnLink><Member id=\"") + publisherId + "\" name=\""
                                 + juce::String::repeatedString (">", 300000) + "\" linked=\"1\" seen=\"NOW\"/></KilnLink>";

    const Case cases[] {
        { "a file over 1 MB", fileWithForeignContent ("<Big a=\"" + overBound + "\"/>"), false },
        { "a file over 1 MB, publishing", fileWithForeignContent ("<Big a=\"" + overBound + "\"/>"), true },
        { "a Member alone would pass 1 MB", peerNamePastBound, false },
        { "a Member alone would pass 1 MB, publishing", peerNamePastBound, true },
    };

    for (const auto& c : cases)
    {
        writeLinkFile (c.text);
        ASSERT_LT (linkFile().getSize(), (juce::int64) kw::LinkFileStore::maxBytes * 3) << c.what;
        LinkedInstance a ("A");

        if (c.publishes)
            a.setKey (a.key() == 4 ? 5 : 4);

        for (int i = 0; i < 3; ++i)
        {
            a.link.sync (false);
            EXPECT_LE (linkFile().getSize(), (juce::int64) kw::LinkFileStore::maxBytes) << c.what << ", cycle " << i + 1;
        }

        expectFreshDocument (a, c.what);
        auto root = readRoot();

        if (c.publishes)
        {
            EXPECT_EQ (attributeNames (*root), juce::StringArray ({ "key", "scale", "stamp", "from" })) << c.what;
            EXPECT_EQ (root->getStringAttribute ("key"), juce::String (a.key())) << c.what;
            EXPECT_EQ (root->getStringAttribute ("from"), a.link.getMemberId()) << c.what;
            EXPECT_EQ (a.link.getFileKey(), a.key()) << c.what;
        }
        else
        {
            EXPECT_EQ (root->getNumAttributes(), 0) << c.what;
        }
    }
}

TEST_F (KilnLinkDamagedFileTest, ForeignContentThatWouldPassTheBoundGoesAndTheLinksOwnStays)
{
    struct Case
    {
        const char* what;
        juce::String foreign;
        bool peerPublished; // the live peer's key and scale are in the file
        bool publishes;     // this instance changes its key in the same cycle
    };

    const auto indentedPastBound = nested ("Deep", 200, juce::String::repeatedString ("<x/>", 3000)); // 13 KB in
    const auto escapedPastBound = "<Text><![CDATA[" + juce::String::repeatedString ("<", 400000) + "]]></Text>"; // 400 KB in

    const Case cases[] {
        { "indentation, peer published", indentedPastBound, true, false },
        { "escaping, peer published", escapedPastBound, true, false },
        { "indentation, nothing published", indentedPastBound, false, false },
        { "escaping, nothing published", escapedPastBound, false, false },
        { "indentation, publishing", indentedPastBound, true, true },
    };

    const auto peerStamp = juce::String (now() - 1000);

    for (const auto& c : cases)
    {
        const juce::String published = c.peerPublished ? " owner=\"other\" key=\"9\" scale=\"2\" stamp=\"" + peerStamp + "\" from=\"" + publisherId + "\"" : "";
        writeLinkFile ("<KilnLink" + published + ">" + c.foreign
                       + "<Member id=\"" + publisherId + "\" name=\"Elsewhere\" linked=\"1\" seen=\"NOW\" extra=\"x\"><Inside/></Member>"
                       + "<Member id=\"fedcba987654\" name=\"Third\" linked=\"0\" seen=\"NOW\"/></KilnLink>");
        LinkedInstance a ("A");

        if (c.publishes)
            a.setKey (a.key() == 4 ? 5 : 4);

        a.link.sync (false);
        EXPECT_LE (linkFile().getSize(), (juce::int64) kw::LinkFileStore::maxBytes) << c.what;
        auto root = readRoot();
        ASSERT_NE (root, nullptr) << c.what;

        if (c.publishes)
        {
            EXPECT_EQ (attributeNames (*root), juce::StringArray ({ "key", "scale", "stamp", "from" })) << c.what;
            EXPECT_EQ (root->getStringAttribute ("from"), a.link.getMemberId()) << c.what;
            EXPECT_EQ (root->getStringAttribute ("key"), juce::String (a.key())) << c.what;
        }
        else if (c.peerPublished)
        {
            EXPECT_EQ (attributeNames (*root), juce::StringArray ({ "key", "scale", "stamp", "from" })) << c.what;
            EXPECT_EQ (root->getStringAttribute ("key"), "9") << c.what;
            EXPECT_EQ (root->getStringAttribute ("scale"), "2") << c.what;
            EXPECT_EQ (root->getStringAttribute ("stamp"), peerStamp) << c.what;
            EXPECT_EQ (root->getStringAttribute ("from"), publisherId) << c.what;
            EXPECT_EQ (a.link.getFileKey(), 9) << c.what;
        }
        else
        {
            EXPECT_EQ (root->getNumAttributes(), 0) << c.what;
        }

        // The Members stay, each with only what a Member holds; the foreign elements are gone.
        ASSERT_EQ (root->getNumChildElements(), 3) << c.what;
        const juce::StringArray memberAttributes { "id", "name", "linked", "seen" };

        for (auto* child : root->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "Member") << c.what;
            EXPECT_EQ (attributeNames (*child), memberAttributes) << c.what;
            EXPECT_EQ (child->getNumChildElements(), 0) << c.what;
        }

        EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), publisherId) << c.what;
        EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "Elsewhere") << c.what;
        EXPECT_EQ (root->getChildElement (2)->getStringAttribute ("id"), a.link.getMemberId()) << c.what;
        EXPECT_EQ (a.link.getPeers().size(), 2u) << c.what;

        // The next cycle finds a file that fits and leaves it as it is, apart from its own "seen".
        a.link.sync (false);
        EXPECT_EQ (readRoot()->getNumChildElements(), 3) << c.what;
    }
}

TEST_F (KilnLinkDamagedFileTest, AFileThatCannotBeReplacedCostsACycleNoWaiting)
{
    // A folder where the file should be: no rename can replace it, not even one made by root.
    const auto inside = linkFile().getChildFile ("inside");
    ASSERT_TRUE (inside.create() && inside.replaceWithText ("kept"));
    LinkedInstance a ("A");
    a.setKey (a.key() == 3 ? 4 : 3);

    // A writer that retried with sleeps would need half a second per cycle; these take about a
    // millisecond each, so the bound leaves room for any load on the machine.
    constexpr int cycles = 10;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    a.link.sync (false);
    EXPECT_EQ (a.link.getFileKey(), a.key()) << "the cycle's own results are still taken";

    for (int i = 1; i < cycles; ++i)
        a.link.sync (false);

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, cycles * 250.0);
    EXPECT_EQ (inside.loadFileAsString(), "kept");

    for (const auto& file : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
        EXPECT_FALSE (kw::LinkFileStore::isTemporaryFileOf (linkFile(), file.getFileName())) << file.getFileName();

    // Once the way is clear the next cycle writes the file.
    linkFile().deleteRecursively();
    a.link.sync (false);
    expectFreshDocument (a, "after the folder went");
}

TEST_F (KilnLinkDamagedFileTest, AdoptedValuesAreWrittenAfterTheLockIsReleased)
{
    struct LockProbe : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { freeAtEachChange.push_back (lockIsFree()); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<bool> freeAtEachChange;
    };

    LinkedInstance b ("B");
    b.link.sync (false);
    LockProbe probe;
    b.processor.get ("key").addListener (&probe);
    writeLinkFile (juce::String ("<KilnLink key=\"") + juce::String (b.key() == 7 ? 8 : 7) + "\" scale=\"0\" stamp=\"NOW\" from=\""
                   + publisherId + "\"><Member id=\"" + publisherId + "\" seen=\"NOW\"/></KilnLink>");

    b.link.sync (false);
    b.processor.get ("key").removeListener (&probe);

    ASSERT_EQ (probe.freeAtEachChange.size(), 1u) << "the published key is adopted";
    EXPECT_TRUE (probe.freeAtEachChange[0]) << "the host and the listeners hear of it with the lock released";
}

TEST_F (KilnLinkDamagedFileTest, SkippedCyclesLeakNothingMadeWhileTheLinkWasOff)
{
    enum class Skip { lockRefused, fileUnreadable };

    struct Case
    {
        const char* what;
        Skip skip;
    };

    const Case cases[] { { "lock refused", Skip::lockRefused }, { "file unreadable", Skip::fileUnreadable } };
    const auto lockFile = kw::LinkFileLock::lockFileFor (linkFile());

    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        LinkedInstance b ("B", false);
        b.link.sync (false);
        const int startKey = b.key();

        // Published by a live peer while this link is off; then this instance changes its key.
        writeLinkFile (juce::String ("<KilnLink key=\"7\" scale=\"0\" stamp=\"NOW\" from=\"") + publisherId + "\">"
                       "<Member id=\"" + publisherId + "\" name=\"Elsewhere\" linked=\"1\" seen=\"NOW\"/></KilnLink>");
        const auto published = linkFile().loadFileAsString();
        ASSERT_NE (startKey, 7);
        b.setKey (startKey == 2 ? 3 : 2);
        const int privateKey = b.key();

        if (c.skip == Skip::lockRefused)
        {
            ASSERT_TRUE (lockFile.deleteFile());
            ASSERT_TRUE (lockFile.createDirectory()); // no lock can be taken on a folder
        }
        else
        {
            ASSERT_TRUE (linkFile().deleteFile());
            ASSERT_EQ (::mkfifo (linkFile().getFullPathName().toRawUTF8(), 0600), 0); // cannot be read as a file
        }

        b.link.sync (false);
        b.setLinkSwitch (true);
        b.link.sync (false);

        if (c.skip == Skip::lockRefused)
        {
            EXPECT_EQ (linkFile().loadFileAsString(), published) << c.what << ": the cycles must have been skipped";
            lockFile.deleteRecursively();
        }
        else
        {
            linkFile().deleteFile();
            linkFile().replaceWithText (published);
        }

        b.link.sync (false);

        auto root = readRoot();
        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (root->getStringAttribute ("from"), publisherId) << c.what << ": the change made while off was published";
        EXPECT_EQ (root->getStringAttribute ("key"), "7") << c.what;
        EXPECT_EQ (b.key(), privateKey) << c.what << ": what was published while off was adopted";
        EXPECT_NE (findMember (*root, b.link.getMemberId()), nullptr) << c.what;

        // From here on it publishes as usual.
        b.setKey (privateKey == 5 ? 6 : 5);
        b.link.sync (false);
        EXPECT_EQ (readRoot()->getStringAttribute ("from"), b.link.getMemberId()) << c.what;
    }
}

TEST_F (KilnLinkDamagedFileTest, ASkippedCycleWhileOffPassesOverWhatTheFileHoldsNotTheClock)
{
    struct Case
    {
        const char* what;
        bool onBeforeTheNextRead; // the switch goes on before the cycle after the skipped one
    };

    const Case cases[] { { "next read while still off", false }, { "next read with the link on", true } };
    const auto lockFile = kw::LinkFileLock::lockFileFor (linkFile());

    // The peer's clock is a minute behind this one (or this one stepped back by as much).
    const auto peerTime = now() - 60000;
    const auto publish = [] (int key, juce::int64 stamp)
    {
        writeLinkFile ("<KilnLink key=\"" + juce::String (key) + "\" scale=\"1\" stamp=\"" + juce::String (stamp) + "\" from=\""
                       + publisherId + "\"><Member id=\"" + publisherId + "\" name=\"Elsewhere\" linked=\"1\" seen=\"NOW\"/></KilnLink>");
    };

    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        publish (7, peerTime);
        LinkedInstance b ("B", false);
        ASSERT_TRUE (b.key() != 7 && b.key() != 4);
        b.link.sync (false);

        ASSERT_TRUE (lockFile.deleteFile());
        ASSERT_TRUE (lockFile.createDirectory()); // no lock can be taken on a folder
        b.link.sync (false);
        ASSERT_TRUE (lockFile.deleteRecursively());

        b.setLinkSwitch (c.onBeforeTheNextRead);
        b.link.sync (false);
        EXPECT_NE (b.key(), 7) << c.what << ": what was published while off was adopted";
        b.setLinkSwitch (true);

        // Older than this instance's clock at the skipped cycle, newer than what the file held then.
        publish (4, peerTime + 1000);
        b.link.sync (false);
        EXPECT_EQ (b.key(), 4) << c.what << ": a later publication was taken for an old one";
    }
}

TEST_F (KilnLinkDamagedFileTest, LeftoversOfKilledWritersGoWithTheNextCycleThatHoldsTheLock)
{
    ASSERT_TRUE (folder().createDirectory());
    juce::StringArray leftovers;

    for (int i = 0; i < 18; ++i)
    {
        const auto name = "Link_temp" + juce::String::toHexString (0x5eed0000 + i * 7919) + ".xml";
        folder().getChildFile (name).replaceWithText ("<?xml version=\"1.0\"?>\r\n<KilnLink>\r\n  <Member id=\"dead");
        leftovers.add (name);
    }

    const auto notOurs = folder().getChildFile ("Link_temp-notes.xml");
    notOurs.replaceWithText ("someone's");
    const auto lockFile = kw::LinkFileLock::lockFileFor (linkFile());
    ASSERT_TRUE (lockFile.createDirectory());

    LinkedInstance a ("A");
    a.link.sync (false); // refused the lock: must touch nothing
    EXPECT_TRUE (folder().getChildFile (leftovers[0]).existsAsFile());

    lockFile.deleteRecursively();
    a.link.sync (false);

    for (const auto& name : leftovers)
        EXPECT_FALSE (folder().getChildFile (name).exists()) << name;

    EXPECT_EQ (notOurs.loadFileAsString(), "someone's");
    expectFreshDocument (a, "after the leftovers went");
}
