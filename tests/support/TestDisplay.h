#pragma once

/** The test's own connection to the X server.

    JUCE only looks up the window-manager atoms (it never creates them), and a bare virtual
    X server without a window manager has none, so JUCE's windows fail there: this stands in
    for the window manager and creates them. It keeps its connection open while it lives, as
    an X server that loses its last client starts afresh and forgets its atoms. */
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
