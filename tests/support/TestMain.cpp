#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Brings up JUCE's message manager for the whole run and points HOME at a fresh temporary
    folder, so the link file (~/.config) and the exports (~/Music) of the code under test
    never touch a real home. Both are torn down at the end. */
class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
        home = root.getNonexistentChildFile ("prism-test-home", {}, false);
        home.createDirectory();
        originalHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        initialiser.reset();
        home.deleteRecursively();
        setenv ("HOME", originalHome.toRawUTF8(), 1);
    }

private:
    juce::File home;
    juce::String originalHome;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment());
    return RUN_ALL_TESTS();
}
