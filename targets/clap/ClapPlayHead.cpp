/*
 * Answers the processor's questions about song position from the host's transport. beginBlock
 * takes the transport and returns to sample 0, setOffset moves on to each piece, and getPosition
 * works out the position from both when asked. Only the pointer is kept, so the host's struct must
 * outlive the rendering of its block.
 */
#include "ClapPlayHead.h"

namespace clapwrap
{
namespace
{
bool has (const clap_event_transport_t& transport, uint32_t flag) noexcept
{
    return (transport.flags & flag) != 0;
}
} // namespace

// Runs on the audio thread.
void ClapPlayHead::beginBlock (const clap_event_transport_t* transportOfBlock) noexcept
{
    transport = transportOfBlock;
    offset = 0;
}

// Runs on the audio thread.
juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (transport == nullptr)
        return {};

    const auto& t = *transport;
    const bool playing = has (t, CLAP_TRANSPORT_IS_PLAYING);
    // A stopped song does not move within the block. While playing, offset 480 at 48000 Hz adds
    // 0.01 seconds.
    const double secondsIntoBlock = playing ? (double) offset / sampleRate : 0.0;

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording (has (t, CLAP_TRANSPORT_IS_RECORDING));

    if (has (t, CLAP_TRANSPORT_HAS_TEMPO))
        info.setBpm (t.tempo);

    if (has (t, CLAP_TRANSPORT_HAS_TIME_SIGNATURE))
        info.setTimeSignature (TimeSignature { t.tsig_num, t.tsig_denom });

    if (has (t, CLAP_TRANSPORT_HAS_BEATS_TIMELINE))
    {
        // At 120 bpm those 0.01 seconds are 0.02 beats; without a tempo the position stays at the
        // block's start.
        const double beatsPerSecond = has (t, CLAP_TRANSPORT_HAS_TEMPO) ? t.tempo / 60.0 : 0.0;
        info.setPpqPosition ((double) t.song_pos_beats / (double) CLAP_BEATTIME_FACTOR + secondsIntoBlock * beatsPerSecond);
        info.setPpqPositionOfLastBarStart ((double) t.bar_start / (double) CLAP_BEATTIME_FACTOR);
    }

    if (has (t, CLAP_TRANSPORT_HAS_SECONDS_TIMELINE))
    {
        const double seconds = (double) t.song_pos_seconds / (double) CLAP_SECTIME_FACTOR + secondsIntoBlock;
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((int64_t) std::llround (seconds * sampleRate));
    }

    return info;
}
} // namespace clapwrap
