#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

/* The built standalone program as a user meets it on an X display: started as a process of its
   own, its window found by title. Shared by the window tests. */
namespace standalone
{
using Clock = std::chrono::steady_clock;

/** The program's windows can vanish between two looks at them (while it starts, and once it
    quits); Xlib's default handler would end this process for the BadWindow error. */
inline int ignoreVanishedWindows (Display*, XErrorEvent*)
{
    return 0;
}

inline Window findWindowNamed (Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;

    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // The title may be stored as UTF8_STRING, which XFetchName ignores; an ASCII title reads
        // the same in either encoding.
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (title == std::string (reinterpret_cast<const char*> (name.value), name.nitems))
                found = children[i];
            XFree (name.value);
        }
        if (found == 0)
            found = findWindowNamed (display, children[i], title);
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

/** True when the window still exists and is shown on the screen. */
inline bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** Waits for a window of that title to appear and settle, for at most `limit`; 0 when none did.
    The program may replace its first window while it starts (JUCE makes the window anew when the
    editor asks for a resizable one), so a window counts only once the same one is still found and
    shown half a second later. */
inline Window waitForWindow (Display* display, const std::string& title, std::chrono::seconds limit)
{
    Window candidate = 0;
    for (const auto end = Clock::now() + limit; Clock::now() < end;)
    {
        const auto window = findWindowNamed (display, DefaultRootWindow (display), title);
        if (window != 0 && window == candidate && isViewable (display, window))
            return window;
        candidate = window;
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
    }
    return 0;
}

/** Waits for the program to end; `whileWaiting` runs about once a second meanwhile. */
template <typename Action>
bool waitForExit (pid_t pid, std::chrono::seconds limit, int& status, Action&& whileWaiting)
{
    auto nextAction = Clock::now();
    for (const auto end = Clock::now() + limit; Clock::now() < end;)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            return true;
        if (Clock::now() >= nextAction)
        {
            whileWaiting();
            nextAction = Clock::now() + std::chrono::seconds (1);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

/** Removes what an earlier run of the program kept in this HOME (its settings file holds the last
    state and window), so that every test meets the program as a new user does. */
inline void forgetEarlierRuns()
{
    if (const char* home = std::getenv ("HOME"))
        std::filesystem::remove_all (std::filesystem::path (home) / ".config");
}

/** Starts a program (found on PATH when the name has no slash) and returns its process id, 0 when it
    could not start. */
inline pid_t start (const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    pid_t pid = 0;
    return posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

/** Runs a helper program (xdotool, import) to its end; true when it exited with 0. */
inline bool run (const std::vector<std::string>& command)
{
    const auto pid = start (command);
    int status = 0;
    return pid != 0 && waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** Ends the program if it is still running and collects it. */
inline void stop (pid_t pid)
{
    int status = 0;
    kill (pid, SIGKILL);
    waitForExit (pid, std::chrono::seconds (10), status, [] {});
}
} // namespace standalone
