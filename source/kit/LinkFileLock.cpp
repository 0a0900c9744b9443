/*
 * Takes the process-wide mutex first and the flock second and releases them in reverse, so only
 * one thread of this process at a time waits in flock here.
 */
#include "kit/LinkFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kw
{

namespace
{
std::mutex& processWideMutex()
{
    static std::mutex mutex;
    return mutex;
}

int openLockFile (const juce::File& lockFile)
{
    // Owner-only: the lock belongs to one user's link file.
    return ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool lockExclusively (int descriptor)
{
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX) == 0)
            return true;

        if (errno != EINTR) // a signal is no refusal; anything else is
            return false;
    }
}
} // namespace

juce::File LinkFileLock::lockFileFor (const juce::File& linkFile)
{
    // The name is fixed, so link files in one folder share one lock.
    return linkFile.getSiblingFile ("KilnAudioLink.lock");
}

LinkFileLock::LinkFileLock (const juce::File& lockFile)
    : processHold (processWideMutex())
{
    const auto opened = openLockFile (lockFile);

    if (opened < 0)
        return;

    if (! lockExclusively (opened))
    {
        ::close (opened);
        // The mutex stays held until destruction even on refusal; only descriptor remains -1.
        return;
    }

    descriptor = opened;
}

LinkFileLock::~LinkFileLock()
{
    // The lock file itself stays: unlinking it could let two processes lock different files under
    // one name.
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
    }
}

} // namespace kw
