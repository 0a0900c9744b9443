/*
 * Checks how ui::DragTile turns mouse input into render calls, status texts, external drags and
 * revealed files, and how it paints itself. Gestures reach the tile through DesktopMouse, which
 * gives it a window, or as handler calls made by hand where no window is wanted. The tile's
 * callbacks write to the fixture and FakeDesktop records the drags and reveals, so a test that
 * runs several cases on one tile has to clear both in between. The first fixture renders a
 * prepared file; the second calls the processor's export and works on the Music folder, which its
 * TearDown tidies up.
 */
#include "ComponentProbe.h"
#include "DesktopMouse.h"
#include "FakeDesktop.h"
#include "support/AudioFixtures.h"
#include "support/ProcessorTestSupport.h"
#include "ui/DragTile.h"
#include "ui/DrawingHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr int tileWidth = 210, tileHeight = 54;
const juce::Colour loopAccent (0xffc8cdd3), oneShotAccent (0xffff7a1a);
// Half-way down the tile, with room around it: the longest moves here, 40 to the right and 20
// down, end at (100, 27) and (60, 47), still inside 210 x 54.
const juce::Point<float> pressPoint (60.0f, 27.0f);

// Holds one tile whose render function counts its calls and returns whatever renderResult holds at
// that moment, so a test changes the outcome by assigning renderResult, without building a new
// tile.
class DragTileTest : public ::testing::Test
{
protected:
    DragTileTest()
    {
        // Puts the file on disk, which is what separates goodFile from missingFile. No test here
        // reads the content back.
        rendered.replaceWithText ("stands in for a WAV file");
        tile.setSize (tileWidth, tileHeight);
    }

    /** What the render function hands back. */
    enum class Rendered { goodFile, emptyFile, folder, missingFile };

    // Maps a table entry to the path the render function returns. Only the good file comes from
    // the constructor; the other three are results the tile has to turn down.
    juce::File resultFor (Rendered r) const
    {
        switch (r)
        {
            case Rendered::goodFile:    return rendered;
            case Rendered::emptyFile:   return {};
            // The name ends in .wav, so the extension cannot give the folder away. The test has to
            // create the directory itself; until then this path is just another missing file.
            case Rendered::folder:      return folder.file (folderName);
            case Rendered::missingFile: return folder.file ("gone.wav");
        }
        // Reached only by a value outside the enum. With no default label above, a compiler can
        // still warn when an enumerator is added without a case.
        return {};
    }

    /** The status texts with {path} and {name} standing for the rendered file's. */
    juce::StringArray expand (const std::vector<const char*>& texts) const
    {
        // The temporary path is known only at run time, so the tables hold placeholders. The
        // result is a StringArray so that one comparison covers the number, order and wording of
        // the messages.
        juce::StringArray result;
        for (auto* t : texts)
            result.add (juce::String (t).replace ("{path}", rendered.getFullPathName()).replace ("{name}", rendered.getFileName()));
        return result;
    }

    // The order of these members matters: rendered is built from folder and renderResult from
    // rendered. The tile comes last, so it is destroyed before everything its callbacks use.
    fixtures::TempFolder folder;
    const juce::String folderName { "Exports.wav" };
    const juce::File rendered = folder.file ("Ostrel Prism Weld Dark Soft Bass Am 124bpm Loop.wav");
    juce::File renderResult = rendered;
    int renders = 0;
    juce::StringArray statuses;
    FakeDesktop desktop;
    ui::DragTile tile { "Drag Loop", "4 bars, in key & tempo", loopAccent,
                        [this]
                        {
                            // Counted before the result is known, so failed renders count too.
                            ++renders;
                            return renderResult;
                        },
                        [this] (const juce::String& text) { statuses.add (text); } };
};
} // namespace

//==============================================================================
TEST_F (DragTileTest, ClicksSaveAndRevealAndDragsOfMoreThanFivePixelsStartOneExternalDrag)
{
    struct Case
    {
        const char* what;
        Rendered rendered;
        juce::Point<float> moveBy; // nothing: a click in place
        // Used for clicks only. DesktopMouse::drag has its own timing, with the release at 60 ms,
        // so the value in the drag rows has no effect.
        int heldMs;
        bool dragStarts;
        // The drags are attempts: one that the system refuses is still expected to be recorded.
        int renders, drags, reveals;
        std::vector<const char*> statuses;
    };

    // The rows fix three bands of distance: 2 pixels is still a click, 4 and 5 do nothing, and 6
    // or more drags. The diagonals show that the straight-line distance counts, rounded to whole
    // pixels: (3, 4) is exactly 5 and stays below the limit, while (4, 4) is 5.66, becomes 6 and
    // drags.
    const Case cases[] = {
        { "a click saves and reveals", Rendered::goodFile, {}, 20, true, 1, 0, 1, { "Saved: {path}" } },
        { "a click held for a second is a click", Rendered::goodFile, {}, 1000, true, 1, 0, 1, { "Saved: {path}" } },
        { "a wobble of 2 pixels is a click", Rendered::goodFile, { 2.0f, 0.0f }, 20, true, 1, 0, 1, { "Saved: {path}" } },
        { "a click on an empty render", Rendered::emptyFile, {}, 20, true, 1, 0, 0, { "Couldn't render the file" } },
        { "a click that renders a folder", Rendered::folder, {}, 20, true, 1, 0, 0, { "Couldn't render the file" } },
        { "a click that renders a missing file", Rendered::missingFile, {}, 20, true, 1, 0, 0, { "Couldn't render the file" } },
        { "a drag of 10 pixels", Rendered::goodFile, { 10.0f, 0.0f }, 60, true, 1, 1, 0,
          { "Rendering...", "Drop it on an Ableton track!   ({name})" } },
        { "a drag on an empty render", Rendered::emptyFile, { 0.0f, 10.0f }, 60, true, 1, 0, 0,
          { "Rendering...", "Couldn't render the file" } },
        { "a drag that renders a folder", Rendered::folder, { -10.0f, 0.0f }, 60, true, 1, 0, 0,
          { "Rendering...", "Couldn't render the file" } },
        { "a move of 4 pixels neither drags nor saves", Rendered::goodFile, { 4.0f, 0.0f }, 60, true, 0, 0, 0, {} },
        { "a move of 5 pixels neither drags nor saves", Rendered::goodFile, { 5.0f, 0.0f }, 60, true, 0, 0, 0, {} },
        { "a diagonal move of 5 pixels", Rendered::goodFile, { 3.0f, 4.0f }, 60, true, 0, 0, 0, {} },
        { "a move of 6 pixels renders once", Rendered::goodFile, { 6.0f, 0.0f }, 60, true, 1, 1, 0,
          { "Rendering...", "Drop it on an Ableton track!   ({name})" } },
        { "a diagonal move of 5.66 pixels counts as 6", Rendered::goodFile, { 4.0f, 4.0f }, 60, true, 1, 1, 0,
          { "Rendering...", "Drop it on an Ableton track!   ({name})" } },
        { "a drag that the system refuses says where the file is", Rendered::goodFile, { 10.0f, 0.0f }, 60, false, 1, 1, 0,
          { "Rendering...", "Drop it on an Ableton track!   ({name})", "Saved: {path}" } },
    };

    // Has to exist before the loop, or the folder rows would only repeat the missing-file row.
    ASSERT_TRUE (folder.file (folderName).createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All rows share one tile and one fake desktop, so whatever the previous row left behind
        // is cleared before the next gesture.
        renders = 0;
        statuses.clear();
        desktop.drags.clear();
        desktop.revealed.clear();
        desktop.dragsStart = c.dragStarts;
        renderResult = resultFor (c.rendered);

        // Lives for one row; its destructor takes the tile off the desktop again. The clock in
        // press() is static, so presses stay five seconds apart across these separate objects.
        DesktopMouse mouse (tile);
        ASSERT_TRUE (mouse.hasWindow());
        // Only a zero move takes the click path. The 2-pixel wobble goes through drag() and must
        // still come out as a click.
        if (c.moveBy.isOrigin())
            mouse.click (pressPoint, c.heldMs);
        else
            mouse.drag (pressPoint, pressPoint + c.moveBy);

        // A 10-pixel drag moves in steps of 2.5, so the third step, at 7.5, is the first past the
        // limit. The fourth step and the release follow in the same press and must not render
        // again, even when the render failed.
        EXPECT_EQ (renders, c.renders) << "once per press at most, the release included";
        EXPECT_EQ (statuses, expand (c.statuses)) << statuses.joinIntoString (" | ");
        // ASSERT, not EXPECT, because front() below needs an entry. A wrong count therefore ends
        // the whole test, not just this row.
        ASSERT_EQ ((int) desktop.drags.size(), c.drags);
        ASSERT_EQ ((int) desktop.revealed.size(), c.reveals);

        if (c.drags > 0)
        {
            EXPECT_EQ (desktop.drags.front().paths, juce::StringArray (rendered.getFullPathName()));
            EXPECT_EQ (desktop.drags.front().source, &tile) << "the tile itself is the drag's source";
        }
        if (c.reveals > 0)
        {
            EXPECT_EQ (desktop.revealed.front(), rendered);
        }
    }
}

// Goes far past the drag limit within one press, then checks that later presses start afresh.
TEST_F (DragTileTest, EachPressRendersAtMostOnce)
{
    DesktopMouse mouse (tile);
    ASSERT_TRUE (mouse.hasWindow());

    mouse.press (pressPoint);
    // One pixel at a time: the limit is passed at x = 6, leaving 34 more moves and the release
    // that could each wrongly render again.
    for (int x = 1; x <= 40; ++x)
        mouse.moveTo (pressPoint + juce::Point<float> ((float) x, 0.0f), 5 * x);
    mouse.release (pressPoint + juce::Point<float> (40.0f, 0.0f), 300);
    EXPECT_EQ (renders, 1);

    mouse.drag (pressPoint, pressPoint + juce::Point<float> (0.0f, 20.0f));
    mouse.click (pressPoint);
    // One render each for the long press, the drag and the click. Two of them were drags and one a
    // reveal, as the next lines check.
    EXPECT_EQ (renders, 3) << "a new press may render again";
    EXPECT_EQ (desktop.drags.size(), 2u);
    EXPECT_EQ (desktop.revealed.size(), 1u);
}

TEST_F (DragTileTest, WhenTheSystemCannotStartADragTheTileSaysWhereTheFileWasSaved)
{
    // The system's own drag, from a tile that has no window: there is nothing to drag from.
    const juce::ScopedValueSetter<ui::DesktopServices> systemDesktop (ui::DesktopServices::get(),
                                                                      ui::DesktopServices::system());
    // The reason for calling the handlers by hand below: DesktopMouse would give the tile a window
    // and with it a peer.
    ASSERT_EQ (tile.getPeer(), nullptr);

    tile.mouseDown (probe::mouseAt (tile, pressPoint));
    tile.mouseDrag (probe::mouseEvent (tile, pressPoint + juce::Point<float> (10.0f, 0.0f), pressPoint, true));

    EXPECT_EQ (renders, 1);
    ASSERT_FALSE (statuses.isEmpty());
    // Only the last message is compared, so this test does not fix what is said before it.
    EXPECT_EQ (statuses[statuses.size() - 1], "Saved: " + rendered.getFullPathName());
}

TEST_F (DragTileTest, SaysWhatItDoesAndShowsADraggingHand)
{
    EXPECT_EQ (tile.getTooltip(),
               "Drag me onto an Ableton audio track. Click to save the WAV and show it in your file browser.");
    EXPECT_TRUE (tile.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

//==============================================================================
TEST_F (DragTileTest, HoverBrightensTheTileAndStrengthensItsFrame)
{
    // Used only for painting, so the render function returns no file and the status texts are
    // dropped.
    ui::DragTile oneShot ("Drag One-Shot", "single note to chop/sample", oneShotAccent, [] { return juce::File(); },
                          [] (const juce::String&) {});
    oneShot.setSize (tileWidth, tileHeight);

    // Three pictures of the same tile: before, during and after the hover. The last shows that
    // mouseExit undoes everything mouseEnter changed at the probed pixels.
    const auto idle = probe::paint (oneShot);
    oneShot.mouseEnter (probe::mouseAt (oneShot, pressPoint));
    const auto hover = probe::paint (oneShot);
    oneShot.mouseExit (probe::mouseAt (oneShot, pressPoint));
    const auto left = probe::paint (oneShot);

    // Above the title, right of the grip: the tile's own grey, 0xffe3e6ea brightened by 0.08 while hovering.
    EXPECT_EQ (idle.getPixelAt (150, 6), juce::Colour (0xffe3e6ea));
    // Colour::brighter divides each channel's distance to 255 by 1.08 and cuts the result to a
    // whole number: red 0xe3 is 227, 28 / 1.08 is 25.9, and 255 - 25.9 gives 229, or 0xe5.
    EXPECT_EQ (hover.getPixelAt (150, 6), juce::Colour (0xffe5e7eb));
    EXPECT_EQ (left.getPixelAt (150, 6), juce::Colour (0xffe3e6ea));

    // The frame on the top edge: accent at alpha 0.9 while hovering, 0.5 otherwise.
    const auto frameDistance = [] (const juce::Image& image) { return probe::channelDistance (image.getPixelAt (105, 1), oneShotAccent); };
    // A smaller distance means closer to the accent. The margin of 40 asks for a visible change,
    // not a rounding difference.
    EXPECT_LT (frameDistance (hover) + 40, frameDistance (idle));
    EXPECT_EQ (frameDistance (left), frameDistance (idle));

    // The grip: six opaque dots in two columns at 28 %, 50 % and 72 % of the height.
    const float H = tileHeight - 2.0f;
    // Samples inside each dot, at x = 12 and 19. With H = 52 the top dot is read at row 15 (15.56
    // cut) and the bottom one at row 38 (38.44 cut).
    for (const auto x : { 10, 17 })
        for (int i = 0; i < 3; ++i)
        {
            const auto y = (int) (0.28f * H - 1.0f + (float) i * 0.22f * H + 2.0f);
            EXPECT_TRUE (uitest::pixelIs (idle, x + 2, y, oneShotAccent));
        }
}

TEST_F (DragTileTest, WritesItsTitleAndSubtitleInTheTextColumn)
{
    // The text column right of the grip, compared pixel for pixel with the two lines drawn by
    // hand in their fonts, colours, boxes and alignments on the tile's grey.
    struct Case
    {
        const char* what;
        int width;
        const char* title;
        const char* subtitle;
    };

    const Case cases[] = {
        { "the loop tile at its size in the window", tileWidth, "Drag Loop", "4 bars, in key & tempo" },
        { "texts too long for a narrow tile end in an ellipsis", 120, "Drag One-Shot With A Long Title",
          "single note to chop/sample, and more words" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ui::DragTile drawn (c.title, c.subtitle, oneShotAccent, [] { return juce::File(); }, [] (const juce::String&) {});
        drawn.setSize (c.width, tileHeight);

        // For the 210-pixel tile W is 208, H 52, T 172 and S 28.6; at a width of 120 T shrinks to
        // 82, which is what forces the ellipsis.
        const auto W = (float) c.width - 2.0f, H = (float) tileHeight - 2.0f;
        const auto x0 = 31.0f, T = W - 30.0f - 6.0f, S = 0.55f * H;
        // The title sits at the bottom of its box and the subtitle at the top of the next, so both
        // lines meet at y = 29.6 (1 + 28.6).
        const auto expected = probe::drawnOn (c.width, tileHeight, juce::Colour (0xffe3e6ea), [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xff1c1e22));
            g.setFont (ui::makeFont (15.0f, juce::Font::bold));
            g.drawText (c.title, juce::Rectangle<float> (x0, 1.0f, T, S), juce::Justification::bottomLeft, true);
            g.setColour (juce::Colour (0xff5f656d));
            g.setFont (ui::makeFont (12.0f, juce::Font::plain));
            g.drawText (c.subtitle, juce::Rectangle<float> (x0, 1.0f + S, T, H - S), juce::Justification::topLeft, true);
        });

        // Clear of the frame and the rounded corners.
        const juce::Rectangle<int> column (31, 4, (int) T, tileHeight - 8);
        EXPECT_EQ (probe::differingPixels (probe::paint (drawn), expected, column), 0);
    }
}

// Makes no comparisons of its own: it saves each of the three tiles twice, idle and hovering, as
// pictures to look at.
TEST_F (DragTileTest, TileDrawings)
{
    ui::DragTile oneShot ("Drag One-Shot", "single note to chop/sample", oneShotAccent, [] { return juce::File(); },
                          [] (const juce::String&) {});
    ui::DragTile narrow ("Drag One-Shot With A Long Title", "single note to chop/sample, and more words", oneShotAccent,
                         [] { return juce::File(); }, [] (const juce::String&) {});
    oneShot.setSize (tileWidth, tileHeight);
    narrow.setSize (120, tileHeight);

    for (auto* t : { &tile, &oneShot, &narrow })
    {
        const auto name = "tile-" + juce::String (t == &tile ? "loop" : t == &oneShot ? "one-shot" : "narrow");
        uitest::saveArtefact (probe::paint (*t), name);
        t->mouseEnter (probe::mouseAt (*t, pressPoint));
        uitest::saveArtefact (probe::paint (*t), name + "-hover");
    }
}

//==============================================================================
/** The tiles as the view wires them: the processor's exports, into the test HOME's Music folder. */
class DragTileExportTest : public ::testing::Test
{
protected:
    static juce::File musicFolder() { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
    static juce::File exportFolder() { return musicFolder().getChildFile ("Ostrel Prism Weld Exports"); }

    void TearDown() override
    {
        // Clears away the plain file that the unwritable-folder test puts in place of the Music
        // folder, so later tests can create the directory again.
        if (! musicFolder().isDirectory())
            musicFolder().deleteFile();
        // Leftover exports would change the numbering: a first click finding an older file of the
        // same name could not be expected to get the plain " OneShot.wav" ending.
        exportFolder().deleteRecursively();
    }

    std::unique_ptr<PrismKilnAudioProcessor> processor = makeProcessor();
    juce::StringArray statuses;
    FakeDesktop desktop;
    ui::DragTile tile { "Drag One-Shot", "single note to chop/sample", oneShotAccent,
                        [this]
                        {
                            // The named local keeps the lock until exportOneShot has returned its
                            // file.
                            const auto lock = processor->lockMessageSide();
                            return processor->exportOneShot();
                        },
                        [this] (const juce::String& text) { statuses.add (text); } };
};

TEST_F (DragTileExportTest, EachClickSavesANewFileAndSaysWhere)
{
    tile.setSize (tileWidth, tileHeight);
    DesktopMouse mouse (tile);
    ASSERT_TRUE (mouse.hasWindow());

    mouse.click (pressPoint);
    mouse.click (pressPoint);

    // Guards the two index accesses below.
    ASSERT_EQ (desktop.revealed.size(), 2u);
    const auto first = desktop.revealed[0], second = desktop.revealed[1];
    EXPECT_EQ (statuses, juce::StringArray ("Saved: " + first.getFullPathName(), "Saved: " + second.getFullPathName()));
    for (const auto& file : { first, second })
    {
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), exportFolder());
    }
    EXPECT_TRUE (first.getFileName().endsWith (" OneShot.wav"));
    // The second export must not overwrite the first: "X OneShot.wav" is followed by "X
    // OneShot(2).wav".
    EXPECT_EQ (second.getFileName(), first.getFileName().replace (" OneShot.wav", " OneShot(2).wav"));
}

TEST_F (DragTileExportTest, AnUnwritableExportFolderCannotBeRenderedByClickOrDrag)
{
    // Deletes everything in the user's Music folder, so this test relies on running with a HOME of
    // its own. No directory can be made beneath the plain file created next, so the export has
    // nowhere to write.
    musicFolder().deleteRecursively();
    ASSERT_TRUE (musicFolder().create()); // a file where the Music folder should be

    tile.setSize (tileWidth, tileHeight);
    DesktopMouse mouse (tile);
    ASSERT_TRUE (mouse.hasWindow());
    mouse.click (pressPoint);
    mouse.drag (pressPoint, pressPoint + juce::Point<float> (20.0f, 0.0f));

    // The click reports only the failure, while the drag announces the render first, hence three
    // messages from two gestures.
    EXPECT_EQ (statuses, juce::StringArray ("Couldn't render the file", "Rendering...", "Couldn't render the file"));
    EXPECT_TRUE (desktop.revealed.empty());
    EXPECT_TRUE (desktop.drags.empty());
}
