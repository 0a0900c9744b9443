#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, Status) would break its headers.
#include <X11/Xlib.h>

namespace
{
/** Makes the test run's X display fit for JUCE's windows, for the whole run of one executable.

    JUCE only looks up the window-manager atoms (it never creates them). A bare virtual X
    server without a window manager has none, and the first window JUCE puts on it (a tooltip,
    a popup menu, an editor) fails with BadAtom; this stands in for the window manager and
    creates them. It keeps its connection open until the end of the run: an X server that loses
    its last client starts afresh and forgets its atoms. Holding the connection also keeps the
    X client library loaded to the end, so that LeakSanitizer can still name what it allocated.
    Without a display it does nothing: the tests that need one fail on their own. */
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);

        display = nullptr;
    }

private:
    Display* display = nullptr;
};

// Registered before main() runs, so that it is set up before JUCE's own test environment and
// torn down after it.
[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
} // namespace
