// gtest first: Xlib defines None and Bool as macros, which gtest uses as names.
#include <gtest/gtest.h>

#include "StandaloneProgram.h"
#include "support/WindowPicture.h"

#include <functional>

// The instrument's own window in the built standalone program, used as a user would: clicks and
// keys through xdotool, what the window shows read back from the X server, and a screenshot of
// every step (import) kept in the build folder.

namespace
{
using namespace standalone;

constexpr int editorWidth = 1080, editorHeight = 750;

using Picture = WindowPicture;
using Rect = WindowPicture::Area;

// Places in the editor, in its own pixels at scale 1.
constexpr Rect soundLabel { 18, 594, 310, 24 };
constexpr Rect mainKnobs { 690, 326, 372, 314 };
constexpr Rect previewButton { 18, 678, 150, 54 };
constexpr int generateX = 173, generateY = 532;
constexpr int previewX = 93, previewY = 705;
constexpr int restX = 540, restY = 200; // between the slots and the second section: no control, no tooltip

class StandaloneEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";
        XSetErrorHandler (ignoreVanishedWindows);

        forgetEarlierRuns();
        pid = start ({ PRISM_STANDALONE_PROGRAM });
        ASSERT_NE (pid, 0);
        window = waitForWindow (display, "Ostrel Prism Weld", std::chrono::seconds (60));
        ASSERT_NE (window, 0u) << "no window titled \"Ostrel Prism Weld\" appeared";

        // The program draws its own frame: a border around the editor and a title bar above it.
        XWindowAttributes attributes {};
        ASSERT_NE (XGetWindowAttributes (display, window, &attributes), 0);
        windowWidth = attributes.width;
        windowHeight = attributes.height;
        editorX = (windowWidth - editorWidth) / 2;
        editorY = windowHeight - editorHeight - editorX;
    }

    void TearDown() override
    {
        if (pid != 0)
            stop (pid);
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Picture look() const { return Picture (window, editorX, editorY); }

    /** Looks until the picture passes the check, for at most a few seconds. */
    Picture lookUntil (const std::function<bool (const Picture&)>& check, int seconds = 10) const
    {
        for (const auto end = Clock::now() + std::chrono::seconds (seconds);;)
        {
            auto picture = look();
            if ((picture.valid() && check (picture)) || Clock::now() >= end)
                return picture;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    /** A click at a place of the editor; the pointer then rests where no tooltip opens. */
    void clickAt (int x, int y) const
    {
        const auto id = std::to_string (window);
        ASSERT_TRUE (run ({ "xdotool", "mousemove", "--sync", "--window", id, std::to_string (editorX + x), std::to_string (editorY + y),
                            "click", "1" }));
        rest();
    }

    void rest() const
    {
        ASSERT_TRUE (run ({ "xdotool", "mousemove", "--sync", "--window", std::to_string (window), std::to_string (editorX + restX),
                            std::to_string (editorY + restY) }));
    }

    void screenshot (const std::string& name) const
    {
        const std::string folder = PRISM_STANDALONE_ARTEFACTS_DIR;
        run ({ "mkdir", "-p", folder });
        EXPECT_TRUE (saveWindowScreenshot (window, folder + "/" + name + ".png")) << name;
    }

    Display* display = nullptr;
    pid_t pid = 0;
    Window window = 0;
    int windowWidth = 0, windowHeight = 0, editorX = 0, editorY = 0;
};

bool showsTheEditor (const Picture& p) { return p.showsTheInstrumentsEditor(); }

bool previewIsOn (const Picture& p)
{
    return Picture::near (p.at (previewButton.x + 4, previewButton.y + 27), { 0xff, 0x6a, 0x13 }, 8);
}
} // namespace

TEST_F (StandaloneEditor, GenerateChangesTheSoundPreviewTogglesAndCtrlZUndoes)
{
    rest();
    const auto opened = lookUntil (showsTheEditor, 30);
    screenshot ("1-opened");
    ASSERT_TRUE (showsTheEditor (opened)) << "the window does not show the instrument's editor";
    EXPECT_EQ (windowWidth - 2 * editorX, editorWidth);
    EXPECT_EQ (windowHeight - editorY - editorX, editorHeight);
    EXPECT_GE (editorY, 20) << "a title bar above the editor";
    EXPECT_FALSE (previewIsOn (opened));

    // GENERATE: a new seed (#2) and a new sound, so the sound label and the knobs change.
    clickAt (generateX, generateY);
    const auto generated = lookUntil ([&] (const Picture& p) { return p.differences (opened, soundLabel) > 0 && p.differences (opened, mainKnobs) > 0; });
    screenshot ("2-generated");
    EXPECT_GT (generated.differences (opened, soundLabel), 20) << "the sound label did not change";
    EXPECT_GT (generated.differences (opened, mainKnobs), 200) << "the knobs did not move";

    // Play Preview: the button lights and reads "Stop Preview".
    clickAt (previewX, previewY);
    const auto previewing = lookUntil (previewIsOn);
    screenshot ("3-preview");
    EXPECT_TRUE (previewIsOn (previewing));
    EXPECT_GT (previewing.differences (generated, previewButton), 500);

    // Ctrl+Z takes back what GENERATE did to the parameters: the knobs stand as they did at the
    // start. A value restored from a saved state comes back through its normalised form, which
    // can move a pointer's edge by a shade, so only clear differences count.
    ASSERT_TRUE (run ({ "xdotool", "key", "--clearmodifiers", "ctrl+z" }));
    const auto undone = lookUntil ([&] (const Picture& p) { return p.differences (opened, mainKnobs, 48) == 0; });
    screenshot ("4-undone");
    EXPECT_EQ (undone.differences (opened, mainKnobs, 48), 0) << "Ctrl+Z did not undo the new sound";
    EXPECT_GT (generated.differences (opened, mainKnobs, 48), 100);
    EXPECT_TRUE (previewIsOn (undone)) << "the preview is no parameter: it plays on";
}
