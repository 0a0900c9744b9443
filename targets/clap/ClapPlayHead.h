#pragma once

#include <clap/events.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace clapwrap
{
/** Presents the host's transport of the current process call to the processor. When a
    block is rendered in pieces, each piece sees the position of its own first sample. */
class ClapPlayHead final : public juce::AudioPlayHead
{
public:
    /** Main thread, while inactive. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Audio thread: the transport of the process call that starts (may be null). */
    void beginBlock (const clap_event_transport_t* transportOfBlock) noexcept;

    /** Audio thread: the piece about to be rendered starts this many samples into the block. */
    void setOffset (uint32_t samplesIntoBlock) noexcept { offset = samplesIntoBlock; }

    /** Audio thread, from inside the processor's callback. */
    juce::Optional<PositionInfo> getPosition() const override;

private:
    const clap_event_transport_t* transport = nullptr;
    double sampleRate = 44100.0;
    uint32_t offset = 0;
};
} // namespace clapwrap
