#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

/** The program's windows can vanish between two looks at them (while it starts, and once the
    close is clicked); Xlib's default handler would end this process for the BadWindow error. */
int ignoreVanishedWindows (Display*, XErrorEvent*)
{
    return 0;
}

Window findWindowNamed (Display* display, Window parent, const std::string& title)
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

/** Clicks the close button of the window's own title bar, as a user would: the program draws
    its title bar itself, so there is no window manager request to send. */
void clickCloseButton (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return;

    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent (display, -1, x + attributes.width - 14, y + 12, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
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
} // namespace

TEST (Standalone, OpensItsWindowAndQuitsCleanly)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";
    XSetErrorHandler (ignoreVanishedWindows);

    char* argv[] = { const_cast<char*> (PRISM_STANDALONE_PROGRAM), nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, PRISM_STANDALONE_PROGRAM, nullptr, nullptr, argv, environ), 0);

    Window window = 0;
    for (const auto end = Clock::now() + std::chrono::seconds (60); window == 0 && Clock::now() < end;)
    {
        window = findWindowNamed (display, DefaultRootWindow (display), "Ostrel Prism Weld");
        if (window == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    int status = 0;
    if (window == 0)
    {
        kill (pid, SIGKILL);
        waitForExit (pid, std::chrono::seconds (10), status, [] {});
        FAIL() << "no window titled \"Ostrel Prism Weld\" appeared";
    }

    // The window can be visible before the program handles clicks, so the click is repeated.
    const bool exited = waitForExit (pid, std::chrono::seconds (30), status, [&] { clickCloseButton (display, window); });
    if (! exited)
        kill (pid, SIGKILL);

    XCloseDisplay (display);
    ASSERT_TRUE (exited) << "the program did not quit after its window was closed";
    ASSERT_TRUE (WIFEXITED (status)) << "ended by a signal";
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
