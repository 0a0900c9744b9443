/*
 * Runs the link's cycle by hand through sync (false), then checks the shared XML file and the
 * parameters of the instances that follow it. A test builds instances, or writes a file as another
 * member would have left it, cycles them in a chosen order and reads the file back. That order
 * matters: a cycle works on what the file holds at that moment, so an instance sees at once what
 * earlier ones wrote, but needs a further cycle to see the later ones. Time matters too, since
 * members count as live by their "seen" time and shared values as news by their "stamp".
 */
#include "LinkTestFiles.h"
#include "LinkedInstance.h"
#include "kit/KilnHistory.h"
#include "kit/KilnLink.h"
#include "kit/LinkFileLock.h"
#include "support/ParameterEventCounter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace linktest;

namespace
{
// Has the form that real ids must have, twelve lowercase hex digits, but belongs to no object
// here. Its "seen" time therefore moves only when a test rewrites it.
constexpr const char* publisherId = "0123456789ab";

class KilnLinkTest : public FreshLinkFolderTest
{
protected:
    // Runs one cycle for each instance in list order. With { &a, &b }, b already finds what a
    // wrote, while a finds b's entry only in the next call, which is why several tests cycle
    // twice.
    static void cycle (std::initializer_list<LinkedInstance*> instances)
    {
        for (auto* instance : instances)
            instance->link.sync (false);
    }

    /** A file published by a live member that is not in this process. */
    static void writePublishedFile (const juce::String& rootAttributes)
    {
        // "from" names the member listed inside, and that member is seen just now. Both are needed
        // for a follower to adopt the values: without a live publisher they are reported but not
        // taken over.
        writeLinkFile ("<KilnLink " + rootAttributes + " stamp=\"NOW\" from=\"" + publisherId + "\">"
                       "<Member id=\"" + publisherId + "\" name=\"Elsewhere\" linked=\"1\" seen=\"NOW\"/></KilnLink>");
    }
};
} // namespace

TEST_F (KilnLinkTest, OneInstanceWritesItsMemberAndNothingElse)
{
    LinkedInstance a ("Ostrel Prism Weld");
    // The clock is read on both sides of the cycle, so the written time can be checked as a range
    // without knowing the exact millisecond.
    const auto before = now();
    a.link.sync (false);
    const auto after = now();

    const auto text = linkFile().loadFileAsString();
    // Pins the exact prologue with its CRLF line ends. The closing bracket straight after the tag
    // name also rules out attributes on the root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KilnLink>")) << text;

    auto root = parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "KilnLink");
    EXPECT_EQ (root->getNumAttributes(), 0);
    ASSERT_EQ (root->getNumChildElements(), 1);

    const auto& member = *root->getChildElement (0);
    const auto& id = a.link.getMemberId();
    EXPECT_EQ (member.getTagName(), "Member");
    // The comparison covers the order of the attributes as well as their names.
    EXPECT_EQ (attributeNames (member), juce::StringArray ({ "id", "name", "linked", "seen" }));
    EXPECT_EQ (id.length(), 12);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
    EXPECT_EQ (member.getStringAttribute ("id"), id);
    EXPECT_EQ (member.getStringAttribute ("name"), "Ostrel Prism Weld");
    EXPECT_EQ (member.getStringAttribute ("linked"), "1");

    const auto seen = member.getStringAttribute ("seen").getLargeIntValue();
    EXPECT_GE (seen, before);
    EXPECT_LE (seen, after);

    EXPECT_TRUE (a.link.getPeers().empty());
    // -1 means that the file carries no value. 0 could not say that, because it is the index of a
    // real choice.
    EXPECT_EQ (a.link.getFileKey(), -1);
    EXPECT_EQ (a.link.getFileScale(), -1);
}

TEST_F (KilnLinkTest, InstancesGetTheirOwnIds)
{
    // Two links built back to back in one process must still differ, as a shared id would make
    // them a single member in the file.
    LinkedInstance a ("A"), b ("B");
    EXPECT_NE (a.link.getMemberId(), b.link.getMemberId());
}

TEST_F (KilnLinkTest, UnboundLinkKeepsItsMemberAndAppliesNoRules)
{
    writePublishedFile ("key=\"2\" scale=\"1\"");
    // No parameters are bound here, so the link has nothing to follow with and no switch to read.
    // It still keeps an entry in the file, marked as not linked.
    kw::KilnLink link ("Loose");
    link.sync (false);

    auto root = readRoot();
    ASSERT_NE (root, nullptr);
    auto* own = findMember (*root, link.getMemberId());
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->getStringAttribute ("linked"), "0");
    // The publisher stays the same: a link without parameters must not put itself forward as the
    // source of the values.
    EXPECT_EQ (root->getStringAttribute ("from"), publisherId);
    EXPECT_EQ (link.getFileKey(), 2);
    EXPECT_EQ (link.getFileScale(), 1);
    ASSERT_EQ (link.getPeers().size(), 1u);
    EXPECT_EQ (link.getPeers()[0].name, "Elsewhere");
}

TEST_F (KilnLinkTest, KeyChangePublishesKeyScaleStampAndFrom)
{
    LinkedInstance a ("A");
    a.link.sync (false);
    ASSERT_FALSE (readRoot()->hasAttribute ("key")) << "the values an instance starts with are not a change";

    // Only the key changes, yet the scale is published with it. The pair shares one stamp and one
    // publisher, so a follower never combines the key of one instance with the scale of another.
    a.setKey (3);
    const auto before = now();
    a.link.sync (false);
    const auto after = now();

    auto root = readRoot();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (attributeNames (*root), juce::StringArray ({ "key", "scale", "stamp", "from" }));
    EXPECT_EQ (root->getStringAttribute ("key"), "3");
    EXPECT_EQ (root->getStringAttribute ("scale"), juce::String (a.scale()));
    EXPECT_EQ (root->getStringAttribute ("from"), a.link.getMemberId());
    const auto stamp = root->getStringAttribute ("stamp").getLargeIntValue();
    EXPECT_GE (stamp, before);
    EXPECT_LE (stamp, after);
    EXPECT_EQ (a.link.getFileKey(), 3);

    a.link.sync (false);
    EXPECT_EQ (readRoot()->getStringAttribute ("stamp").getLargeIntValue(), stamp) << "no change, no new stamp";
}

TEST_F (KilnLinkTest, SecondInstanceAdoptsWithGesturesAndDoesNotPublishBack)
{
    LinkedInstance a ("A"), b ("B");
    kw::KilnHistory historyOfB (b.processor);
    ParameterEventCounter keyEvents (b.processor.get ("key")), scaleEvents (b.processor.get ("scale"));
    // This first round only enters both members in the file. b runs second and so already lists a
    // as a peer, but a does not list b yet.
    cycle ({ &a, &b });

    ASSERT_EQ (b.link.getPeers().size(), 1u);
    EXPECT_EQ (b.link.getPeers()[0].name, "A");
    EXPECT_TRUE (b.link.getPeers()[0].linked);

    a.setKey (5);
    a.setScale (2);
    cycle ({ &a, &b });

    EXPECT_EQ (b.key(), 5);
    EXPECT_EQ (b.scale(), 2);
    // Each adopted parameter must be wrapped in exactly one gesture, with its end matching its
    // begin, as if a user had moved it.
    EXPECT_EQ (keyEvents.begins, 1);
    EXPECT_EQ (keyEvents.ends, 1);
    EXPECT_EQ (scaleEvents.begins, 1);
    EXPECT_EQ (scaleEvents.ends, 1);

    // The history's timer is stepped by hand. It commits a step only after this many callbacks, so
    // the undo stack is checked after the loop.
    for (int i = 0; i < kw::KilnHistory::quietTicksBeforeCommit; ++i)
        historyOfB.timerCallback();

    EXPECT_EQ (historyOfB.getUndoStack().size(), 1u) << "an adoption is one undo step";

    const auto stamp = readRoot()->getStringAttribute ("stamp");
    // b goes first because it has just adopted. If it took the adopted values for a change of its
    // own, it would publish here and put its own id and a new stamp in the file.
    cycle ({ &b, &a, &b });
    auto root = readRoot();
    EXPECT_EQ (root->getStringAttribute ("from"), a.link.getMemberId());
    EXPECT_EQ (root->getStringAttribute ("stamp"), stamp);
    EXPECT_EQ (keyEvents.values, 1);
}

TEST_F (KilnLinkTest, TheLaterPublisherWinsEvenWithinOneMillisecond)
{
    LinkedInstance a ("A"), b ("B");
    cycle ({ &a, &b });

    // a publishes key 1, then b finds it in the file while holding a change of its own, and
    // publishes 2 and 3 over it instead of adopting 1. The second round brings a to 2 and 3. For
    // that, b's stamp has to count as later even when the clock has not moved since a's.
    a.setKey (1);
    b.setKey (2);
    b.setScale (3);
    cycle ({ &a, &b }); // b publishes later under the lock, most likely in the same millisecond
    cycle ({ &a, &b });

    EXPECT_EQ (a.key(), 2);
    EXPECT_EQ (a.scale(), 3);
    EXPECT_EQ (b.key(), 2);
    EXPECT_EQ (readRoot()->getStringAttribute ("from"), b.link.getMemberId());
}

TEST_F (KilnLinkTest, ValuesOfStaleMembersAreNotAdoptedAndStaleMembersArePruned)
{
    // The publisher was seen 6000 ms ago, past the 5000 ms that MemberLiveness allows, so key 7
    // must be ignored although its stamp is fresh. The other member is seen a minute ahead, and
    // its "yes" must read as linked.
    writeLinkFile (juce::String ("<KilnLink key=\"7\" scale=\"1\" stamp=\"NOW\" from=\"") + publisherId + "\">"
                   "<Member id=\"" + publisherId + "\" name=\"Frozen\" linked=\"1\" seen=\"" + juce::String (now() - 6000) + "\"/>"
                   "<Member id=\"fedcba987654\" name=\"Ahead\" linked=\"yes\" seen=\"" + juce::String (now() + 60000) + "\"/>"
                   "</KilnLink>");
    LinkedInstance b ("B");
    const auto startKey = b.key();
    // If b happened to start on 7, the test could not tell an ignored value from an adopted one.
    ASSERT_NE (startKey, 7);

    b.link.sync (false);

    EXPECT_EQ (b.key(), startKey);
    auto root = readRoot();
    // The dead publisher loses its entry, but "from" and the shared values stay on the root. The
    // last part of this test relies on that.
    EXPECT_EQ (findMember (*root, publisherId), nullptr);
    EXPECT_NE (findMember (*root, "fedcba987654"), nullptr) << "a member seen in the future is live";
    ASSERT_EQ (b.link.getPeers().size(), 1u);
    EXPECT_EQ (b.link.getPeers()[0].name, "Ahead");
    EXPECT_TRUE (b.link.getPeers()[0].linked);
    EXPECT_EQ (b.link.getFileKey(), 7) << "the shared values stay reported";

    // The publisher comes back within the window: its value is followed after all.
    auto* back = root->createNewChildElement ("Member");
    // Only the member comes back; key, scale and stamp are the ones b refused before. The refusal
    // must therefore not have marked that stamp as dealt with, or b would skip it now.
    back->setAttribute ("id", publisherId);
    back->setAttribute ("seen", juce::String (now()));
    root->writeTo (linkFile());
    b.link.sync (false);
    EXPECT_EQ (b.key(), 7);
    EXPECT_EQ (b.scale(), 1);
}

// The time is passed in rather than read from the clock, so the limit can be tested to the
// millisecond: an age of 5000 is live and 5001 is not.
TEST_F (KilnLinkTest, MemberLiveness)
{
    struct Case
    {
        const char* seen; // nullptr: no "seen" attribute
        juce::int64 offset; // added to now when `seen` is "NOW"
        bool live;
    };

    // The lowest 64-bit number is listed because the time minus that number does not fit in 64
    // bits. Wrapped around, the age would turn negative and pass for a moment in the future, which
    // counts as live.
    const Case cases[] {
        { "NOW", 0, true },
        { "NOW", -5000, true },
        { "NOW", -5001, false },
        { "NOW", 3600000, true },
        { nullptr, 0, false },
        { "soon", 0, false },
        { "-9223372036854775808", 0, false },
        { "99999999999999999999999", 0, true }, // saturates far into the future
    };

    const auto time = now();

    for (const auto& c : cases)
    {
        juce::XmlElement root ("KilnLink");
        // An entry with another id stands first, so the search has to go on past a member that
        // does not match.
        root.createNewChildElement ("member")->setAttribute ("id", "other");
        auto* member = root.createNewChildElement ("Member");
        member->setAttribute ("id", publisherId);

        // The element is built in memory and never goes through the link file, so "NOW" is
        // replaced here, with the row's offset added.
        if (c.seen != nullptr)
            member->setAttribute ("seen", juce::String (c.seen) == "NOW" ? juce::String (time + c.offset) : juce::String (c.seen));

        EXPECT_EQ (kw::KilnLink::isMemberLive (root, publisherId, time), c.live) << (c.seen ? c.seen : "absent") << " " << c.offset;
    }

    juce::XmlElement twice ("KilnLink");
    twice.createNewChildElement ("Member")->setAttribute ("id", publisherId); // first one decides: never seen
    auto* later = twice.createNewChildElement ("Member");
    later->setAttribute ("id", publisherId);
    later->setAttribute ("seen", juce::String (time));
    EXPECT_FALSE (kw::KilnLink::isMemberLive (twice, publisherId, time));
    EXPECT_FALSE (kw::KilnLink::isMemberLive (twice, "unknown", time));
}

TEST_F (KilnLinkTest, LinkOffNeitherPublishesNorFollows)
{
    // b starts with its switch off. It still cycles and keeps its entry in the file, so others can
    // list it as a peer that is not linked.
    LinkedInstance a ("A"), b ("B", false);
    cycle ({ &a, &b });

    b.setKey (2);
    cycle ({ &b, &a });
    auto root = readRoot();
    EXPECT_FALSE (root->hasAttribute ("key"));
    EXPECT_EQ (findMember (*root, b.link.getMemberId())->getStringAttribute ("linked"), "0");
    ASSERT_EQ (a.link.getPeers().size(), 1u);
    EXPECT_FALSE (a.link.getPeers()[0].linked);

    // a publishes 4 while b is off. The file then holds values that b must ignore now and must
    // also not pick up later, when it is switched on.
    a.setKey (4);
    cycle ({ &a, &b });
    EXPECT_EQ (b.key(), 2);

    // Switched on: nothing published meanwhile is adopted, and the change made while off stays private.
    b.setLinkSwitch (true);
    cycle ({ &b, &a });
    EXPECT_EQ (b.key(), 2);
    EXPECT_EQ (a.key(), 4);
    EXPECT_EQ (readRoot()->getStringAttribute ("from"), a.link.getMemberId());

    // From now on it publishes and follows.
    b.setKey (6);
    // b runs first, so its 6 is in the file by the time a runs, and a adopts it in the same round.
    cycle ({ &b, &a });
    EXPECT_EQ (a.key(), 6);
}

TEST_F (KilnLinkTest, AChangeMadeWhileOffStaysPrivateWhenTheSwitchReturnsBeforeTheNextCycle)
{
    LinkedInstance a ("A"), b ("B");
    cycle ({ &a, &b });
    const int startKey = a.key();
    // The last check of this part compares a's key with its starting value, which proves nothing
    // if that value is already 3.
    ASSERT_NE (startKey, 3);

    // No cycle runs between these three calls. A cycle that only compared the present state with
    // the last one would find the switch on and a new key, and would publish 3. The link has to
    // notice the switch while it is off.
    b.setLinkSwitch (false);
    b.setKey (3);
    b.setLinkSwitch (true);
    cycle ({ &b, &a });
    EXPECT_FALSE (readRoot()->hasAttribute ("key"));
    EXPECT_EQ (a.key(), startKey);

    // A change made once the switch is back on is published, also within the same cycle period.
    b.setLinkSwitch (false);
    // 5 is set while off and 7 after the switch is back on, both before the next cycle. Only the
    // second is a change to publish, and a must end on 7.
    b.setKey (5);
    b.setLinkSwitch (true);
    b.setKey (7);
    cycle ({ &b, &a });
    EXPECT_EQ (readRoot()->getStringAttribute ("from"), b.link.getMemberId());
    EXPECT_EQ (a.key(), 7);
}

TEST_F (KilnLinkTest, ForeignElementsAndAttributesSurvive)
{
    // "from" names a member that is not listed, so key 1 has no live publisher and is not
    // followed. The attribute and elements that the link does not know are there to be carried
    // through.
    writeLinkFile (juce::String ("<KilnLink owner=\"other\" key=\"1\" scale=\"3\" stamp=\"5\" from=\"gone\">"
                                 "<Settings colour=\"red\"><Deep a=\"1\"/></Settings>"
                                 "<Member id=\"") + publisherId + "\" name=\"Other Synth\" linked=\"0\" seen=\"NOW\" extra=\"kept\"/>"
                   "<Note>some text</Note></KilnLink>");
    // Kept as read from disk, to show later that a's cycle copied the other member's time instead
    // of refreshing it.
    const auto otherSeen = readRoot()->getChildElement (1)->getStringAttribute ("seen");
    LinkedInstance a ("A");
    // Set before the first cycle, yet it counts as a change against the value a started with, so
    // that cycle publishes it.
    a.setKey (8);
    a.link.sync (false);

    auto root = readRoot();
    ASSERT_NE (root, nullptr);
    // The four shared attributes are overwritten where they stand, and the foreign one keeps its
    // place in front of them.
    EXPECT_EQ (attributeNames (*root), juce::StringArray ({ "owner", "key", "scale", "stamp", "from" }));
    EXPECT_EQ (root->getStringAttribute ("owner"), "other");
    EXPECT_EQ (root->getStringAttribute ("key"), "8");
    // The three elements that were there keep their order, and a's own member is added behind
    // them.
    ASSERT_EQ (root->getNumChildElements(), 4);

    auto* settings = root->getChildElement (0);
    EXPECT_EQ (settings->getTagName(), "Settings");
    EXPECT_EQ (settings->getStringAttribute ("colour"), "red");
    ASSERT_NE (settings->getChildByName ("Deep"), nullptr);
    EXPECT_EQ (settings->getChildByName ("Deep")->getStringAttribute ("a"), "1");

    auto* other = root->getChildElement (1);
    EXPECT_EQ (attributeNames (*other), juce::StringArray ({ "id", "name", "linked", "seen", "extra" }));
    EXPECT_EQ (other->getStringAttribute ("seen"), otherSeen);
    EXPECT_EQ (other->getStringAttribute ("extra"), "kept");

    EXPECT_EQ (root->getChildElement (2)->getAllSubText(), "some text");
    EXPECT_EQ (root->getChildElement (3)->getStringAttribute ("id"), a.link.getMemberId());
}

TEST_F (KilnLinkTest, ExistingAttributesOfOwnMemberKeepTheirPlace)
{
    LinkedInstance a ("A");
    // The entry carries a's real id but a time long past. a must recognise it as its own and
    // update it: pruning it as stale and adding a new one would lose "colour".
    writeLinkFile ("<KilnLink><Member seen=\"1\" colour=\"blue\" id=\"" + a.link.getMemberId() + "\"/></KilnLink>");
    a.link.sync (false);

    auto root = readRoot();
    ASSERT_EQ (root->getNumChildElements(), 1);
    auto* own = root->getChildElement (0);
    // "seen" and "id" stay where they were, and the missing "name" and "linked" are appended.
    EXPECT_EQ (attributeNames (*own), juce::StringArray ({ "seen", "colour", "id", "name", "linked" }));
    EXPECT_GT (own->getStringAttribute ("seen").getLargeIntValue(), 1);
}

TEST_F (KilnLinkTest, DamagedEmptyOrForeignFilesAreReplaced)
{
    // The third text holds a member that would be live under the right root, and the last one a
    // readable key before the text breaks off. Neither may be salvaged: the checks demand no peers
    // and no key.
    const char* texts[] {
        "not xml at all <<<",
        "",
        "<Other><Member id=\"0123456789ab\" seen=\"NOW\"/></Other>",
        "<KilnLink key=\"3\"><Member id=",
    };

    for (const auto* text : texts)
    {
        writeLinkFile (text);
        LinkedInstance a ("A");
        a.link.sync (false);

        auto root = readRoot();
        ASSERT_NE (root, nullptr) << text;
        EXPECT_EQ (root->getTagName(), "KilnLink") << text;
        EXPECT_EQ (root->getNumAttributes(), 0) << text;
        ASSERT_EQ (root->getNumChildElements(), 1) << text;
        EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("id"), a.link.getMemberId()) << text;
        EXPECT_TRUE (a.link.getPeers().empty()) << text;
        EXPECT_EQ (a.link.getFileKey(), -1) << text;
    }
}

TEST_F (KilnLinkTest, LetterCaseOfTagsIsIgnored)
{
    // The member has no "linked" attribute, which must read as not linked. The root is matched
    // whatever its case, but its spelling in the file is kept.
    writeLinkFile (juce::String ("<kilnlink note=\"x\"><MEMBER id=\"") + publisherId + "\" name=\"Loud\" seen=\"NOW\"/></kilnlink>");
    LinkedInstance a ("A");
    a.link.sync (false);

    auto root = readRoot();
    EXPECT_EQ (root->getTagName(), "kilnlink");
    EXPECT_EQ (root->getStringAttribute ("note"), "x");
    ASSERT_EQ (a.link.getPeers().size(), 1u);
    EXPECT_EQ (a.link.getPeers()[0].name, "Loud");
    EXPECT_FALSE (a.link.getPeers()[0].linked);
}

TEST_F (KilnLinkTest, ADocumentTypeNeverMakesTheLinkReadAnotherFile)
{
    const auto secret = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("private.dtd");
    // The file lies outside the link's folder and is reached only through the path in the document
    // type.
    secret.replaceWithText ("<!ENTITY leak \"TOP-SECRET-CONTENT\">");
    writeLinkFile ("<?xml version=\"1.0\"?>\n<!DOCTYPE KilnLink SYSTEM \"" + secret.getFullPathName() + "\">\n"
                   "<KilnLink note=\"&leak;\"><Leak>&leak;</Leak></KilnLink>");

    // The file really names a readable entity: a reader given the file itself would pull it in.
    auto viaFile = juce::XmlDocument (linkFile()).getDocumentElement();
    ASSERT_NE (viaFile, nullptr);
    ASSERT_EQ (viaFile->getStringAttribute ("note"), "TOP-SECRET-CONTENT");

    LinkedInstance a ("A");
    a.link.sync (false);

    // The raw text is searched rather than single attributes, so a leak shows up wherever in the
    // document it lands.
    const auto written = linkFile().loadFileAsString();
    EXPECT_FALSE (written.contains ("TOP-SECRET")) << written;
    // The document type must not stop the cycle either: a still gets its entry into the file.
    EXPECT_NE (findMember (*readRoot(), a.link.getMemberId()), nullptr);
}

TEST_F (KilnLinkTest, AnUnreadableFileIsLeftAloneForTheCycle)
{
    // Root reads everything, so the cycle then runs as an ordinary user who can reach the folder.
    struct ScopedUser
    {
        // "dropped" is true only if the process was root and the change worked, so the destructor
        // restores nothing that was not changed. The way back is open because seteuid leaves the
        // real and the saved user id alone.
        ScopedUser()  { dropped = ::geteuid() == 0 && ::seteuid (65534) == 0; }
        ~ScopedUser() { if (dropped) (void) ::seteuid (0); }
        bool dropped = false;
    };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // The loop below opens folders only inside the temporary folder. With a HOME elsewhere the
    // other user might not reach the link file at all, and the cycle would then prove nothing.
    if (::geteuid() == 0 && ! home.isAChildOf (temp))
        GTEST_SKIP() << "needs a HOME inside the temporary folder to open it to another user";

    // A first cycle under the original user creates the folder and the lock file, whose
    // permissions are then widened.
    LinkedInstance a ("A");
    a.link.sync (false);
    const auto folder = linkFile().getParentDirectory();

    // Each folder between the temporary folder and the link's own must let other users pass
    // through. Together with the open folder and lock file, this leaves the link file's own mode
    // as the only obstacle.
    for (auto dir = folder.getParentDirectory(); dir.isAChildOf (temp); dir = dir.getParentDirectory())
        ::chmod (dir.getFullPathName().toRawUTF8(), 0755);

    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    ::chmod (kw::LinkFileLock::lockFileFor (linkFile()).getFullPathName().toRawUTF8(), 0666);

    // The member was last seen at 1, so a cycle that gets to read this file prunes it. Text that
    // is still the same afterwards shows that the cycle wrote nothing.
    const juce::String original ("<KilnLink><Member id=\"" + juce::String (publisherId) + "\" seen=\"1\"/></KilnLink>");
    linkFile().replaceWithText (original);
    ::chmod (linkFile().getFullPathName().toRawUTF8(), 0000);
    {
        ScopedUser user;
        a.link.sync (false);
    }
    EXPECT_EQ (linkFile().loadFileAsString(), original);

    // The same cycle on a readable file does reach it, so the file above was spared for being unreadable.
    ::chmod (linkFile().getFullPathName().toRawUTF8(), 0644);
    {
        ScopedUser user;
        a.link.sync (false);
    }
    auto root = readRoot();
    EXPECT_EQ (findMember (*root, publisherId), nullptr);
    EXPECT_NE (findMember (*root, a.link.getMemberId()), nullptr);
}

TEST_F (KilnLinkTest, AdoptedValuesAreClampedToTheirChoices)
{
    struct Case
    {
        const char* rootAttributes;
        int key, scale;
    };

    // The key runs from 0 to 11 and the scale from 0 to 4. So 15 becomes 11 and -3 becomes 0, text
    // without a number and an absent value read as 0, numbers too large to hold end at the top, a
    // leading space is skipped and 1.9 loses its fraction.
    const Case cases[] {
        { "key=\"15\" scale=\"-3\"", 11, 0 },
        { "key=\"4\" scale=\"2\"", 4, 2 },
        { "key=\"twelve\"", 0, 0 },
        { "key=\"99999999999999999999\" scale=\"99999999999\"", 11, 4 },
        { "key=\" 6\" scale=\"1.9\"", 6, 1 },
    };

    for (const auto& c : cases)
    {
        // A new instance for each row starts from the default values and remembers no stamp from
        // the row before.
        LinkedInstance b ("B");
        b.setScale (3);     // so that an absent "scale" visibly reads as 0
        b.link.sync (false); // publishes the change, so the next file is read as news, not overwritten
        juce::Thread::sleep (2); // the publisher's stamp below must be newer
        writePublishedFile (c.rootAttributes);
        b.link.sync (false);

        EXPECT_EQ (b.key(), c.key) << c.rootAttributes;
        EXPECT_EQ (b.scale(), c.scale) << c.rootAttributes;
    }
}

TEST_F (KilnLinkTest, AdoptingTheValueAlreadyHeldWritesNothing)
{
    LinkedInstance b ("B");
    kw::KilnHistory historyOfB (b.processor);
    ParameterEventCounter keyEvents (b.processor.get ("key")), scaleEvents (b.processor.get ("scale"));
    // The publisher is live and the stamp is new, so b does treat this as news. Only the
    // comparison with the values it already holds keeps it from writing.
    writePublishedFile ("key=\"" + juce::String (b.key()) + "\" scale=\"" + juce::String (b.scale()) + "\"");

    b.link.sync (false);

    // None of the counts can be negative, so a sum of 0 means that all four are 0.
    EXPECT_EQ (keyEvents.values + keyEvents.begins + scaleEvents.values + scaleEvents.begins, 0);

    for (int i = 0; i < 5; ++i)
        historyOfB.timerCallback();

    EXPECT_FALSE (historyOfB.canUndo());
}

TEST_F (KilnLinkTest, StampsAreWholeSixtyFourBitNumbers)
{
    // 2^53 and 2^53 + 1 are one number apart as integers but the same number as doubles.
    struct Case
    {
        const char* stamp;
        int key;
        int expectedKey;
    };

    // Read as doubles, the second stamp would equal the first and key 2 would be missed. The third
    // row goes back by one, so its key 3 must be ignored and b stays on 2.
    const Case cases[] {
        { "9007199254740992", 1, 1 },
        { "9007199254740993", 2, 2 },
        { "9007199254740992", 3, 2 }, // older than what was adopted
    };

    // One instance serves all rows, because the stamp it remembers from the previous row is what
    // the next one is measured against.
    LinkedInstance b ("B");

    for (const auto& c : cases)
    {
        writeLinkFile (juce::String ("<KilnLink key=\"") + juce::String (c.key) + "\" scale=\"0\" stamp=\"" + c.stamp
                       + "\" from=\"" + publisherId + "\"><Member id=\"" + publisherId + "\" seen=\"NOW\"/></KilnLink>");
        b.link.sync (false);
        EXPECT_EQ (b.key(), c.expectedKey) << c.stamp;
    }
}

TEST_F (KilnLinkTest, TheDestructorRemovesItsMemberAndKeepsTheSharedValues)
{
    // Held by pointer so that each destructor runs at a chosen point and the file can be read
    // right after it.
    auto a = std::make_unique<LinkedInstance> ("A");
    auto b = std::make_unique<LinkedInstance> ("B");
    cycle ({ a.get(), b.get() });
    a->setKey (10);
    cycle ({ a.get(), b.get() });
    const auto idOfA = a->link.getMemberId();
    const auto idOfB = b->link.getMemberId();

    b.reset();
    // b's entry is gone at once, without waiting for a cycle of a to find it stale.
    auto root = readRoot();
    EXPECT_EQ (findMember (*root, idOfB), nullptr);
    EXPECT_NE (findMember (*root, idOfA), nullptr);

    a->link.sync (false);
    EXPECT_TRUE (a->link.getPeers().empty());

    a.reset();
    root = readRoot();
    EXPECT_EQ (root->getNumChildElements(), 0);
    // The values outlast the last member, and "from" now names someone who is no longer listed. An
    // instance that starts later can report them but has no live publisher to adopt them from.
    EXPECT_EQ (root->getStringAttribute ("key"), "10");
    EXPECT_EQ (root->getStringAttribute ("from"), idOfA);
}

TEST_F (KilnLinkTest, NoCycleRunsAfterLeaving)
{
    LinkedInstance a ("A");
    // sync (true) is the leaving cycle: it takes the link's own member out of the file.
    a.link.sync (true);
    ASSERT_EQ (readRoot()->getNumChildElements(), 0);

    // If this ran a normal cycle, it would write the member back, and other instances would list
    // it as a peer until it went stale.
    a.link.timerCallback(); // a callback already under way when the owner was destroyed
    EXPECT_EQ (readRoot()->getNumChildElements(), 0);
}

TEST_F (KilnLinkTest, ARemovedFileIsRecreated)
{
    LinkedInstance a ("A"), b ("B");
    cycle ({ &a, &b });
    linkFile().deleteFile();

    // Only b has cycled since the file was deleted, so the new file lists b alone. a is not
    // remembered from before and comes back with its own next cycle.
    cycle ({ &b });
    auto root = readRoot();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumChildElements(), 1);
    EXPECT_TRUE (b.link.getPeers().empty());
    cycle ({ &a });
    EXPECT_EQ (readRoot()->getNumChildElements(), 2);
}
