#include "support/TestDisplay.h"

namespace
{
// JUCE looks the window-manager atoms up when it first talks to the X server, which the
// controls' mouse cursors already do; on a bare virtual display the atoms exist only when
// a client made them before, so this connection is opened before any test runs.
const TestDisplay windowManagerAtoms;
} // namespace
