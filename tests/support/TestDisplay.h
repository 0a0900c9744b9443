#pragma once

/** The test's own connection to the X server, standing in for the window manager.

    JUCE only looks up the window-manager atoms (it never creates them), and a bare virtual
    X server without a window manager has none, so the first window JUCE puts there (a tooltip,
    a popup menu, an editor) fails with BadAtom: this creates them. It keeps its connection open
    while it lives, as an X server that loses its last client starts afresh and forgets its
    atoms. Without a display it does nothing and is not ready: the tests that need one fail on
    their own. The list of atoms lives in TestDisplay.cpp, and nowhere else: the test scripts'
    virtual display (tools/virtual-display.sh) gets them from prism_window_manager_atoms. */
class TestDisplay
{
public:
    TestDisplay();
    ~TestDisplay();

    bool ready() const noexcept { return display != nullptr; }

    /** The number of windows directly inside `window`, as the server sees them now. */
    unsigned int countChildren (unsigned long window) const;

    TestDisplay (const TestDisplay&) = delete;
    TestDisplay& operator= (const TestDisplay&) = delete;

private:
    struct _XDisplay* display = nullptr;
};
