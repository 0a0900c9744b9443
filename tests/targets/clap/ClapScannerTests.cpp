#include "ClapTestHost.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>

// A real host's scanner must accept the module: qtractor's scanner reads "CLAP:<path>" lines
// and answers each plug-in with a line
// "CLAP|<name>|<audio in>:<audio out>|<midi in>:<midi out>|<params in>:<params out>|<flags>|<path>|...".
TEST (ClapScanner, QtractorAcceptsThePluginWithItsPortsAndParameters)
{
    const juce::File scanner (PRISM_QTRACTOR_SCANNER);
    ASSERT_TRUE (scanner.existsAsFile()) << "qtractor's plug-in scanner is missing (Debian package qtractor)";

    const juce::TemporaryFile request;
    ASSERT_TRUE (request.getFile().replaceWithText (juce::String ("CLAP:") + ClapTestHost::modulePath() + "\n"));

    const auto command = scanner.getFullPathName().quoted() + " < " + request.getFile().getFullPathName().quoted();
    juce::String output;

    if (auto* pipe = popen (command.toRawUTF8(), "r"))
    {
        char buffer[4096];

        while (const auto n = fread (buffer, 1, sizeof (buffer), pipe))
            output += juce::String::fromUTF8 (buffer, (int) n);

        EXPECT_EQ (pclose (pipe), 0);
    }

    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), 1) << output;
    const auto fields = juce::StringArray::fromTokens (lines[0], "|", "");
    ASSERT_GE (fields.size(), 7) << output;
    EXPECT_EQ (fields[0], "CLAP");
    EXPECT_EQ (fields[1], "Ostrel Prism Weld");
    EXPECT_EQ (fields[2], "0:2");  // audio inputs : outputs
    EXPECT_EQ (fields[3], "1:1");  // MIDI inputs : outputs
    EXPECT_EQ (fields[4], "38:0"); // parameters
    EXPECT_TRUE (fields[5].contains ("GUI")) << fields[5];
    EXPECT_EQ (fields[6], ClapTestHost::modulePath());
}
