/*
 * Builds the event lists a host hands to a plug-in and collects the events that come back. The
 * callbacks are plain C function pointers that find their list through ctx, which is set only in
 * get(). A list must therefore stay alive and in place from get() until the plug-in is done with
 * it. Input events keep the order in which they were added and nothing sorts them, so callers add
 * them by rising time, as CLAP requires.
 */
#include "ClapTestEvents.h"

#include <algorithm>
#include <cstring>

namespace
{
// The size must be that of the concrete event struct, not of AnyClapEvent, since readers use it to
// tell how many bytes are valid.
clap_event_header_t header (uint32_t size, uint32_t time, uint16_t type)
{
    return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}
} // namespace

InputEventList::InputEventList()
{
    list.size = [] (const clap_input_events_t* l) {
        return (uint32_t) static_cast<const InputEventList*> (l->ctx)->events.size();
    };
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t* {
        const auto& all = static_cast<const InputEventList*> (l->ctx)->events;
        // The pointer leads into the vector, so adding another event may invalidate it.
        return index < all.size() ? &all[index].header : nullptr;
    };
}

// The lists are copied around by value in the tests, so they point at themselves only when asked.
const clap_input_events_t* InputEventList::get() const noexcept
{
    // A copied list still carries the ctx of its original until its own get() is called.
    list.ctx = const_cast<InputEventList*> (this);
    return &list;
}

InputEventList& InputEventList::noteOn (uint32_t time, int key, double velocity, int channel, int noteId)
{
    AnyClapEvent event {};
    event.note = { header (sizeof (clap_event_note_t), time, CLAP_EVENT_NOTE_ON), noteId, 0, (int16_t) channel, (int16_t) key, velocity };
    events.push_back (event);
    return *this;
}

InputEventList& InputEventList::noteOff (uint32_t time, int key, int channel)
{
    AnyClapEvent event {};
    // Note id -1 is CLAP's wildcard, so key and channel decide which note ends.
    event.note = { header (sizeof (clap_event_note_t), time, CLAP_EVENT_NOTE_OFF), -1, 0, (int16_t) channel, (int16_t) key, 0.0 };
    events.push_back (event);
    return *this;
}

InputEventList& InputEventList::midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    AnyClapEvent event {};
    event.midi = { header (sizeof (clap_event_midi_t), time, CLAP_EVENT_MIDI), 0, { status, data1, data2 } };
    events.push_back (event);
    return *this;
}

InputEventList& InputEventList::paramValue (uint32_t time, clap_id id, double value)
{
    AnyClapEvent event {};
    // The four -1 fields address no single note, port, channel or key, so the value applies to the
    // whole parameter. The null cookie leaves the id as the only way to find it.
    event.paramValue = { header (sizeof (clap_event_param_value_t), time, CLAP_EVENT_PARAM_VALUE), id, nullptr, -1, -1, -1, -1, value };
    events.push_back (event);
    return *this;
}

InputEventList& InputEventList::choke (uint32_t time, int key, int channel, int noteId, int port)
{
    AnyClapEvent event {};
    event.note = { header (sizeof (clap_event_note_t), time, CLAP_EVENT_NOTE_CHOKE), noteId, (int16_t) port, (int16_t) channel, (int16_t) key, 0.0 };
    events.push_back (event);
    return *this;
}

InputEventList& InputEventList::event (const AnyClapEvent& event)
{
    events.push_back (event);
    return *this;
}

OutputEventList::OutputEventList()
{
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event) {
        AnyClapEvent copy {};
        // The plug-in's event need not outlive this call, so it is copied. A longer event is cut
        // to fit, and a shorter one leaves zeros behind it.
        std::memcpy (&copy, event, std::min<size_t> (event->size, sizeof (copy)));
        static_cast<OutputEventList*> (l->ctx)->collected.push_back (copy);
        return true;
    };
}

const clap_output_events_t* OutputEventList::get() noexcept
{
    list.ctx = this;
    return &list;
}

std::vector<clap_event_param_value_t> OutputEventList::paramValues() const
{
    return ofType (CLAP_EVENT_PARAM_VALUE, &AnyClapEvent::paramValue);
}

std::vector<clap_event_midi_t> OutputEventList::midi() const
{
    return ofType (CLAP_EVENT_MIDI, &AnyClapEvent::midi);
}
