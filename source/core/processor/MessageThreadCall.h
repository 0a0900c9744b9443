#pragma once

#include <functional>

/** Runs `job` on the message thread and returns once it has run.

    For work that touches message-thread members but may be asked for on a host's own thread
    (a state save or load). On the message thread, or on a thread that holds the message manager
    lock, the job runs at once. Otherwise it is posted and the caller waits, so the job is
    serialised with the editor, the timers and the asynchronous updates, and whatever the job
    queues runs only after it has finished.

    The caller runs the job itself instead when there is no message loop to post to, when the
    loop has been told to stop, or when the message thread has not picked the job up within
    ten seconds (it is then blocked, presumably on this very caller, and touches nothing): a
    host that loads on a worker while its message thread waits for that worker must not hang.
    The job runs exactly once either way and must not throw. */
void callOnMessageThreadAndWait (const std::function<void()>& job);
