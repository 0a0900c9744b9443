#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

/** Sends the process's standard output and error to /dev/null while it lives. The peers talk
    while they play (ZynAddSubFX prints a line on standard output for every block when the
    host's event port is too small for its state); quiet, that costs them next to nothing and
    leaves the table readable. */
class QuietOutput
{
public:
    QuietOutput()
    {
        std::fflush (stdout);
        std::fflush (stderr);
        const int null = open ("/dev/null", O_WRONLY);
        dup2 (null, STDOUT_FILENO);
        dup2 (null, STDERR_FILENO);
        close (null);
    }

    ~QuietOutput()
    {
        std::fflush (stdout);
        std::fflush (stderr);
        dup2 (savedOut, STDOUT_FILENO);
        dup2 (savedError, STDERR_FILENO);
        close (savedOut);
        close (savedError);
    }

    QuietOutput (const QuietOutput&) = delete;
    QuietOutput& operator= (const QuietOutput&) = delete;

private:
    const int savedOut = dup (STDOUT_FILENO);
    const int savedError = dup (STDERR_FILENO);
};
