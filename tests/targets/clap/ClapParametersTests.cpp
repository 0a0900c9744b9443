/*
 * Tests clapwrap::ClapParameters on its own against a small processor with a Gain and a Mode.
 * Values travel both ways: applyFromHost plays the host and sends one through flush, while report
 * collects what the processor changed itself through sendChangesToHost. Both clear the shared
 * output list first, so it holds only the latest exchange. The host counts flush requests, which
 * lets the tests check when it is asked to fetch changes as well as what it then gets.
 */
#include "ClapParameters.h"
#include "ClapTestEvents.h"
#include "ClapTestHost.h"
#include "RecordingProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ClapParametersTest : public ::testing::Test
{
protected:
    // Connects the host before each test body, so that requests for a flush are counted in
    // host.flushRequests.
    void SetUp() override { parameters.attach (*host.get()); }

    /** The events the next report holds, as "begin 0", "value 0 3", "end 0". */
    std::vector<std::string> report()
    {
        out.clear();
        parameters.sendChangesToHost (*out.get());
        std::vector<std::string> lines;

        // Lines keep the order in which the events were sent, which is how tests check that a
        // value lies between its begin and end. Values get three decimals, so 4 reads "4.000", and
        // events of other types are left out.
        for (const auto& event : out.events())
        {
            if (event.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                lines.push_back ("begin " + std::to_string (event.paramGesture.param_id));
            else if (event.header.type == CLAP_EVENT_PARAM_GESTURE_END)
                lines.push_back ("end " + std::to_string (event.paramGesture.param_id));
            else if (event.header.type == CLAP_EVENT_PARAM_VALUE)
                lines.push_back ("value " + std::to_string (event.paramValue.param_id) + " "
                                 + juce::String (event.paramValue.value, 3).toStdString());
        }

        return lines;
    }

    void applyFromHost (clap_id id, double value)
    {
        // The list is a named local because the pointer from get() leads back into it and must
        // hold until flush returns.
        InputEventList in;
        in.paramValue (0, id, value);
        out.clear();
        parameters.flush (*in.get(), *out.get());
    }

    // The order of these members matters: parameters is built from processor, and being declared
    // after it and host, it is destroyed before both.
    ClapTestHost host;
    RecordingProcessor processor;
    clapwrap::ClapParameters parameters { processor };
    OutputEventList out;
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F (ClapParametersTest, InfoGivesIdsRangesAndDefaultsInRealUnits)
{
    struct Case
    {
        uint32_t index;
        const char* name;
        double min, max, defaultValue;
        bool stepped;
    };

    const Case cases[] = {
        { 0, "Gain", 0.0, 10.0, 1.0, false },
        { 1, "Mode", 0.0, 2.0, 1.0, true },
    };

    ASSERT_EQ (parameters.count(), 2u);

    for (const auto& c : cases)
    {
        // The struct starts uninitialised, so the ASSERT must stop the test before any field is
        // read if the call is refused.
        clap_param_info_t info;
        ASSERT_TRUE (parameters.getInfo (c.index, info));
        EXPECT_EQ (info.id, c.index);
        EXPECT_STREQ (info.name, c.name);
        EXPECT_DOUBLE_EQ (info.min_value, c.min) << c.name;
        EXPECT_DOUBLE_EQ (info.max_value, c.max) << c.name;
        EXPECT_DOUBLE_EQ (info.default_value, c.defaultValue) << c.name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, c.stepped) << c.name;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << c.name;
    }
}

TEST_F (ClapParametersTest, TextsComeFromTheParametersThemselves)
{
    char text[64];
    ASSERT_TRUE (parameters.valueToText (1, 2.0, text, sizeof (text)));
    EXPECT_STREQ (text, "High");
    ASSERT_TRUE (parameters.valueToText (0, 2.5, text, sizeof (text)));
    // On Gain's range of 0 to 10, 2.5 is 0.25 normalised. The limit of 63 leaves room for the
    // terminator in the 64-byte buffer.
    EXPECT_EQ (juce::String (text), static_cast<juce::AudioProcessorParameter*> (processor.gain)->getText (0.25f, 63));

    double value = -1.0;
    ASSERT_TRUE (parameters.textToValue (1, "Low", value));
    EXPECT_EQ (value, 0.0);
    ASSERT_TRUE (parameters.textToValue (0, "7.5", value));
    EXPECT_DOUBLE_EQ (value, 7.5);
}

TEST_F (ClapParametersTest, ATooSmallTextBufferGetsACutTerminatedText)
{
    // Filled with 'x' and left without a terminator, so the closing zero can only come from
    // valueToText. Of "High", three bytes hold two letters and the zero, and the call still
    // succeeds.
    char text[3] = { 'x', 'x', 'x' };
    ASSERT_TRUE (parameters.valueToText (1, 2.0, text, sizeof (text)));
    EXPECT_STREQ (text, "Hi");
}

TEST_F (ClapParametersTest, UnknownIdsAreRefused)
{
    clap_param_info_t info;
    double value = 0.0;
    char text[16];
    // Indices 0 and 1 exist, so 2 is the first that must be refused.
    EXPECT_FALSE (parameters.getInfo (2, info));
    EXPECT_FALSE (parameters.getValue (2, value));
    EXPECT_FALSE (parameters.valueToText (CLAP_INVALID_ID, 0.0, text, sizeof (text)));
    EXPECT_FALSE (parameters.textToValue (7, "1", value));
    applyFromHost (9, 1.0); // ignored without harm
    EXPECT_TRUE (out.events().empty());
}

TEST_F (ClapParametersTest, HostValuesReachTheParameterAndAreNotSentBack)
{
    applyFromHost (0, 7.0);
    applyFromHost (1, 2.0);

    EXPECT_EQ (processor.gain->get(), 7.0f);
    EXPECT_EQ (processor.mode->getIndex(), 2);
    double value = 0.0;
    ASSERT_TRUE (parameters.getValue (0, value));
    EXPECT_DOUBLE_EQ (value, 7.0);
    // Each applyFromHost clears the list first, so this shows what the second flush sent.
    EXPECT_TRUE (out.events().empty());
    EXPECT_EQ (host.flushRequests, 0);
}

TEST_F (ClapParametersTest, ChangesMadeInsideAreReportedOnceWithTheirGesture)
{
    processor.gain->beginChangeGesture();
    *processor.gain = 3.0f;
    *processor.gain = 4.0f;
    processor.gain->endChangeGesture();

    // The gesture's begin, two values and end lead to a single request, because one is already
    // waiting. The report then carries only the last value, 4, and the 3 is never sent.
    EXPECT_EQ (host.flushRequests, 1); // one request until the host has flushed
    EXPECT_EQ (report(), (Lines { "begin 0", "value 0 4.000", "end 0" }));
    EXPECT_TRUE (report().empty());
}

TEST_F (ClapParametersTest, AGestureStillRunningStaysOpenAcrossReports)
{
    processor.mode->beginChangeGesture();
    *processor.mode = 0;
    // Mode starts at 1, so 0 is a real change. The begin goes out with no end, and later reports
    // must not repeat it.
    EXPECT_EQ (report(), (Lines { "begin 1", "value 1 0.000" }));

    *processor.mode = 2;
    EXPECT_EQ (report(), (Lines { "value 1 2.000" }));

    processor.mode->endChangeGesture();
    EXPECT_EQ (report(), (Lines { "end 1" }));
    // Each report lets the next change ask again, so the three rounds of change and report make
    // three requests.
    EXPECT_EQ (host.flushRequests, 3);
}

TEST_F (ClapParametersTest, AChangeInsideProcessWaitsForTheNextBlockWithoutAFlushRequest)
{
    {
        // While this object lives, changes count as made inside process(). The braces end it
        // before the checks, and the change must stay queued for the next report.
        const clapwrap::ClapParameters::AudioCallbackScope insideProcess;
        *processor.gain = 2.0f;
    }

    EXPECT_EQ (host.flushRequests, 0);
    EXPECT_EQ (report(), (Lines { "value 0 2.000" }));

    *processor.gain = 3.0f; // outside process() again: the host is asked
    EXPECT_EQ (host.flushRequests, 1);
}
