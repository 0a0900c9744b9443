// gtest first: Xlib defines None and Bool as macros, which gtest uses as names.
#include <gtest/gtest.h>

#include "StandaloneProgram.h"

#include <X11/extensions/XTest.h>

namespace
{
using namespace standalone;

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

} // namespace

TEST (Standalone, OpensItsWindowAndQuitsCleanly)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";
    XSetErrorHandler (ignoreVanishedWindows);

    forgetEarlierRuns();
    const auto pid = start ({ PRISM_STANDALONE_PROGRAM });
    ASSERT_NE (pid, 0);

    const auto window = waitForWindow (display, "Ostrel Prism Weld", std::chrono::seconds (60));
    int status = 0;
    if (window == 0)
    {
        stop (pid);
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
