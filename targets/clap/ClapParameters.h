#pragma once

#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace clapwrap
{
/** The processor's parameters as the host sees them: id = parameter index, values in the
    parameters' real units, texts and text reading by the parameters themselves.

    Host values are applied the way JUCE's VST3 wrapper applies host automation (only when
    they differ, through setValueNotifyingHost, without echoing them back); a state the host
    loads changes the parameters just as quietly, and the host is then told to read them
    all again. Values and texts that are no finite number are refused. Changes made inside
    the instrument (its window, its generator) are noted per parameter, lock-free from any
    thread, and handed to the host as output events by the next process() or flush(). */
class ClapParameters final : private juce::AudioProcessorListener
{
public:
    explicit ClapParameters (juce::AudioProcessor& processorToWrap);
    ~ClapParameters() override;

    /** Main thread, from init: starts reporting the instrument's own changes to the host. */
    void attach (const clap_host_t& host);

    /** Main thread, before the processor goes away. */
    void detach();

    uint32_t count() const noexcept { return (uint32_t) parameters.size(); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    /** Audio thread (main thread while inactive): applies every parameter value event of
        `in` and reports the instrument's own changes to `out`. */
    void flush (const clap_input_events_t& in, const clap_output_events_t& out);

    /** Audio thread (main thread while inactive). */
    void applyHostValue (const clap_event_param_value_t& event);

    /** Audio thread (main thread while inactive): pushes the pending changes, at time 0. */
    void sendChangesToHost (const clap_output_events_t& out);

    /** While it lives, parameter changes on this thread come from the host and are not
        reported back to it. */
    class HostChangeScope : private juce::ScopedValueSetter<bool>
    {
    public:
        HostChangeScope();
    };

    /** Main thread: the host is to read every value again (after a state was loaded). */
    void rescanValues();

    /** Every parameter's normalised value, in id order: what a load may have changed. */
    std::vector<float> readValues() const;

    /** Marks the audio thread as inside process() while it lives: a change the processor
        makes there waits for the next block, since the host may not be asked for a flush
        from the audio thread. */
    class AudioCallbackScope : private juce::ScopedValueSetter<bool>
    {
    public:
        AudioCallbackScope();
    };

private:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::RangedAudioParameter* ranged = nullptr; // null for parameters without a real range
    };

    /** What the instrument did to one parameter since the last report; written by any
        thread, taken by the reporting thread. */
    struct PendingChange
    {
        std::atomic<bool> valueChanged { false };
        std::atomic<bool> gestureStarted { false };
        std::atomic<bool> inGesture { false };
        bool gestureReported = false; // reporting thread only
    };

    const Entry* find (clap_id id) const noexcept;
    static double toPlain (const Entry& entry, float normalised) noexcept;
    static float toNormalised (const Entry& entry, double plain) noexcept;
    static bool takesWholeValuesOnly (const Entry& entry) noexcept;
    void requestFlush();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    juce::AudioProcessor& processor;
    std::vector<Entry> parameters;
    std::unique_ptr<PendingChange[]> pending;
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    std::atomic<bool> flushRequested { false };
};
} // namespace clapwrap
