/*
 * Drives the view's timer callback by hand and checks what the controls show afterwards, so no
 * test waits for a real timer. A test changes the processor or a parameter, often from another
 * thread as a host would, then ticks and reads the controls through the object that inspect()
 * returns. Repaint, gesture and undo-step counters show that a tick does no more than needed. The
 * tests count from the tick that has already run when the view opens, which matters where the tick
 * number or the last slot version seen is checked.
 */
#include "ViewTestSupport.h"

#include "core/generator/StyleTable.h"
#include "kit/KilnLink.h"

#include <thread>

using viewtest::click;
using viewtest::ViewTest;

namespace
{
// Looks at direct children only and returns the first button whose text matches exactly, or null.
// Callers must check the result before using it.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

void writeLinkFile (const juce::String& text)
{
    // The folder is created first because the file cannot be written without it. Each "NOW" in the
    // text becomes the current time in milliseconds, so members in the file count as seen at the
    // moment of writing.
    const auto file = kw::KilnLink::getLinkFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text.replace ("NOW", juce::String (juce::Time::currentTimeMillis())));
}

const juce::String linkLead ("Share the key and scale with Ostrel Tonebench and the other Ostrel plugins in this project.\n");
} // namespace

class ViewPolling : public ViewTest
{
protected:
    /** A change as a host's automation makes it: on a thread of its own, so no undo step records it. */
    void setFromHostThread (const char* id, float value)
    {
        // Joining at once means the value is set when this returns, so the next tick sees it and
        // nothing runs alongside the test's own reads.
        std::thread ([this, id, value] { setRawValue (id, value); }).join();
    }

    void tick (int times = 1)
    {
        // The callback runs directly on the test's thread. The message loop does not turn in
        // between, so asynchronous notifications stay queued across ticks.
        for (int i = 0; i < times; ++i)
            view().timerCallback();
    }
};

TEST_F (ViewPolling, AHostsStyleAndTypeMoveTheControlsWithoutAnyHandlerGestureOrUndoStep)
{
    auto v = inspect();
    // Changes still pending from opening are settled before counting, so they cannot pass for
    // steps made by the ticks.
    settleHistory();
    const auto steps = undoSteps();
    // The dash is a marker: the box's handler writes the style's name here, so finding the dash at
    // the end proves that it did not run.
    view().setStatus ("-");
    viewtest::GestureCounter gestures (*processor);

    struct Case { int style, type; };
    for (const auto& c : { Case { 5, 9 }, Case { 14, 0 }, Case { 0, 12 } })
    {
        setFromHostThread ("style", (float) c.style);
        setFromHostThread ("type", (float) c.type);
        tick();

        // Item ids start at 1, since a combo box uses 0 for no selection. Style 14 is therefore id
        // 15.
        EXPECT_EQ (v.styleBox().getSelectedId(), c.style + 1);
        for (int j = 0; j < 13; ++j)
            EXPECT_EQ (v.typeButton (j).getToggleState(), j == c.type) << c.type << " " << j;
    }

    EXPECT_EQ (v.statusLabel().getText(), "-"); // the style box's handler did not run
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.ends, 0);
    // Settled once more before comparing, so that a step still pending would be counted too.
    settleHistory();
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (ViewPolling, AStyleChosenInTheBoxIsNotTakenBackByATickBeforeItsHandlerRuns)
{
    // A choice from the box's menu reaches the handler through the message queue; a tick that
    // runs in between must neither show the old style again nor let the handler write it.
    auto v = inspect();
    // The start must differ from the choice made below, or the box would have nothing to report.
    ASSERT_EQ (rawValue ("style"), 0.0f);

    // The box shows id 7 at once while the parameter is still 0. The tick meets exactly this
    // disagreement and must leave the box alone.
    v.styleBox().setSelectedId (7, juce::sendNotificationAsync); // as the menu selects
    tick();
    EXPECT_EQ (v.styleBox().getSelectedId(), 7);

    // Turning the message loop delivers the queued notification. Id 7 becomes style 6, which is
    // also the index into the style table.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rawValue ("style"), 6.0f);
    EXPECT_TRUE (v.statusLabel().getText().startsWith (juce::String (getStyleTable()[6].name) + ":  ")) << v.statusLabel().getText();
    tick();
    EXPECT_EQ (v.styleBox().getSelectedId(), 7);

    // The host's change still moves the box on the next tick.
    setFromHostThread ("style", 2.0f);
    tick();
    EXPECT_EQ (v.styleBox().getSelectedId(), 3);
}

TEST_F (ViewPolling, TheLiveTempoTakesTheSlidersPlaceWhileTheHostTempoIsFollowed)
{
    auto v = inspect();
    EXPECT_TRUE (v.bpmSlider().isVisible());
    EXPECT_FALSE (v.bpmLabel().isVisible());

    processor->currentBpm = 128.0f;
    processor->hostTempoSynced = true;
    tick();
    EXPECT_FALSE (v.bpmSlider().isVisible());
    EXPECT_TRUE (v.bpmLabel().isVisible());
    EXPECT_EQ (v.bpmLabel().getText(), "128.0  (Live)");

    processor->currentBpm = 97.26f;
    tick();
    EXPECT_EQ (v.bpmLabel().getText(), "97.3  (Live)");

    // The tempo changes together with the switch back, so the unchanged label text below shows
    // that it is written only while the host is followed.
    processor->hostTempoSynced = false;
    processor->currentBpm = 120.0f;
    tick();
    EXPECT_TRUE (v.bpmSlider().isVisible());
    EXPECT_FALSE (v.bpmLabel().isVisible());
    EXPECT_EQ (v.bpmLabel().getText(), "97.3  (Live)"); // kept, hidden
}

TEST_F (ViewPolling, ThePreviewButtonFollowsTheProcessor)
{
    auto v = inspect();
    processor->setPreviewPlaying (true);
    tick();
    EXPECT_TRUE (v.previewButton().getToggleState());
    EXPECT_EQ (v.previewButton().getButtonText(), "Stop Preview");

    // A click sets state and text itself, so the next tick finds nothing to change.
    click (v.previewButton());
    EXPECT_FALSE (processor->previewPlaying.load());
    EXPECT_EQ (v.previewButton().getButtonText(), "Play Preview");

    // Created after the click, so the repaint caused by the click itself is not counted.
    const viewtest::RepaintCounter repaints (v.previewButton());
    tick (3);
    EXPECT_EQ (repaints.count(), 0);
    EXPECT_FALSE (v.previewButton().getToggleState());
}

TEST_F (ViewPolling, TheSlotsRepaintOncePerChangeOfTheSlotVersionAndOtherwiseNever)
{
    auto v = inspect();
    EXPECT_EQ (v.lastSlotsVersion(), processor->slotsVersion); // the first tick looked

    std::vector<std::unique_ptr<viewtest::RepaintCounter>> counters;
    for (int i = 0; i < 4; ++i)
        counters.push_back (std::make_unique<viewtest::RepaintCounter> (v.sampleSlot (i)));

    // The expected count holds for all four slots, even when one was cleared, because they share a
    // single version number.
    struct Step { const char* what; std::function<void()> change; int repaints; };
    const Step steps[] = {
        { "nothing changed", [] {}, 0 },
        { "slot 3 cleared", [this] { processor->clearSampleSlot (2); }, 1 },
        { "nothing changed again", [] {}, 0 },
        { "two changes between ticks", [this] { processor->clearSampleSlot (0); processor->clearSampleSlot (1); }, 1 },
    };

    for (const auto& s : steps)
    {
        for (auto& c : counters)
            c->reset();
        s.change();
        // The second tick must add nothing: the first has already caught up with the version. Two
        // clears before a tick likewise cost one repaint.
        tick (2);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (counters[(size_t) i]->count(), s.repaints) << s.what << ", slot " << i;
        EXPECT_EQ (v.lastSlotsVersion(), processor->slotsVersion) << s.what;
    }
}

TEST_F (ViewPolling, ThePadAndTheWaveRedrawWhenWhatTheyShowMovesAndOnlyThen)
{
    auto v = inspect();
    const viewtest::RepaintCounter pad (v.blendPad()), wave (v.waveDisplay());

    struct Step { const char* what; std::function<void()> change; int padRepaints, waveRepaints; };
    // The steps build on one another and nothing is put back between them, so each row must move a
    // value away from where the earlier rows left it.
    const Step steps[] = {
        { "nothing moved", [] {}, 0, 0 },
        { "the engine's live blend", [this] { processor->engine.liveBlendX = 0.31f; }, 1, 1 },
        { "the engine's live scan", [this] { processor->engine.liveScan = 0.6f; }, 0, 1 },
        { "the dot", [this] { setRawValue ("morphY", 0.8f); }, 1, 0 },
        { "the tilt", [this] { setRawValue ("tilt", 0.5f); }, 0, 1 },
        { "the fusion mode", [this] { setRawValue ("fusion", 2.0f); }, 0, 1 },
        { "a slot", [this] { processor->clearSampleSlot (3); }, 1, 1 },
        { "nothing again", [] {}, 0, 0 },
    };

    for (const auto& s : steps)
    {
        pad.reset();
        wave.reset();
        s.change();
        tick (3);
        EXPECT_EQ (pad.count(), s.padRepaints) << s.what;
        EXPECT_EQ (wave.count(), s.waveRepaints) << s.what;
    }
}

TEST_F (ViewPolling, TheUndoKeysStepTheHistoryAndTheBarFollowsAtOnce)
{
    auto& bar = inspect().historyBar();
    auto* undoButton = findButton (bar, "UNDO");
    auto* redoButton = findButton (bar, "REDO");
    ASSERT_TRUE (undoButton != nullptr && redoButton != nullptr);

    settleHistory();
    processor->undoHistory.reset(); // one step only: the one made here
    const float before = rawValue ("volume");
    setRawValue ("volume", -20.0f);
    settleHistory();
    // Refreshed by hand because no tick runs in this test. In the loop below the key handler has
    // to bring the buttons up to date itself.
    bar.refresh();
    ASSERT_TRUE (undoButton->isEnabled());

    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier, alt = juce::ModifierKeys::altModifier;
    struct Case { const char* what; juce::KeyPress key; bool consumed; float volume; bool undoOn, redoOn; };
    // The rows are a sequence and cannot be reordered. After the first undo a second one finds
    // nothing but is still consumed. Redo brings back -20, the next undo removes it, three refused
    // keys leave everything alone, and Ctrl+Y redoes once more.
    const Case cases[] = {
        { "Ctrl+Z", juce::KeyPress ('z', ctrl, 0), true, before, false, true },
        { "Ctrl+Z, nothing left", juce::KeyPress ('z', ctrl, 0), true, before, false, true },
        { "Ctrl+Shift+Z", juce::KeyPress ('Z', ctrl | shift, 0), true, -20.0f, true, false },
        { "Ctrl+Z again", juce::KeyPress ('Z', ctrl, 0), true, before, false, true },
        { "Alt+Ctrl+Z", juce::KeyPress ('z', ctrl | alt, 0), false, before, false, true },
        { "plain Z", juce::KeyPress ('z'), false, before, false, true },
        { "Ctrl+Shift+Y", juce::KeyPress ('y', ctrl | shift, 0), false, before, false, true },
        { "Ctrl+Y", juce::KeyPress ('y', ctrl, 0), true, -20.0f, true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (view().keyPressed (c.key), c.consumed) << c.what;
        EXPECT_NEAR (rawValue ("volume"), c.volume, 1.0e-4f) << c.what;
        EXPECT_EQ (undoButton->isEnabled(), c.undoOn) << c.what;
        EXPECT_EQ (redoButton->isEnabled(), c.redoOn) << c.what;
    }
}

TEST_F (ViewPolling, TheLinkTooltipComesEveryFifteenthTick)
{
    struct Case { const char* file; const char* tooltip; };
    // Keys count from C, so 9 reads A and 1 reads C#. Key 12 and scale 7 have no name and leave
    // their place blank. X is listed once although two members carry it, while x counts as another
    // name.
    const Case cases[] = {
        { "<KilnLink/>", "OSTREL LINK  -  no other Ostrel plugins in this session" },
        { "<KilnLink key=\"9\" scale=\"0\">"
          "<Member id=\"p1\" name=\"X\" seen=\"NOW\"/><Member id=\"p2\" name=\"Y\" seen=\"NOW\"/>"
          "<Member id=\"p3\" name=\"X\" seen=\"NOW\"/><Member id=\"p4\" name=\"x\" seen=\"NOW\"/></KilnLink>",
          "OSTREL LINK  A Minor  -  X, Y, x" },
        { "<KilnLink key=\"12\" scale=\"3\"/>", "OSTREL LINK   Major Pent  -  no other Ostrel plugins in this session" },
        { "<KilnLink key=\"1\" scale=\"7\"/>", "OSTREL LINK  C#   -  no other Ostrel plugins in this session" },
    };

    auto& link = inspect().linkToggle();
    tick (13); // ticks 2 ... 14: still none
    EXPECT_EQ (inspect().timerTicks(), 14);
    EXPECT_EQ (link.getTooltip(), "");

    for (const auto& c : cases)
    {
        writeLinkFile (c.file);
        processor->keyLink.sync (false);
        // Stops one tick short of a multiple of 15. The first case starts at 14 and skips the
        // loop; later ones start at 15, 30 and 45 and tick 14 times here.
        while ((inspect().timerTicks() + 1) % 15 != 0)
        {
            tick();
            // Compared with the new text rather than with an empty one, because the previous
            // case's tooltip is still standing.
            EXPECT_NE (link.getTooltip(), linkLead + c.tooltip) << c.file << ": before the fifteenth tick";
        }
        tick();
        EXPECT_EQ (link.getTooltip(), linkLead + c.tooltip) << c.file;
    }
}
