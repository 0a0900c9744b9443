/*
 * Exercises one sample slot component at a time against a real processor: dropping files,
 * clicking, answering the chooser, and painting. Input goes in through the component's own drag
 * and mouse callbacks or a simulated desktop mouse, and results are read from the processor's
 * slots, its version number and the collected status texts. Painting is checked on rendered
 * images, by single pixels, by the amount of ink in an area, or against the same words drawn by
 * hand. Many coordinates assume the fixed slot size below, so a change of layout has to be carried
 * into them.
 */
#include "ComponentProbe.h"
#include "DesktopMouse.h"
#include "FakeDesktop.h"
#include "support/AudioFixtures.h"
#include "support/ProcessorTestSupport.h"
#include "ui/DrawingHelpers.h"
#include "ui/SampleSlot.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr int slotWidth = 252, slotHeight = 108;
const juce::Colour slotGround (0xfff9fafb);

// A point inside the slot's rounded area, left of the badge, the waveform and the prompt.
constexpr int groundX = 6, groundY = 60;

/** The files a user might drop: noises (unpitched, one with an upper-case extension), a silent
    WAV, and files that are no audio at all or not what their name says. */
class DropFiles
{
public:
    DropFiles()
    {
        constexpr double rate = 44100.0;
        // Each noise has 22050 samples, half a second at this rate, which is where the 0.50 s of
        // such a sample comes from.
        fixtures::writeAudioFile (file ("kick.wav"), { fixtures::noise (22050, 1) }, rate);
        fixtures::writeAudioFile (file ("snare.wav"), { fixtures::noise (22050, 2) }, rate);
        fixtures::writeAudioFile (file ("hat.wav"), { fixtures::noise (22050, 3) }, rate);
        fixtures::writeAudioFile (file ("LOUD.WAV"), { fixtures::noise (22050, 4) }, rate);
        fixtures::writeAudioFile (file ("silent.wav"), { std::vector<float> (22050, 0.0f) }, rate);
        file ("notes.txt").replaceWithText ("not audio");
        // An existing file with a supported extension, so it passes the drag check and fails only
        // when it is read.
        file ("broken.wav").replaceWithText ("RIFF but not really");
        // A folder with an audio extension: its name alone would let it through, so it must be
        // refused for not being a file.
        file ("folder.wav").createDirectory();
    }

    // Only builds the path. Tests use this to name missing.wav, which is never created.
    juce::File file (const juce::String& name) const { return folder.file (name); }

    juce::StringArray paths (const std::vector<const char*>& names) const
    {
        juce::StringArray result;
        for (auto* name : names)
            result.add (file (name).getFullPathName());
        return result;
    }

private:
    fixtures::TempFolder folder;
};

// Holds the processor, the test files and the status texts that slots report. A slot is tied to
// the processor that exists when it is made, so replace the processor first and make the slot
// afterwards.
class SampleSlotTest : public ::testing::Test
{
protected:
    std::unique_ptr<ui::SampleSlot> makeSlot (int index)
    {
        // The slot gets a reference to the current processor, and its status callback appends to
        // this fixture's list. Neither may go away while the slot is in use.
        auto slot = std::make_unique<ui::SampleSlot> (*processor, index,
                                                      [this] (const juce::String& text) { statuses.add (text); });
        slot->setSize (slotWidth, slotHeight);
        slot->setVisible (true);
        return slot;
    }

    juce::String nameInSlot (int index) const
    {
        // The lock is held while the slot's pointer is read and the name copied. An empty slot
        // gives an empty name, so the two cannot be told apart from the result.
        const auto lock = processor->lockMessageSide();
        const auto& sample = processor->slots[(size_t) index];
        return sample != nullptr ? sample->name : juce::String();
    }

    std::array<juce::String, 4> slotNames() const
    {
        return { nameInSlot (0), nameInSlot (1), nameInSlot (2), nameInSlot (3) };
    }

    void load (int index, const char* name)
    {
        // The status stays in this local, so a sample loaded as preparation adds nothing to the
        // list that tests compare.
        juce::String status;
        const auto lock = processor->lockMessageSide();
        // A failed assertion leaves only this helper. The calling test is marked as failed but
        // carries on.
        ASSERT_TRUE (processor->loadSampleIntoSlot (index, files.file (name), status)) << status;
    }

    /** Puts a hand-made sample into the slot, as a damaged or unusual saved state might; a
        frequency of 0 leaves it unpitched. */
    void inject (int index, std::vector<float> overview, double sampleRate = 44100.0, juce::String name = "Made",
                 size_t length = 22050, float frequency = 0.0f)
    {
        auto sample = std::make_shared<pk::AnalyzedSample>();
        sample->name = std::move (name);
        // The audio is a constant level, since the drawing tests need just its length: by default
        // 22050 samples at 44100, or 0.50 s.
        sample->audio.assign (length, 0.5f);
        sample->sampleRate = sampleRate;
        sample->overview = std::move (overview);
        sample->pitched = frequency > 0.0f;
        if (sample->pitched)
            sample->frequency = frequency;
        // Only the slot's pointer is replaced and the version number stays as it was, so this
        // suits tests that paint the slot directly and not ones that count versions.
        const auto lock = processor->lockMessageSide();
        processor->slots[(size_t) index] = sample;
    }

    /** A fresh processor and no status texts, for the next case of a table. */
    void startAfresh()
    {
        // Destroys the old processor, so no slot made with it may still be in use. In the tables
        // each slot is local to its round and has gone by the next one.
        processor = makeProcessor();
        statuses.clear();
    }

    int slotsVersion() const
    {
        const auto lock = processor->lockMessageSide();
        return processor->slotsVersion;
    }

    // Declared before the processor and therefore destroyed after it, so the folder outlives
    // whatever the processor loaded from it.
    DropFiles files;
    std::unique_ptr<PrismKilnAudioProcessor> processor = makeProcessor();
    juce::StringArray statuses;
};

/** What the framework does with files dragged over a slot: it asks whether the slot wants
    them and only then enters, and later drops. Returns the slot as painted while the files
    hovered over it (an empty image when the slot refused them). */
juce::Image dragAndDrop (ui::SampleSlot& slot, const juce::StringArray& paths)
{
    // On refusal neither enter nor drop is called, and the invalid image tells the caller so.
    if (! slot.isInterestedInFileDrag (paths))
        return {};

    slot.fileDragEnter (paths, 100, 50);
    auto during = probe::paint (slot);
    // No drag exit is sent before or after the drop, so the slot has to end its highlight by
    // itself.
    slot.filesDropped (paths, 100, 50);
    return during;
}

juce::Colour highlightGround (int slotIndex)
{
    // The tint replaces the plain ground: slot colour at alpha 31 of 255, about 12 percent, laid
    // over the page colour and not over slotGround.
    return uitest::over (uitest::page, ui::slotColour (slotIndex).withAlpha ((juce::uint8) 31));
}

::testing::AssertionResult isHighlighted (const juce::Image& image, int slotIndex)
{
    return uitest::pixelIs (image, groundX, groundY, highlightGround (slotIndex));
}

::testing::AssertionResult showsPlainGround (const juce::Image& image)
{
    return uitest::pixelIs (image, groundX, groundY, slotGround, 1);
}
} // namespace

//==============================================================================
TEST_F (SampleSlotTest, DropsFillThisSlotAndTheFollowingOnesWithTheSupportedFiles)
{
    struct Case
    {
        const char* what;
        int slot;
        std::vector<const char*> dropped;
        bool accepted;
        std::array<const char*, 4> names;
        std::vector<const char*> statuses;
    };

    // Slots count from 0 in the table and from 1 in the messages. Files that are unsupported,
    // missing or folders are skipped and use up no slot, while one that fails to load does: with
    // broken.wav and kick.wav dropped on slot 1, kick lands in slot 2. Files beyond slot 4 are
    // dropped without a message.
    const Case cases[] = {
        { "three files on slot 3 fill slots 3 and 4", 2, { "kick.wav", "snare.wav", "hat.wav" }, true,
          { "", "", "kick", "snare" }, { "Slot 3: kick  (Unpitched)", "Slot 4: snare  (Unpitched)" } },
        { "a text file and a WAV on slot 1 load the WAV into 1", 0, { "notes.txt", "kick.wav" }, true,
          { "kick", "", "", "" }, { "Slot 1: kick  (Unpitched)" } },
        { "no supported file is refused", 0, { "notes.txt", "folder.wav", "missing.wav" }, false,
          { "", "", "", "" }, {} },
        { "skipped files use up no slot", 1, { "kick.wav", "notes.txt", "folder.wav", "missing.wav", "snare.wav" }, true,
          { "", "kick", "snare", "" }, { "Slot 2: kick  (Unpitched)", "Slot 3: snare  (Unpitched)" } },
        { "an unreadable WAV uses up its slot and says so", 0, { "broken.wav", "kick.wav" }, true,
          { "", "kick", "", "" }, { "Couldn't read broken.wav", "Slot 2: kick  (Unpitched)" } },
        { "a silent WAV is reported and leaves its slot empty", 3, { "silent.wav" }, true,
          { "", "", "", "" }, { "silent.wav is silent or too short" } },
        { "on slot 4 only the first file is taken", 3, { "kick.wav", "snare.wav" }, true,
          { "", "", "", "kick" }, { "Slot 4: kick  (Unpitched)" } },
        { "extensions are matched in any case", 0, { "LOUD.WAV" }, true,
          { "LOUD", "", "", "" }, { "Slot 1: LOUD  (Unpitched)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh();
        auto slot = makeSlot (c.slot);

        const auto during = dragAndDrop (*slot, files.paths (c.dropped));

        // The image is valid exactly when the slot accepted the files, so this checks the answer
        // to the drag question.
        EXPECT_EQ (during.isValid(), c.accepted);
        if (during.isValid())
        {
            EXPECT_TRUE (isHighlighted (during, c.slot));
        }
        EXPECT_TRUE (showsPlainGround (probe::paint (*slot))) << "the highlight ends with the drop";

        // All four slots are compared, so a file that landed in a wrong slot shows up as well.
        const auto names = slotNames();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (names[(size_t) i], c.names[(size_t) i]) << "slot index " << i;

        // The counts must agree before the loop, which indexes the expected texts by the actual
        // number of messages.
        ASSERT_EQ (statuses.size(), (int) c.statuses.size()) << statuses.joinIntoString (" | ");
        for (int i = 0; i < statuses.size(); ++i)
            EXPECT_EQ (statuses[i], c.statuses[(size_t) i]);
    }
}

TEST_F (SampleSlotTest, ADragThatLeavesTakesTheHighlightAway)
{
    auto slot = makeSlot (1);
    const auto paths = files.paths ({ "kick.wav" });

    slot->fileDragEnter (paths, 10, 10);
    EXPECT_TRUE (isHighlighted (probe::paint (*slot), 1));

    slot->fileDragExit (paths);
    EXPECT_TRUE (showsPlainGround (probe::paint (*slot)));
    // A fresh processor starts at version 0, so a drag that only passes over the slot has changed
    // nothing in it.
    EXPECT_EQ (slotsVersion(), 0);
}

//==============================================================================
TEST_F (SampleSlotTest, AClickClearsALoadedSlotInsideItsClearBoxAndOpensTheChooserElsewhere)
{
    // A click is pressed and released in one place, after 20 or 1000 milliseconds; a drag moves
    // before the release.
    enum class Press { click, slowClick, drag };
    enum class Outcome { cleared, chooser, nothing };

    struct Case
    {
        const char* what;
        int slot;
        bool loaded;
        juce::Point<float> at;
        Press press;
        Outcome outcome;
    };

    const float w = (float) slotWidth;
    // The clear box includes its left and top edges and excludes the right and bottom ones: x from
    // 218 up to but not including 250, y from 2 up to 34. So 218 and 249.99 clear the slot, while
    // 217.99 and 250 open the chooser. The box counts only on a loaded slot.
    const Case cases[] = {
        { "the clear box's top-left corner belongs to it", 0, true, { w - 34.0f, 2.0f }, Press::click, Outcome::cleared },
        { "inside the clear box, slot 3", 2, true, { w - 2.01f, 33.99f }, Press::click, Outcome::cleared },
        { "the right edge is outside", 0, true, { w - 2.0f, 20.0f }, Press::click, Outcome::chooser },
        { "the bottom edge is outside", 0, true, { w - 20.0f, 34.0f }, Press::click, Outcome::chooser },
        { "left of the clear box", 3, true, { w - 34.01f, 20.0f }, Press::click, Outcome::chooser },
        { "the middle of a loaded slot", 1, true, { 120.0f, 60.0f }, Press::click, Outcome::chooser },
        { "the clear box of an empty slot", 0, false, { w - 20.0f, 20.0f }, Press::click, Outcome::chooser },
        { "the middle of an empty slot", 2, false, { 120.0f, 60.0f }, Press::click, Outcome::chooser },
        { "a press held still for a second is a click", 0, true, { w - 20.0f, 20.0f }, Press::slowClick, Outcome::cleared },
        { "a slow click on an empty slot", 1, false, { 120.0f, 60.0f }, Press::slowClick, Outcome::chooser },
        { "a press dragged onto the clear box", 0, true, { w - 20.0f, 20.0f }, Press::drag, Outcome::nothing },
        { "a press dragged inside an empty slot", 1, false, { 120.0f, 60.0f }, Press::drag, Outcome::nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh();
        // Made anew for each case, so choosers do not add up, and before the slot, so it is still
        // there when the slot is destroyed.
        FakeDesktop desktop;
        auto slot = makeSlot (c.slot);
        if (c.loaded)
            load (c.slot, "kick.wav");
        // Taken after loading, so that only the click's own effect is measured.
        const auto versionBefore = slotsVersion();

        DesktopMouse mouse (*slot);
        ASSERT_TRUE (mouse.hasWindow());
        // The drag comes from 30 pixels to the left. For the clear box that is x 202 to 232, from
        // outside to inside, so a slot judging by the release point alone would wrongly clear
        // itself.
        if (c.press == Press::drag)
            mouse.drag (c.at - juce::Point<float> (30.0f, 0.0f), c.at);
        else
            mouse.click (c.at, c.press == Press::slowClick ? 1000 : 20);

        const auto number = juce::String (c.slot + 1);
        // The slot is empty either because the click cleared it or because it was never loaded;
        // opening the chooser must leave a loaded sample in place.
        EXPECT_EQ (nameInSlot (c.slot).isEmpty(), c.outcome == Outcome::cleared || ! c.loaded);
        EXPECT_EQ (slotsVersion(), versionBefore + (c.outcome == Outcome::cleared ? 1 : 0));
        EXPECT_EQ (statuses, c.outcome == Outcome::cleared ? juce::StringArray ("Slot " + number + " cleared")
                                                            : juce::StringArray());

        // Asserted rather than expected, because the block below reads the first chooser.
        ASSERT_EQ (desktop.choosers.size(), c.outcome == Outcome::chooser ? 1u : 0u);
        if (c.outcome == Outcome::chooser)
        {
            const auto& request = desktop.choosers.front().request;
            EXPECT_EQ (request.title, "Choose sample " + number);
            EXPECT_EQ (request.initialLocation, juce::File::getSpecialLocation (juce::File::userMusicDirectory));
            EXPECT_EQ (request.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf");
        }
    }
}

TEST_F (SampleSlotTest, TheChoosersAnswerLoadsOnlyAnExistingFile)
{
    struct Case
    {
        const char* what;
        juce::File answer;
        const char* name;
        std::vector<const char*> statuses;
    };

    // Only a path that exists as a file is tried. broken.wav does, so its failure is reported; the
    // empty path, the folder and the missing file end without any message.
    const Case cases[] = {
        { "a WAV", files.file ("snare.wav"), "snare", { "Slot 3: snare  (Unpitched)" } },
        { "an unreadable file is reported", files.file ("broken.wav"), "", { "Couldn't read broken.wav" } },
        { "cancelled", juce::File(), "", {} },
        { "a folder", files.file ("folder.wav"), "", {} },
        { "a file that has gone", files.file ("missing.wav"), "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh();
        FakeDesktop desktop;
        auto slot = makeSlot (2);

        // The mouse is a temporary and is gone after this statement, while the recorded chooser
        // remains to be answered.
        DesktopMouse (*slot).click ({ 100.0f, 50.0f });
        ASSERT_EQ (desktop.choosers.size(), 1u);
        desktop.choosers.front().answer (c.answer);

        EXPECT_EQ (nameInSlot (2), c.name);
        // The joined names are empty only if all three other slots are.
        EXPECT_EQ (nameInSlot (0) + nameInSlot (1) + nameInSlot (3), "");
        ASSERT_EQ (statuses.size(), (int) c.statuses.size());
        for (int i = 0; i < statuses.size(); ++i)
            EXPECT_EQ (statuses[i], c.statuses[(size_t) i]);
    }
}

TEST_F (SampleSlotTest, AnAnswerAfterTheSlotHasGoneIsDropped)
{
    FakeDesktop desktop;
    auto slot = makeSlot (0);
    DesktopMouse (*slot).click ({ 100.0f, 50.0f });
    ASSERT_EQ (desktop.choosers.size(), 1u);

    slot.reset(); // the editor closed while its chooser was open
    // The stored answer outlives the slot and must notice that the slot is gone. The file itself
    // is loadable, so an empty slot afterwards cannot be blamed on it.
    desktop.choosers.front().answer (files.file ("kick.wav"));

    EXPECT_EQ (nameInSlot (0), "");
    EXPECT_EQ (slotsVersion(), 0);
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (SampleSlotTest, SaysWhatItDoesAndShowsAPointingHand)
{
    auto slot = makeSlot (0);
    EXPECT_EQ (slot->getTooltip(),
               "Drag an audio file here (or click to browse). Drop several files at once to fill the next slots too.");
    EXPECT_TRUE (slot->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

//==============================================================================
TEST_F (SampleSlotTest, FilesDraggedOverALoadedSlotTintItAndMakeItsOutlineOpaqueAndThicker)
{
    auto slot = makeSlot (0);
    load (0, "kick.wav");
    const auto colour = ui::slotColour (0);
    const auto paths = files.paths ({ "snare.wav" });

    // Painted before the drag enters; this image is the reference for both the ground and the
    // outline.
    const auto idle = probe::paint (*slot);
    slot->fileDragEnter (paths, 10, 10);
    const auto dragOver = probe::paint (*slot);
    slot->fileDragExit (paths);

    EXPECT_TRUE (showsPlainGround (idle));
    EXPECT_TRUE (isHighlighted (dragOver, 0));

    // Row 1 lies just outside the slot's area: only an outline wider than 2 covers it fully.
    const juce::Point<int> outlineEdge (slotWidth / 2, 1);
    EXPECT_TRUE (uitest::pixelIs (dragOver, outlineEdge.x, outlineEdge.y, colour));
    // The idle outline may touch this row only faintly. Without this check, an outline that is
    // always thick would pass too.
    EXPECT_GT (probe::channelDistance (idle.getPixelAt (outlineEdge.x, outlineEdge.y), colour), 60);
}

TEST_F (SampleSlotTest, AnEmptySlotHasADashedOutlineThatHoverStrengthensAndADragMakesSolid)
{
    auto slot = makeSlot (3);
    // One pixel row along the top outline, x 20 to 231, which leaves out the rounded corners.
    const auto topEdge = juce::Rectangle<int> (20, 2, slotWidth - 40, 1);

    // Counts the pixels of that row that still show the slot's ground, which are the gaps between
    // the dashes.
    const auto gapPixels = [&] (const juce::Image& image)
    {
        int gaps = 0;
        for (int x = topEdge.getX(); x < topEdge.getRight(); ++x)
            gaps += uitest::near (image.getPixelAt (x, topEdge.getY()), slotGround, 1) ? 1 : 0;
        return gaps;
    };

    const auto idle = probe::paint (*slot);
    slot->mouseEnter (probe::mouseAt (*slot, { 50.0f, 50.0f }));
    const auto hover = probe::paint (*slot);
    // Hover ends before the drag begins, so the third image shows the effect of the drag alone.
    slot->mouseExit (probe::mouseAt (*slot, { 50.0f, 50.0f }));
    slot->fileDragEnter (files.paths ({ "kick.wav" }), 10, 10);
    const auto dragOver = probe::paint (*slot);

    // Dashes of 6 and gaps of 5: nearly half of the edge stays bare.
    EXPECT_GT (gapPixels (idle), topEdge.getWidth() / 4);
    // Gaps make up 5 of every 11 pixels, about 96 of 212. The limit of 53 leaves room for dash
    // ends that blur into the gaps.
    EXPECT_GT (gapPixels (hover), topEdge.getWidth() / 4);
    EXPECT_EQ (gapPixels (dragOver), 0);

    // Alpha 128 instead of 56 while hovering.
    const auto idleInk = probe::ink (idle, topEdge, slotGround), hoverInk = probe::ink (hover, topEdge, slotGround);
    // The alphas give a ratio of 128 to 56, about 2.3, so the ink must grow by a factor between 2
    // and 3.
    EXPECT_GT (hoverInk, 2 * idleInk);
    EXPECT_LT (hoverInk, 3 * idleInk);
}

TEST_F (SampleSlotTest, HoverDarkensThePromptAndTheClearMark)
{
    auto emptySlot = makeSlot (1);
    auto loadedSlot = makeSlot (0);
    // Loaded after the slot was made: the slot looks at the processor when it paints and needs no
    // notice of its own here.
    load (0, "kick.wav");

    const juce::Rectangle<int> promptArea (40, 30, 180, 60), clearMark (222, 6, 24, 24);
    const auto enter = [] (ui::SampleSlot& s) { s.mouseEnter (probe::mouseAt (s, { 50.0f, 50.0f })); };

    // Both idle images must be taken before the mouse enters, since nothing sends an exit
    // afterwards.
    const auto idlePrompt = probe::darkest (probe::paint (*emptySlot), promptArea);
    const auto idleMark = probe::darkest (probe::paint (*loadedSlot), clearMark);
    enter (*emptySlot);
    enter (*loadedSlot);
    const auto hoverPrompt = probe::darkest (probe::paint (*emptySlot), promptArea);
    const auto hoverMark = probe::darkest (probe::paint (*loadedSlot), clearMark);

    // The channels of the two colours lie about 70 apart (28, 30, 34 against 95, 101, 109), so a
    // tolerance of 30 cannot take one for the other.
    const auto dark = probe::brightness (juce::Colour (0xff1c1e22)), secondary = probe::brightness (juce::Colour (0xff5f656d));
    for (const auto idle : { idlePrompt, idleMark })
        EXPECT_NEAR (idle, secondary, 30);
    for (const auto hovered : { hoverPrompt, hoverMark })
        EXPECT_NEAR (hovered, dark, 30);
}

//==============================================================================
TEST_F (SampleSlotTest, TheWaveformIsDrawnFromTheOverviewsOwnLength)
{
    struct Case
    {
        const char* what;
        size_t points;
        bool drawn;
    };

    // The wave area is 224 pixels wide. Outlines with fewer and with more points than that must
    // both fill it exactly, while one point has no width to span and must not upset the drawing.
    const Case cases[] = {
        { "the analysis's 256 points", 256, true },
        { "a short outline still spans the width", 4, true },
        { "a long outline stays within the width", 1000, true },
        { "a single point draws no area", 1, false },
        { "no outline draws nothing", 0, false },
    };

    const auto colour = ui::slotColour (2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto slot = makeSlot (2);
        // With every point at full level the shape is a plain block, so its edges can be probed at
        // fixed places.
        inject (2, std::vector<float> (c.points, 1.0f));
        const auto image = probe::paint (*slot);

        // At full level the shape runs from y 44 to 76 around the centre line y 60, x 14 to 238.
        const auto isWave = [&] (int x, int y) { return probe::channelDistance (image.getPixelAt (x, y), slotGround) > 40; };
        // Two pixels inside the left end, the centre, and two pixels inside the right end. The
        // heights follow the same idea: 46 and 74 lie two pixels inside the block, 42 and 78 two
        // pixels outside.
        for (const auto x : { 16, 126, 236 })
        {
            EXPECT_EQ (isWave (x, 60), c.drawn) << x;
            EXPECT_EQ (isWave (x, 46), c.drawn) << x;
            EXPECT_EQ (isWave (x, 74), c.drawn) << x;
            EXPECT_FALSE (isWave (x, 42)) << x;
            EXPECT_FALSE (isWave (x, 78)) << x;
        }
        // Three pixels beyond either end, where a long outline would show if it were drawn one
        // pixel per point.
        EXPECT_FALSE (isWave (241, 60));
        EXPECT_FALSE (isWave (11, 60));

        if (c.drawn) // the gradient fades from alpha 230 on the left to 89 on the right
        {
            // The left end must be nearer to the full slot colour than the right end, which has
            // faded towards the ground.
            EXPECT_LT (probe::channelDistance (image.getPixelAt (16, 60), colour),
                       probe::channelDistance (image.getPixelAt (236, 60), colour));
        }
    }
}

TEST_F (SampleSlotTest, ASampleWithoutARateShowsNoLength)
{
    struct Case
    {
        double sampleRate;
        bool lengthShown;
    };

    // Right of "Unpitched" the info line holds the length, when there is one.
    const auto pitchEnd = 14 + (int) std::ceil (ui::makeFont (12.0f).getStringWidthFloat ("Unpitched"));
    // Starts two pixels after the measured end of the pitch text and reaches to x 238, where the
    // info line ends, so no letter of the pitch counts as length.
    const juce::Rectangle<int> lengthArea (pitchEnd + 2, 84, 238 - pitchEnd - 2, 16);

    // The length is samples divided by rate. A rate of 0 or below would give an infinite or
    // negative time, so the slot has to leave the length out.
    for (const auto& c : { Case { 44100.0, true }, Case { 0.0, false }, Case { -1.0, false } })
    {
        SCOPED_TRACE (c.sampleRate);
        auto slot = makeSlot (0);
        inject (0, std::vector<float> (256, 0.5f), c.sampleRate);
        const auto image = probe::paint (*slot);

        // Makes sure that the info line was painted at all, so a missing length is not just a
        // blank line.
        EXPECT_GT (probe::ink (image, { 14, 84, pitchEnd - 14, 16 }, slotGround), 1000) << "the pitch text";
        EXPECT_EQ (probe::ink (image, lengthArea, slotGround) > 1000, c.lengthShown);
    }
}

TEST_F (SampleSlotTest, WritesItsTextsWordForWordInTheirPlaces)
{
    // Each text is compared, pixel for pixel, with the same words drawn by hand in their font,
    // colour, box and alignment on the slot's ground, over an area that holds nothing else.
    struct Case
    {
        const char* what;
        int slot;
        bool loaded;
        const char* name;
        size_t length;
        double sampleRate;
        float frequency;
        juce::Rectangle<int> compared;
        juce::String text;
        float fontHeight;
        int fontStyle;
        juce::uint32 colour;
        juce::Rectangle<float> box;
        juce::Justification justification;
    };

    const auto left = juce::Justification::centredLeft, centred = juce::Justification::centred;
    const auto bold = juce::Font::bold, plain = juce::Font::plain;
    const auto* const longName = "An Extremely Long Sample Name That Never Ends Anywhere Soon";
    // The lengths are samples over rate: 22050 / 44100 is 0.50, 1000 / 48000 is 0.0208 and shows
    // as 0.02, and 66150 / 44100 is 1.50. The note for 440 Hz reads A3, so octaves are counted
    // with middle C as C3. The long name is passed whole, because the drawing call shortens it.
    const Case cases[] = {
        { "the name", 0, true, "Vox Chop", 22050, 44100.0, 0.0f, { 42, 11, 168, 22 }, "Vox Chop", 14.0f, bold, 0xff1c1e22,
          { 42.0f, 11.0f, 168.0f, 22.0f }, left },
        { "a long name ends in an ellipsis", 0, true, longName, 22050, 44100.0, 0.0f, { 42, 11, 168, 22 }, longName,
          14.0f, bold, 0xff1c1e22, { 42.0f, 11.0f, 168.0f, 22.0f }, left },
        { "the clear mark", 1, true, "Vox Chop", 22050, 44100.0, 0.0f, { 222, 6, 24, 24 }, "x", 16.0f, bold, 0xff5f656d,
          { 222.0f, 6.0f, 24.0f, 24.0f }, centred },
        { "pitch, three blanks and the length", 0, true, "Vox Chop", 22050, 44100.0, 0.0f, { 14, 84, 224, 16 },
          "Unpitched   0.50 s", 12.0f, plain, 0xff5f656d, { 14.0f, 84.0f, 224.0f, 16.0f }, left },
        { "the length with two decimals", 2, true, "Vox Chop", 1000, 48000.0, 0.0f, { 14, 84, 224, 16 },
          "Unpitched   0.02 s", 12.0f, plain, 0xff5f656d, { 14.0f, 84.0f, 224.0f, 16.0f }, left },
        { "a pitched sample's note", 3, true, "Vox Chop", 66150, 44100.0, 440.0f, { 14, 84, 224, 16 }, "A3   1.50 s",
          12.0f, plain, 0xff5f656d, { 14.0f, 84.0f, 224.0f, 16.0f }, left },
        { "the prompt names the slot", 2, false, "", 0, 0.0, 0.0f, { 36, 34, 204, 62 },
          "Drop sample 3 here\nor click to browse", 14.0f, bold, 0xff5f656d, { 12.0f, 12.0f, 228.0f, 84.0f }, centred },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor = makeProcessor();
        // Made after the processor was replaced, since it keeps a reference to it.
        auto slot = makeSlot (c.slot);
        if (c.loaded)
            inject (c.slot, std::vector<float> (256, 0.5f), c.sampleRate, c.name, c.length, c.frequency);

        const auto expected = probe::drawnOn (slotWidth, slotHeight, slotGround, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (c.colour));
            g.setFont (ui::makeFont (c.fontHeight, c.fontStyle));
            // A loaded slot's texts are single lines, where the last argument allows an ellipsis.
            // The prompt has a line break of its own and is fitted into two lines.
            if (c.loaded)
                g.drawText (c.text, c.box, c.justification, true);
            else
                g.drawFittedText (c.text, c.box.toNearestInt(), c.justification, 2, 0.0f);
        });

        // Only the case's own area is compared, because the hand-drawn image lacks the rest of the
        // slot. Any change in font, colour, box or spacing there makes pixels differ.
        EXPECT_EQ (probe::differingPixels (probe::paint (*slot), expected, c.compared), 0);
    }
}

TEST_F (SampleSlotTest, TheBadgeShowsTheSlotsNumberInItsColour)
{
    const juce::Rectangle<float> badge (12.0f, 11.0f, 22.0f, 22.0f);
    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE (index);
        // The slots stay empty, as the badge does not depend on a sample.
        auto slot = makeSlot (index);
        const auto expected = probe::drawnOn (slotWidth, slotHeight, slotGround, [&] (juce::Graphics& g)
        {
            g.setColour (ui::slotColour (index));
            g.fillEllipse (badge);
            g.setColour (juce::Colours::black);
            g.setFont (ui::makeFont (13.0f, juce::Font::bold));
            g.drawText (juce::String (index + 1), badge, juce::Justification::centred, false);
        });

        // The compared square includes the corners around the disc, so these must show the plain
        // ground as well.
        EXPECT_EQ (probe::differingPixels (probe::paint (*slot), expected, badge.toNearestInt()), 0);
    }
}

TEST_F (SampleSlotTest, ALongNameEndsInAnEllipsisAndKeepsTheClearMark)
{
    auto slot = makeSlot (0);
    inject (0, std::vector<float> (256, 0.7f), 44100.0, "An Extremely Long Sample Name That Never Ends Anywhere Soon");
    const auto image = probe::paint (*slot);
    uitest::saveArtefact (image, "slot-long-name");

    // The name row must hold a good amount of text, so a name that was dropped for being too long
    // fails here.
    EXPECT_GT (probe::ink (image, { 42, 11, 168, 22 }, slotGround), 3000);
    // The name box ends at x 210 and the clear mark begins at 222. The strip from 211 to 220
    // between them has to stay bare.
    EXPECT_EQ (probe::ink (image, { 211, 11, 10, 22 }, slotGround), 0) << "nothing right of the name row";
    EXPECT_NEAR (probe::darkest (image, { 222, 6, 24, 24 }), probe::brightness (juce::Colour (0xff5f656d)), 30);
}

TEST_F (SampleSlotTest, EmptyAndLoadedDrawings)
{
    // Four slots side by side in each state, for a person to look at.
    struct State
    {
        const char* name;
        bool loaded, hover, dragOver;
    };

    const State states[] = {
        { "slots-empty", false, false, false },   { "slots-empty-hover", false, true, false },
        { "slots-empty-drag-over", false, false, true }, { "slots-loaded", true, false, false },
        { "slots-loaded-hover", true, true, false }, { "slots-loaded-drag-over", true, false, true },
    };

    constexpr double rate = 44100.0;
    // The factor falls from 1 at the start to about 0.05 at the end, whatever the length, which
    // gives the drawn waves a natural shape.
    const auto decaying = [] (std::vector<float> audio)
    {
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] *= std::exp (-3.0f * (float) i / (float) audio.size());
        return audio;
    };
    // The four samples last 1, 0.25, 2 and 0.1 seconds and mix pitched and unpitched sounds, so
    // the info lines differ from slot to slot.
    fixtures::writeAudioFile (files.file ("Vox Chop.wav"), { decaying (fixtures::sine (445.0, rate, 44100)) }, rate);
    fixtures::writeAudioFile (files.file ("Kick.wav"), { decaying (fixtures::noise (11025, 7)) }, rate);
    fixtures::writeAudioFile (files.file ("Pad.wav"), { fixtures::harmonicTone (220.0, rate, 88200, 8) }, rate);
    fixtures::writeAudioFile (files.file ("Hat.wav"), { decaying (fixtures::noise (4410, 8)) }, rate);
    const char* names[] = { "Vox Chop.wav", "Kick.wav", "Pad.wav", "Hat.wav" };

    for (const auto& state : states)
    {
        // Each state starts from empty slots; otherwise samples from an earlier state would
        // remain.
        processor = makeProcessor();
        // Four slots and three gaps of 12 pixels: 4 * 252 + 36 is 1044.
        juce::Image row (juce::Image::ARGB, 4 * slotWidth + 3 * 12, slotHeight, true);
        juce::Graphics g (row);
        g.fillAll (uitest::page);

        for (int i = 0; i < 4; ++i)
        {
            auto slot = makeSlot (i);
            if (state.loaded)
                load (i, names[i]);
            if (state.hover)
                slot->mouseEnter (probe::mouseAt (*slot, { 50.0f, 50.0f }));
            // No exit follows, since the slot is thrown away at the end of this round.
            if (state.dragOver)
                slot->fileDragEnter (files.paths ({ "kick.wav" }), 10, 10);
            // Slots start every 264 pixels, the last at 792, so it ends exactly at the image's
            // right edge.
            g.drawImageAt (probe::paint (*slot), i * (slotWidth + 12), 0);
        }

        // The images are saved without being compared; the test itself fails only if a sample
        // cannot be loaded.
        uitest::saveArtefact (row, state.name);
    }
}
