#include "support/TestDisplay.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** The test display, open for the whole run of one editor test program: JUCE looks the
    window-manager atoms up when it first talks to the X server (the controls' mouse cursors
    already do), so they are made before any test runs and kept until the end. Holding the
    connection also keeps the X client library loaded after JUCE has let go of it, so that
    LeakSanitizer can still name what it allocated. */
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override { display = std::make_unique<TestDisplay>(); }
    void TearDown() override { display.reset(); }

private:
    std::unique_ptr<TestDisplay> display;
};

// Registered before main() runs, so that it is set up before JUCE's own test environment and
// torn down after it.
[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
} // namespace
