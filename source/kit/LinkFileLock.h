#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace kw
{

/** Exclusive hold on the link file for one read-modify-write cycle.

    Construction waits, without a time-out, until no other thread of this process and no other
    process holds the lock, then keeps it until destruction. Two parts are needed on Linux: an
    advisory `flock` on a per-user lock file excludes other processes (and, being tied to the open
    file rather than to the process, also other openings in this one), and a process-wide mutex
    queues this process's own cycles, so that a destructor running on a host thread never overlaps
    a cycle on the message thread.

    When the lock file cannot be opened or locked the hold is refused and isHeld() is false; the
    caller must then skip its cycle rather than touch the file unguarded.
*/
class LinkFileLock
{
public:
    /** The lock file that guards a link file: beside it, named after the shared lock name. */
    static juce::File lockFileFor (const juce::File& linkFile);

    explicit LinkFileLock (const juce::File& lockFile);
    ~LinkFileLock();

    bool isHeld() const noexcept { return descriptor >= 0; }

private:
    std::unique_lock<std::mutex> processHold;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (LinkFileLock)
};

} // namespace kw
