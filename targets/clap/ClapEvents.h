#pragma once

#include <clap/events.h>

namespace clapwrap
{
/** The host's event as the core event struct it claims to be, or null when it is not a core event
    of that type, or when its header gives it fewer bytes than the struct has: such an event is
    skipped whole rather than read past its end. */
template <typename Event>
const Event* readCoreEvent (const clap_event_header_t& header, uint16_t type) noexcept
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != type || header.size < sizeof (Event))
        return nullptr;

    return reinterpret_cast<const Event*> (&header);
}
} // namespace clapwrap
