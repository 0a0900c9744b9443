#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
        // mkdtemp picks and creates the folder in one step: CTest runs test processes side by side,
        // and a look-then-create name would let two of them share one HOME and one link file.
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto pattern = root.getChildFile ("prism-test-home-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();

        home = juce::File (pattern);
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
