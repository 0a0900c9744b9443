/*
 * Checks that the view's controls are connected to the processor, the desktop and the status line.
 * A click on a control leaves a request in the fake desktop; the test picks it up, calls its
 * answer as the user's choice, and reads the processor's slots and the status text. Answers take
 * effect before the call returns, so no message loop is needed in between. Audio files are
 * generated into a temporary folder.
 */
#include "ViewTestSupport.h"

#include "ComponentProbe.h"
#include "FakeDesktop.h"
#include "support/AudioFixtures.h"

using viewtest::click;
using viewtest::ViewTest;

namespace
{
constexpr double rate = 44100.0;

/** A loop of four noise hits, one every half second. */
juce::File writeBreak (const fixtures::TempFolder& folder, const juce::String& name)
{
    // Two seconds, 88200 samples. The hits start at 0, 22050, 44100 and 66150 and last 8820
    // samples, so the last ends at 74970 and the copy stays inside the buffer.
    std::vector<float> audio ((size_t) (2.0 * rate), 0.0f);
    for (int part = 0; part < 4; ++part)
    {
        const auto hit = fixtures::noise ((int) (0.2 * rate), part + 1, 0.8f);
        std::copy (hit.begin(), hit.end(), audio.begin() + (ptrdiff_t) (part * 0.5 * rate));
    }
    auto file = folder.file (name);
    fixtures::writeAudioFile (file, { audio }, rate);
    return file;
}

juce::File writeTone (const fixtures::TempFolder& folder, const juce::String& name)
{
    auto file = folder.file (name);
    fixtures::writeAudioFile (file, { fixtures::harmonicTone (110.0, rate, (int) rate, 8) }, rate);
    return file;
}

/** A plain click on a control that reads the mouse itself. */
void clickAt (juce::Component& c, juce::Point<float> at)
{
    // Press and release are handed straight to the component at the same point, so it sees a click
    // and not a drag.
    c.mouseDown (probe::mouseAt (c, at));
    c.mouseUp (probe::mouseEvent (c, at, at, false));
}
} // namespace

class ViewWiring : public ViewTest
{
protected:
    // Collects the choosers and reveals that the controls ask for, so a test can inspect and
    // answer them.
    FakeDesktop desktop;
    fixtures::TempFolder folder;
};

TEST_F (ViewWiring, TheSliceChooserAsksThroughTheDesktopAndShowsWhatTheSlicingSays)
{
    auto v = inspect();
    const auto breakFile = writeBreak (folder, "Break.wav");
    const auto textFile = folder.file ("notes.txt");
    textFile.replaceWithText ("not audio");

    struct Case { const char* what; juce::File chosen; bool slices; };
    // Where slices is false the choice must be dropped without a word. The text file does reach
    // the slicing, which turns it down with its own message. The loop comes last because its
    // status is checked again after the table.
    const Case cases[] = {
        { "cancelled", juce::File(), false },
        { "a folder", folder.file ("notes.txt").getParentDirectory(), false },
        { "a text file", textFile, true },
        { "a loop", breakFile, true },
    };

    for (const auto& c : cases)
    {
        click (v.sliceButton());
        ASSERT_EQ (desktop.choosers.size(), 1u) << c.what;
        // Copied before the list is emptied, so the answer can still be called and the next case
        // again expects exactly one chooser.
        const auto chooser = desktop.choosers.back();
        desktop.choosers.clear();
        EXPECT_EQ (chooser.request.title, "Choose a loop to slice into the 4 slots");
        EXPECT_EQ (chooser.request.initialLocation, juce::File());
        EXPECT_EQ (chooser.request.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg");

        // What the slicing itself says, from a processor of its own.
        juce::String expected ("(unchanged)");
        if (c.slices)
        {
            PrismKilnAudioProcessor reference;
            reference.sliceLoopIntoSlots (c.chosen, expected);
        }

        // The same text as the default expectation: if the choice is dropped, this marker has to
        // survive.
        view().setStatus ("(unchanged)");
        const auto version = processor->slotsVersion;
        chooser.answer (c.chosen);
        EXPECT_EQ (v.statusLabel().getText(), expected) << c.what;
        EXPECT_EQ (processor->slotsVersion != version, c.chosen == breakFile) << c.what;
    }
    EXPECT_TRUE (v.statusLabel().getText().startsWith ("Sliced Break.wav"));
}

TEST_F (ViewWiring, AChoiceMadeAfterTheWindowClosedSlicesNothing)
{
    click (inspect().sliceButton());
    ASSERT_EQ (desktop.choosers.size(), 1u);
    const auto answer = desktop.choosers.back().answer;

    closeEditor();
    // Read after closing, so only the late answer can make a difference.
    const auto version = processor->slotsVersion;
    // A loop like this one does get sliced while the editor is open, so unchanged slots mean that
    // the answer was ignored.
    answer (writeBreak (folder, "Late.wav"));
    EXPECT_EQ (processor->slotsVersion, version);
    EXPECT_EQ (processor->slots[0], nullptr);
}

TEST_F (ViewWiring, TheSlotsReportInTheStatusLine)
{
    auto v = inspect();
    auto& slot = v.sampleSlot (0);

    clickAt (slot, { 100.0f, 60.0f });
    ASSERT_EQ (desktop.choosers.size(), 1u);
    desktop.choosers.back().answer (writeTone (folder, "tone.wav"));
    ASSERT_NE (processor->slots[0], nullptr);
    EXPECT_TRUE (v.statusLabel().getText().startsWith ("Slot 1: tone")) << v.statusLabel().getText();

    // In a slot 252 wide this is x 232, y 16. The slot must be loaded by now, since the same spot
    // on an empty slot opens a chooser.
    clickAt (slot, { 252.0f - 20.0f, 16.0f }); // the clear box
    EXPECT_EQ (processor->slots[0], nullptr);
    EXPECT_EQ (v.statusLabel().getText(), "Slot 1 cleared");
}

TEST_F (ViewWiring, TheTilesRenderTheLoopAndTheOneShotAndSayWhereTheyWent)
{
    auto v = inspect();
    struct Case { ui::DragTile* tile; const char* ending; };
    for (const auto& c : { Case { &v.loopTile(), " Loop.wav" }, Case { &v.oneShotTile(), " OneShot.wav" } })
    {
        desktop.revealed.clear();
        clickAt (*c.tile, { 60.0f, 27.0f });
        ASSERT_EQ (desktop.revealed.size(), 1u) << c.ending;
        const auto file = desktop.revealed.back();
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_TRUE (file.getFileName().endsWith (c.ending)) << file.getFileName();
        EXPECT_EQ (v.statusLabel().getText(), "Saved: " + file.getFullPathName());
        // The tile picks the place for its file, so the test removes the file itself.
        file.deleteFile();
    }
}
