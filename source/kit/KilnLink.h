#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace kw
{

/** Shares key and scale with every other running instance of this user through one small XML file.

    Twice a second (message thread) a cycle takes the link file's lock, reads the file, publishes this
    instance's own key or scale change, or adopts a newer one published by a live peer, refreshes this
    instance's Member entry, drops entries unseen for five seconds and writes the file back. With the
    "link" switch off the instance keeps its entry fresh but neither publishes nor follows. Content of
    the file that the link does not know about is kept as it is, since other programs share the file.

    A key or scale change made while the switch is off stays private, also when the switch goes back on
    before the next cycle could see it off.

    The destructor runs a last cycle that removes this instance's entry.
*/
class KilnLink : public juce::Timer,
                 private juce::AudioProcessorParameter::Listener
{
public:
    /** Another live member of the link file. */
    struct Peer
    {
        juce::String name;
        bool linked = false;
    };

    static constexpr int cyclePeriodMs = 500;
    static constexpr juce::int64 livenessWindowMs = 5000;

    explicit KilnLink (const juce::String& memberNameToUse);
    ~KilnLink() override;

    /** Binds the "key", "scale" and "link" parameters and takes their current values as already seen,
        so what the instance starts with is not mistaken for a user's change. Call once, at the end of
        the owner's construction. */
    void bindParameters (juce::RangedAudioParameter* key,
                         juce::RangedAudioParameter* scale,
                         juce::RangedAudioParameter* link);

    /** One read-modify-write cycle of the link file; `leaving` removes this instance's entry and ends
        the link's work for good. */
    void sync (bool leaving);

    void timerCallback() override;

    /** True when the first Member carrying `id` was seen at most five seconds before `nowMs`
        (a time in the future counts as live). */
    static bool isMemberLive (const juce::XmlElement& root, const juce::String& id, juce::int64 nowMs);

    bool isLinkEnabled() const;
    int getKeyIndex() const;
    int getScaleIndex() const;

    /** Writes a choice index as a user's edit would: one gesture, host notified; nothing when the
        parameter already holds that choice. */
    static void setChoiceIndex (juce::RangedAudioParameter& parameter, int index);

    /** "Link.xml" in "Ostrel Works" under the user's application-data folder; a default File when
        that folder is unknown, in which case the link stays inactive. */
    static juce::File getLinkFile();

    const juce::String& getMemberName() const noexcept  { return memberName; }
    const juce::String& getMemberId() const noexcept    { return memberId; }

    /** Results of the last cycle, for the window's tooltip (message thread). */
    const std::vector<Peer>& getPeers() const noexcept  { return peers; }
    int getFileKey() const noexcept                     { return fileKey; }
    int getFileScale() const noexcept                   { return fileScale; }

private:
    struct Choice
    {
        int key = 0;
        int scale = 0;
    };

    /** What one exchange with the file did: whether it ran at all, what it adopted and found. */
    struct Cycle
    {
        bool ran = false;
        std::optional<Choice> adopted;
        std::vector<Peer> peers;
        int fileKey = -1;
        int fileScale = -1;
    };

    Cycle exchangeWithFile (bool leaving, bool followsRules);
    juce::MemoryBlock boundedDocumentText (std::unique_ptr<juce::XmlElement>& root, juce::int64 nowMs, bool leaving) const;
    void passOverEverythingSoFar();
    void passOverWhatWasMadeWhileOff();
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    static int packChoice (int key, int scale) noexcept { return key * 256 + scale; }
    std::optional<Choice> applyKeyAndScaleRules (juce::XmlElement& root, juce::int64 nowMs);
    std::vector<Peer> refreshMembers (juce::XmlElement& root, juce::int64 nowMs, bool leaving) const;
    static int getChoiceIndex (const juce::RangedAudioParameter* parameter);

    juce::String memberName;
    juce::String memberId;
    juce::RangedAudioParameter* keyParameter = nullptr;
    juce::RangedAudioParameter* scaleParameter = nullptr;
    juce::RangedAudioParameter* linkParameter = nullptr;
    int lastKey = -1;
    int lastScale = -1;
    juce::int64 lastStamp = 0;
    std::vector<Peer> peers;
    int fileKey = -1;
    int fileScale = -1;

    // Binding may happen on the owner's construction thread while a cycle runs on the message thread,
    // and the leaving cycle runs on whatever thread destroys the owner.
    std::mutex cycleMutex;
    bool hasLeft = false;

    // A cycle skipped while the link was off: the next cycle that reads the file takes its stamp as seen.
    bool passOverFileStampAtNextRead = false;

    // The key and scale last set while the switch was off (packChoice), -1 for none since the last
    // cycle. Written by the parameters' listener, on whatever thread sets them, the audio thread too.
    std::atomic<int> choiceMadeWhileOff { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KilnLink)
};

} // namespace kw
