/*
 * Checks the plugin's CLAP editor at two levels. ClapGuiTest drives the wrapper's GUI class
 * directly, with a recording processor and a test host that notes resize requests, so negotiation
 * of API, size and lifetime needs no host window. ClapModuleGui goes through the built module's C
 * interface instead: it opens a real X11 window, creates an instance and its editor, embeds the
 * editor with set_parent and show, then keeps running the instance's timers until the X server can
 * be asked what appeared. Those tests finish by hiding and destroying the editor while the
 * instance still exists.
 */
#include "ClapGui.h"
#include "ClapTestHost.h"
#include "RecordingProcessor.h"
#include "support/TestDisplay.h"
#include "support/WindowPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
using Size = std::pair<uint32_t, uint32_t>;

class ClapGuiTest : public ::testing::Test
{
protected:
    void SetUp() override { gui.attach (*host.get()); }

    // A failed query is recorded but does not stop the test, because ASSERT macros cannot be used
    // in a function that returns a value.
    Size size() const
    {
        Size s {};
        EXPECT_TRUE (gui.getSize (s.first, s.second));
        return s;
    }

    // Order matters: gui is built from processor, so it is declared last and is destroyed first,
    // before the processor and the host it was attached to.
    ClapTestHost host;
    RecordingProcessor processor;
    clapwrap::ClapGui gui { processor };
};

/** The built module's editor in a window of a host's own, on the test run's virtual display
    (tools/prism.sh test starts it): the host's window first, as a host opens it, then an
    instance of the module and its X11 editor, which the test embeds into that window. */
class ClapModuleGui : public ::testing::Test
{
protected:
    // A failed ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
    // otherwise they would go on with null plugin and gui pointers.
    void createEditorForAHostWindow (int windowWidth, int windowHeight)
    {
        ASSERT_TRUE (display.ready()) << "no X display: run the tests under tools/prism.sh test or xvfb-run";

        hostWindow.setSize (windowWidth, windowHeight);
        // Creates the native window; without it there would be no handle to pass on below.
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);

        instance = std::make_unique<ClapTestInstance> (host);
        plugin = &instance->plugin();
        gui = &instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));

        window.api = CLAP_WINDOW_API_X11;
        window.x11 = (clap_xwnd) reinterpret_cast<uintptr_t> (hostWindow.getWindowHandle());
    }

    // The timers run once more after destroy, so that a callback left over from the closed editor
    // would run inside the test.
    void hideAndDestroyEditor()
    {
        EXPECT_TRUE (gui->hide (plugin));
        gui->destroy (plugin);
        instance->runTimers();
    }

    const TestDisplay display;
    juce::Component hostWindow;
    ClapTestHost host;
    // Declared after host so that it is destroyed first; plugin and gui below point into it and
    // are not owned.
    std::unique_ptr<ClapTestInstance> instance;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    uint32_t width = 0, height = 0;
    clap_window_t window {};
};
} // namespace

TEST_F (ClapGuiTest, OnlyAnEmbeddedX11WindowIsOffered)
{
    struct Case { const char* api; bool floating; bool supported; };
    const Case cases[] = {
        { CLAP_WINDOW_API_X11, false, true },
        { CLAP_WINDOW_API_X11, true, false },
        { CLAP_WINDOW_API_WAYLAND, false, false },
        { CLAP_WINDOW_API_WIN32, false, false },
        { nullptr, true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (clapwrap::ClapGui::isApiSupported (c.api, c.floating), c.supported) << (c.api ? c.api : "none");
        EXPECT_EQ (gui.create (c.api, c.floating), c.supported) << (c.api ? c.api : "none");
        // Also called after a refused create. After an accepted one it is required, since a second
        // create fails while an editor is open.
        gui.destroy();
    }
}

TEST_F (ClapGuiTest, TheEditorOpensAtItsSizeAndResizesAtItsAspectRatio)
{
    ASSERT_TRUE (gui.create (CLAP_WINDOW_API_X11, false));
    EXPECT_EQ (size(), Size (1080, 750));
    EXPECT_TRUE (gui.canResize());

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.getResizeHints (hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 1440u);
    EXPECT_EQ (hints.aspect_ratio_height, 1000u);

    struct Case { Size asked, adjusted; };
    // The ratio is 1440:1000, or 1.44. A width of 1000 gives 1000 / 1.44 = 694.4, so 694; a height
    // of 900 gives 900 * 1.44 = 1296; the least height of 562 gives 809.28, so 809.
    const Case cases[] = {
        { { 1000, 1000 }, { 1000, 694 } },  // the widest that fits
        { { 2000, 900 }, { 1296, 900 } },
        { { 5000, 5000 }, { 2160, 1500 } }, // the largest allowed
        { { 100, 100 }, { 809, 562 } },     // nothing smaller than the least height
    };

    for (const auto& c : cases)
    {
        auto adjusted = c.asked;
        ASSERT_TRUE (gui.adjustSize (adjusted.first, adjusted.second));
        EXPECT_EQ (adjusted, c.adjusted) << c.asked.first << " x " << c.asked.second;
    }

    ASSERT_TRUE (gui.setSize (1440, 1000));
    EXPECT_EQ (size(), Size (1440, 1000));
    EXPECT_TRUE (host.resizeRequests.empty()); // the host's own size is not asked back
}

TEST_F (ClapGuiTest, AnEditorThatResizesItselfAsksTheHostToFollow)
{
    ASSERT_TRUE (gui.create (CLAP_WINDOW_API_X11, false));
    ASSERT_NE (processor.getActiveEditor(), nullptr);

    // Already at the 1.44 ratio, so the expected request is exactly this size, and exactly one.
    processor.getActiveEditor()->setSize (1296, 900);
    EXPECT_EQ (host.resizeRequests, (std::vector<Size> { { 1296, 900 } }));
}

TEST_F (ClapGuiTest, DestroyClosesTheEditorAndANewOneCanOpen)
{
    ASSERT_TRUE (gui.create (CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.create (CLAP_WINDOW_API_X11, false)); // one editor at a time
    gui.destroy();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    Size s {};
    EXPECT_FALSE (gui.getSize (s.first, s.second));
    EXPECT_TRUE (gui.create (CLAP_WINDOW_API_X11, false));
}

TEST_F (ClapModuleGui, TheInstrumentsEditorEmbedsInAHostWindow)
{
    ASSERT_NO_FATAL_FAILURE (createEditorForAHostWindow (1200, 900));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    // An empty window to begin with means the single child counted later can only have come from
    // embedding.
    ASSERT_EQ (display.countChildren (window.x11), 0u);
    EXPECT_TRUE (gui->set_parent (plugin, &window));
    EXPECT_TRUE (gui->show (plugin));

    for (int tick = 0; tick < 10; ++tick)
        instance->runTimers();

    EXPECT_EQ (display.countChildren (window.x11), 1u); // the editor's window, inside the host's

    hideAndDestroyEditor();
}

TEST_F (ClapModuleGui, ShowsTheInstrumentsOwnEditor)
{
    ASSERT_NO_FATAL_FAILURE (createEditorForAHostWindow (1080, 750));
    EXPECT_EQ (width, 1080u);
    EXPECT_EQ (height, 750u);

    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));

    // The module paints from the host's timer, as the X server hands it its exposures.
    bool shown = false;
    // Up to 200 rounds of 20 ms, about four seconds, ending at the first picture that matches.
    for (int attempt = 0; attempt < 200 && ! shown; ++attempt)
    {
        instance->runTimers();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        shown = WindowPicture ((unsigned long) window.x11).showsTheInstrumentsEditor();
    }

    const auto folder = juce::File (PRISM_CLAP_ARTEFACTS_DIR);
    folder.createDirectory();
    // Saved before the verdict, so a failed run leaves its picture too; the checks are EXPECTs so
    // that the teardown still runs.
    EXPECT_TRUE (saveWindowScreenshot ((unsigned long) window.x11, folder.getChildFile ("clap-editor.png").getFullPathName().toStdString()));
    EXPECT_TRUE (shown) << "the host's window does not show the instrument's editor";

    hideAndDestroyEditor();
}
