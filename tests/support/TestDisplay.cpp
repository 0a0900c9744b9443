/*
 * Opens a connection to the X server, has the server create the window-manager atoms and holds the
 * connection until destruction, with child windows counted over that same connection.
 */
#include "support/TestDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

TestDisplay::TestDisplay()
    : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    // Every atom JUCE looks up for its windows; XInternAtom waits for the server's answer, so
    // they exist once the constructor returns.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_FULLSCREEN",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (display, name, False);
}

TestDisplay::~TestDisplay()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

unsigned int TestDisplay::countChildren (unsigned long window) const
{
    // Sends what this connection has buffered and waits until the server has handled it, before
    // the tree is queried.
    XSync (display, False);

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree (display, window, &root, &parent, &children, &count);

    // Xlib allocates the list of children, which has to be freed here although only its length is
    // used; a window without children leaves the pointer null.
    if (children != nullptr)
        XFree (children);

    return count;
}
