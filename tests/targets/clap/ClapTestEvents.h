#pragma once

#include <clap/events.h>

#include <vector>

/** Event lists as a host hands them to a plug-in, and as it collects the plug-in's output. */

union AnyClapEvent
{
    clap_event_header_t header;
    clap_event_note_t note;
    clap_event_midi_t midi;
    clap_event_param_value_t paramValue;
    clap_event_param_gesture_t paramGesture;
};

class InputEventList
{
public:
    InputEventList();

    InputEventList& noteOn (uint32_t time, int key, double velocity, int channel = 0, int noteId = -1);
    InputEventList& noteOff (uint32_t time, int key, int channel = 0);
    InputEventList& midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
    InputEventList& paramValue (uint32_t time, clap_id id, double value);
    InputEventList& choke (uint32_t time, int key, int channel = -1, int noteId = -1, int port = 0);

    /** Any event as it stands, a crafted header included. */
    InputEventList& event (const AnyClapEvent& event);

    /** The last event added, to craft it further. */
    AnyClapEvent& last() { return events.back(); }

    /** The list as the plug-in sees it (valid while this object lives and is not changed). */
    const clap_input_events_t* get() const noexcept;

private:
    std::vector<AnyClapEvent> events;
    mutable clap_input_events_t list;
};

class OutputEventList
{
public:
    OutputEventList();

    const clap_output_events_t* get() noexcept;
    const std::vector<AnyClapEvent>& events() const noexcept { return collected; }
    void clear() { collected.clear(); }
    void reserve (size_t events) { collected.reserve (events); }

    /** The parameter value events, in order. */
    std::vector<clap_event_param_value_t> paramValues() const;

    /** The raw MIDI events, in order. */
    std::vector<clap_event_midi_t> midi() const;

private:
    template <typename Event>
    std::vector<Event> ofType (uint16_t type, Event AnyClapEvent::*member) const
    {
        std::vector<Event> result;

        for (const auto& event : collected)
            if (event.header.type == type)
                result.push_back (event.*member);

        return result;
    }

    std::vector<AnyClapEvent> collected;
    clap_output_events_t list;
};
