#include "kit/KilnLink.h"

#include "kit/LinkFileLock.h"
#include "kit/LinkFileStore.h"

#include <cmath>
#include <limits>
#include <utility>

namespace kw
{

namespace
{
constexpr const char* rootTag = "KilnLink";
constexpr const char* memberTag = "Member";

// Other programs write this file too, so tags are matched without regard to letter case.
bool hasTag (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

/** Reads a decimal integer as 64 bits: optional white space and sign, then digits; saturates
    instead of wrapping, and gives 0 when there is no number at all. */
juce::int64 parseDecimal64 (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');

        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : limit;

        value = value * 10 + digit;
    }

    return negative ? -value : value;
}

juce::int64 readInt64Attribute (const juce::XmlElement& element, const char* name)
{
    return parseDecimal64 (element.getStringAttribute (name));
}

int readClampedAttribute (const juce::XmlElement& element, const char* name, int lowest, int highest)
{
    return (int) juce::jlimit ((juce::int64) lowest, (juce::int64) highest, readInt64Attribute (element, name));
}

int readFileChoice (const juce::XmlElement& root, const char* name)
{
    if (! root.hasAttribute (name))
        return -1;

    return readClampedAttribute (root, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

bool isSeenWithinWindow (const juce::XmlElement& member, juce::int64 nowMs)
{
    // Written as a comparison against now - window so that a hostile stamp cannot overflow.
    return readInt64Attribute (member, "seen") >= nowMs - KilnLink::livenessWindowMs;
}

/** The stamp of a new publication: the current time, unless the file already holds that time or a
    later one. Two instances publishing within one millisecond would otherwise carry equal stamps, and
    the earlier one would never follow the later. */
juce::int64 newerStamp (juce::int64 fileStamp, juce::int64 nowMs)
{
    if (fileStamp < nowMs)
        return nowMs;

    return fileStamp < std::numeric_limits<juce::int64>::max() ? fileStamp + 1 : fileStamp;
}

// The attributes the link itself reads and writes; everything else in the file is someone else's.
const juce::StringArray& sharedValueAttributes()
{
    static const juce::StringArray names { "key", "scale", "stamp", "from" };
    return names;
}

const juce::StringArray& memberAttributes()
{
    static const juce::StringArray names { "id", "name", "linked", "seen" };
    return names;
}

/** An element of the same tag holding only the named attributes, in the order they stand in. */
std::unique_ptr<juce::XmlElement> copyWithAttributes (const juce::XmlElement& element, const juce::StringArray& names)
{
    auto copy = std::make_unique<juce::XmlElement> (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (names.contains (element.getAttributeName (i)))
            copy->setAttribute (element.getAttributeName (i), element.getAttributeValue (i));

    return copy;
}

/** The link's own content of a document: the shared values and every Member with what a Member
    holds, without any foreign element, attribute or text. */
std::unique_ptr<juce::XmlElement> linkContentOf (const juce::XmlElement& root)
{
    auto stripped = copyWithAttributes (root, sharedValueAttributes());

    for (auto* child : root.getChildIterator())
        if (hasTag (*child, memberTag))
            stripped->addChildElement (copyWithAttributes (*child, memberAttributes()).release());

    return stripped;
}

/** Parses the text with no input source, so no document type or entity can pull in another file.
    Anything that is not a link document gives a fresh, empty root that replaces it. */
std::unique_ptr<juce::XmlElement> parseLinkRoot (const juce::String& text)
{
    juce::XmlDocument document (text);

    if (auto root = document.getDocumentElement(); root != nullptr && hasTag (*root, rootTag))
        return root;

    return std::make_unique<juce::XmlElement> (rootTag);
}
} // namespace

KilnLink::KilnLink (const juce::String& memberNameToUse)
    : memberName (memberNameToUse),
      memberId (juce::Uuid().toString().substring (0, 12))
{
    startTimer (cyclePeriodMs);
}

KilnLink::~KilnLink()
{
    stopTimer();

    for (auto* parameter : { keyParameter, scaleParameter })
        if (parameter != nullptr)
            parameter->removeListener (this);

    sync (true);
}

void KilnLink::bindParameters (juce::RangedAudioParameter* key,
                               juce::RangedAudioParameter* scale,
                               juce::RangedAudioParameter* link)
{
    const std::lock_guard<std::mutex> guard (cycleMutex);
    linkParameter = link;
    scaleParameter = scale;
    keyParameter = key;
    lastKey = getKeyIndex();
    lastScale = getScaleIndex();

    for (auto* parameter : { keyParameter, scaleParameter })
        if (parameter != nullptr)
            parameter->addListener (this);
}

// Any thread, the audio thread too: two parameter reads and one atomic store.
void KilnLink::parameterValueChanged (int, float)
{
    if (! isLinkEnabled())
        choiceMadeWhileOff.store (packChoice (getKeyIndex(), getScaleIndex()));
}

void KilnLink::passOverWhatWasMadeWhileOff()
{
    const int madeWhileOff = choiceMadeWhileOff.exchange (-1);

    // Still the values set while off: the switch came back on before a cycle saw it off. A change made
    // since the switch went on differs from them and is published as usual.
    if (madeWhileOff >= 0 && madeWhileOff == packChoice (getKeyIndex(), getScaleIndex()))
    {
        lastKey = getKeyIndex();
        lastScale = getScaleIndex();
    }
}

void KilnLink::timerCallback()
{
    sync (false);
}

void KilnLink::sync (bool leaving)
{
    const std::lock_guard<std::mutex> guard (cycleMutex);

    if (hasLeft)
        return;

    hasLeft = leaving;
    const bool followsRules = keyParameter != nullptr && scaleParameter != nullptr && ! leaving;

    if (followsRules)
        passOverWhatWasMadeWhileOff();

    auto cycle = exchangeWithFile (leaving, followsRules);

    if (! cycle.ran)
    {
        // A skipped cycle keeps lastKey and lastScale, so a change made meanwhile is published by
        // the next cycle that runs; but not a change made while the link is off, and nothing
        // published meanwhile is news to a link that is off.
        if (followsRules && ! isLinkEnabled())
            passOverEverythingSoFar();

        return;
    }

    peers = std::move (cycle.peers);
    fileKey = cycle.fileKey;
    fileScale = cycle.fileScale;

    // Adopted values are written after the lock is released: the writes reach the host and the
    // processor's listeners, and no other process should wait on whatever those do.
    if (cycle.adopted.has_value())
    {
        setChoiceIndex (*keyParameter, cycle.adopted->key);
        setChoiceIndex (*scaleParameter, cycle.adopted->scale);
    }

    if (followsRules)
    {
        // After an adoption these are the adopted values, so they are not published back.
        lastKey = getKeyIndex();
        lastScale = getScaleIndex();
    }
}

KilnLink::Cycle KilnLink::exchangeWithFile (bool leaving, bool followsRules)
{
    const auto linkFile = getLinkFile();

    if (linkFile == juce::File())
        return {};

    linkFile.getParentDirectory().createDirectory();
    const LinkFileLock lock (LinkFileLock::lockFileFor (linkFile));

    if (! lock.isHeld())
        return {};

    // No one else writes while this lock is held, so a temporary file found now is a leftover.
    LinkFileStore::removeLeftovers (linkFile);
    const auto text = LinkFileStore::read (linkFile);

    if (! text.has_value()) // someone else's file we may not read: never overwrite it blindly
        return {};

    auto root = parseLinkRoot (*text);
    const auto now = juce::Time::currentTimeMillis();
    Cycle cycle;
    cycle.ran = true;
    cycle.adopted = followsRules ? applyKeyAndScaleRules (*root, now) : std::nullopt;
    cycle.peers = refreshMembers (*root, now, leaving);
    LinkFileStore::write (linkFile, boundedDocumentText (root, now, leaving)); // a failed write waits for the next cycle

    cycle.fileKey = readFileChoice (*root, "key");
    cycle.fileScale = readFileChoice (*root, "scale");
    return cycle;
}

juce::MemoryBlock KilnLink::boundedDocumentText (std::unique_ptr<juce::XmlElement>& root, juce::int64 nowMs, bool leaving) const
{
    if (auto text = LinkFileStore::format (*root))
        return *text;

    // Foreign content can come out larger than it went in (deep nesting is indented anew, some
    // characters are escaped). Written anyway, it would be damage to the next reader, so it goes. The
    // file was readable, so the link's own content stays: a live peer's published values and the
    // other Members are not this instance's to drop.
    root = linkContentOf (*root);

    if (auto text = LinkFileStore::format (*root))
        return *text;

    // Even that passes the bound (a Member's own attributes are huge): a fresh document, as for a
    // file too large to read.
    auto fresh = std::make_unique<juce::XmlElement> (rootTag);

    if (root->getStringAttribute ("from") == memberId) // values this instance published are its own to keep
        for (const auto& name : sharedValueAttributes())
            if (root->hasAttribute (name))
                fresh->setAttribute (name, root->getStringAttribute (name));

    refreshMembers (*fresh, nowMs, leaving);
    root = std::move (fresh);
    return LinkFileStore::format (*root).value_or (juce::MemoryBlock()); // this instance's own values always fit
}

void KilnLink::passOverEverythingSoFar()
{
    lastKey = getKeyIndex();
    lastScale = getScaleIndex();

    // Not this instance's clock: should it step back, or run ahead of a peer's, later publications
    // would look old and never be followed. The file's stamp, once a cycle reads it again, is what
    // was published meanwhile.
    passOverFileStampAtNextRead = true;
}

std::optional<KilnLink::Choice> KilnLink::applyKeyAndScaleRules (juce::XmlElement& root, juce::int64 nowMs)
{
    const auto fileStamp = readInt64Attribute (root, "stamp");
    const auto from = root.getStringAttribute ("from");

    if (std::exchange (passOverFileStampAtNextRead, false)) // published while cycles were skipped, the link off
        lastStamp = juce::jmax (lastStamp, fileStamp);

    const auto key = getKeyIndex();
    const auto scale = getScaleIndex();
    const bool changed = key != lastKey || scale != lastScale;

    if (! isLinkEnabled())
    {
        // Whatever the file holds now counts as seen, so switching the link on adopts nothing old.
        lastStamp = juce::jmax (lastStamp, fileStamp);
        return std::nullopt;
    }

    if (changed)
    {
        root.setAttribute ("key", key);
        root.setAttribute ("scale", scale);
        const auto stamp = newerStamp (fileStamp, nowMs);
        root.setAttribute ("stamp", juce::String (stamp));
        root.setAttribute ("from", memberId);
        lastStamp = stamp;
        return std::nullopt;
    }

    // A value whose publisher has gone is never adopted, but stays adoptable should it come back.
    if (fileStamp <= lastStamp || from == memberId || ! root.hasAttribute ("key")
        || ! isMemberLive (root, from, nowMs))
        return std::nullopt;

    lastStamp = fileStamp;
    return Choice { readClampedAttribute (root, "key", 0, 11), readClampedAttribute (root, "scale", 0, 4) };
}

std::vector<KilnLink::Peer> KilnLink::refreshMembers (juce::XmlElement& root, juce::int64 nowMs, bool leaving) const
{
    std::vector<Peer> found;
    juce::XmlElement* own = nullptr;

    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (hasTag (*child, memberTag))
        {
            if (child->getStringAttribute ("id") == memberId)
                own = child; // with duplicates the last one is ours; earlier ones are left alone
            else if (isSeenWithinWindow (*child, nowMs))
                found.push_back ({ child->getStringAttribute ("name"), child->getBoolAttribute ("linked", false) });
            else
                root.removeChildElement (child, true);
        }

        child = next;
    }

    if (leaving)
    {
        if (own != nullptr)
            root.removeChildElement (own, true);

        return found;
    }

    if (own == nullptr)
        own = root.createNewChildElement (memberTag);

    own->setAttribute ("id", memberId);
    own->setAttribute ("name", memberName);
    own->setAttribute ("linked", isLinkEnabled() ? "1" : "0");
    own->setAttribute ("seen", juce::String (nowMs));
    return found;
}

bool KilnLink::isMemberLive (const juce::XmlElement& root, const juce::String& id, juce::int64 nowMs)
{
    for (auto* child : root.getChildIterator())
        if (hasTag (*child, memberTag) && child->getStringAttribute ("id") == id)
            return isSeenWithinWindow (*child, nowMs);

    return false;
}

bool KilnLink::isLinkEnabled() const
{
    return linkParameter != nullptr && linkParameter->getValue() > 0.5f;
}

int KilnLink::getKeyIndex() const
{
    return getChoiceIndex (keyParameter);
}

int KilnLink::getScaleIndex() const
{
    return getChoiceIndex (scaleParameter);
}

int KilnLink::getChoiceIndex (const juce::RangedAudioParameter* parameter)
{
    if (parameter == nullptr)
        return -1;

    const auto& range = parameter->getNormalisableRange();
    const auto real = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
    return (int) std::lround (real);
}

void KilnLink::setChoiceIndex (juce::RangedAudioParameter& parameter, int index)
{
    const auto& range = parameter.getNormalisableRange();
    const auto target = range.convertTo0to1 (range.snapToLegalValue ((float) index));

    if (std::abs (parameter.getValue() - target) <= 1.0e-5f)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (target);
    parameter.endChangeGesture();
}

juce::File KilnLink::getLinkFile()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // On Linux a missing home folder still yields "/.config", which belongs to no user.
    if (appData == juce::File() || juce::File::getSpecialLocation (juce::File::userHomeDirectory) == juce::File())
        return {};

    return appData.getChildFile ("Ostrel Works").getChildFile ("Link.xml");
}

} // namespace kw
