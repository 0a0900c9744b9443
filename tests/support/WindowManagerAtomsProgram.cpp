#include "support/TestDisplay.h"

// Gives the X server that DISPLAY names the window-manager atoms JUCE's windows need, and exits.
// The test scripts run it once on their virtual display, which keeps the atoms after the last
// client has gone (Xvfb -noreset), so that every program of the run finds them. It fails when
// there is no display to connect to.
int main()
{
    const TestDisplay display;
    return display.ready() ? 0 : 1;
}
