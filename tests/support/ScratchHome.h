#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** Points HOME at a fresh folder under the system's temporary folder while it lives, so that the
    link file (~/.config) and the exports (~/Music) of the code under test never touch a real
    home; at the end HOME is put back and the folder goes with everything in it. The tests' main
    and the benchmarks each run in one. */
class ScratchHome
{
public:
    ScratchHome()
    {
        // mkdtemp picks and creates the folder in one step: CTest runs test processes side by side,
        // and a look-then-create name would let two of them share one HOME and one link file.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("prism-home-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();

        folder = juce::File (pattern);
        setenv ("HOME", pattern.c_str(), 1);
    }

    ~ScratchHome()
    {
        folder.deleteRecursively();
        setenv ("HOME", originalHome.toRawUTF8(), 1);
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

    const juce::String originalHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::File folder;
};
