/*
 * Gives a fuzzing process a private home folder, a running message manager and a place for input
 * files.
 */
#include "FuzzEnvironment.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace prismfuzz
{
void startEnvironment()
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // mkdtemp overwrites the six X characters in place, so it needs this writable string.
    auto pattern = root.getChildFile ("prism-fuzz-home-XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    // Set before JUCE starts, so later lookups of the home folder find the temporary one.
    setenv ("HOME", pattern.c_str(), 1);

    // Lives for the whole run: libFuzzer ends the process from inside its own loop.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

void dispatchMessagesNowAndThen()
{
    static int calls = 0;

    if (++calls % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size)
{
    auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}
} // namespace prismfuzz
