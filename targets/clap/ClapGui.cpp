/*
 * Creates the processor's editor for the host, embeds it in the host's window and keeps the two
 * sizes in step. create must succeed before the other calls have an editor to work on, and destroy
 * returns to the state before it, so the pair can be repeated. Sizes from the host go through
 * constrain before they reach the editor, while the editor's own resizes go back to the host as
 * requests.
 */
#include "ClapGui.h"

namespace clapwrap
{
namespace
{
// Far beyond any screen; only keeps a host's size within the range of int.
constexpr uint32_t largestSide = 1u << 15;

// Aspect ratios are handed to the host as whole numbers; this keeps three decimals.
constexpr double aspectRatioDenominator = 1000.0;
} // namespace

ClapGui::ClapGui (juce::AudioProcessor& processorToShow)
    : processor (processorToShow)
{
}

// Covers a host that never called destroy: the editor refers to the processor and must go while
// that still exists.
ClapGui::~ClapGui()
{
    destroy();
}

void ClapGui::attach (const clap_host_t& hostToUse)
{
    host = &hostToUse;
    hostGui = static_cast<const clap_host_gui_t*> (host->get_extension (host, CLAP_EXT_GUI));
}

bool ClapGui::isApiSupported (const char* api, bool isFloating) noexcept
{
    return ! isFloating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0;
}

bool ClapGui::create (const char* api, bool isFloating)
{
    // A second create without a destroy in between is refused, so the editor in use is never
    // replaced.
    if (! isApiSupported (api, isFloating) || editor != nullptr || ! processor.hasEditor())
        return false;

    // The unique_ptr takes over ownership; the processor only remembers which editor is active.
    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    // Added once the editor is built, so sizing done during its construction sends no request; the
    // host learns the first size from getSize.
    editor->addComponentListener (this);
    return true;
}

void ClapGui::destroy()
{
    if (editor == nullptr)
        return;

    // Done first, so nothing that happens while the editor is being deleted comes back to this
    // object.
    editor->removeComponentListener (this);
    editor.reset();
}

bool ClapGui::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    width = (uint32_t) editor->getWidth();
    height = (uint32_t) editor->getHeight();
    return true;
}

bool ClapGui::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool ClapGui::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (! canResize())
        return false;

    const auto* constrainer = editor->getConstrainer();
    // A ratio of 0 means that width and height are free of each other, as they also are without a
    // constrainer.
    const double ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = ratio > 0.0;
    // A ratio of 1.5 is sent as 1500 to 1000, and 16:9 as 1778 to 1000. Without a fixed ratio both
    // numbers are 0 and preserve_aspect_ratio is false.
    hints.aspect_ratio_width = ratio > 0.0 ? (uint32_t) std::lround (ratio * aspectRatioDenominator) : 0u;
    hints.aspect_ratio_height = ratio > 0.0 ? (uint32_t) aspectRatioDenominator : 0u;
    return true;
}

bool ClapGui::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (! canResize())
        return false;

    // Uses the same rule as setSize, so a size the host gets from here is one the editor can take.
    // The editor itself is not touched.
    const auto bounds = constrain (width, height);
    width = (uint32_t) bounds.getWidth();
    height = (uint32_t) bounds.getHeight();
    return true;
}

bool ClapGui::setSize (uint32_t width, uint32_t height)
{
    if (! canResize())
        return false;

    const auto bounds = constrain (width, height);
    // editor->setSize calls componentMovedOrResized before it returns. The flag keeps that call
    // from asking the host for the size it has just set, and the setter restores it on leaving the
    // scope.
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize (bounds.getWidth(), bounds.getHeight());
    return true;
}

bool ClapGui::setParent (const clap_window_t& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0)
        return false;

    // The host's window becomes the parent of the editor's native window, with no style flags and
    // so no title bar or border. isOnDesktop then tells whether the editor has such a window.
    editor->addToDesktop (0, reinterpret_cast<void*> (window.x11));
    return editor->isOnDesktop();
}

bool ClapGui::show()
{
    if (editor == nullptr)
        return false;

    editor->setVisible (true);
    return true;
}

bool ClapGui::hide()
{
    if (editor == nullptr)
        return false;

    editor->setVisible (false);
    return true;
}

void ClapGui::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moves are ignored, and so are resizes that came from setSize. What remains is the editor
    // changing its own size, which the host must follow with its window.
    if (! wasResized || resizingForHost || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;

    hostGui->request_resize (host, (uint32_t) component.getWidth(), (uint32_t) component.getHeight());
}

// The largest size within width x height that keeps the editor's limits and aspect ratio
// (or the smallest allowed size when the given one is smaller than that).
juce::Rectangle<int> ClapGui::constrain (uint32_t width, uint32_t height) const
{
    // Limited while still unsigned: a width of 4000000000 becomes 32768, where the plain cast
    // would not fit an int.
    auto w = (int) juce::jmin (width, largestSide);
    auto h = (int) juce::jmin (height, largestSide);
    const auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr)
        return { w, h };

    // Each side is limited on its own first, which can break the ratio; the step below restores
    // it.
    w = juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), w);
    h = juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), h);

    if (const auto ratio = constrainer->getFixedAspectRatio(); ratio > 0.0)
    {
        // The side that is too long for the other gets shortened, so neither grows past the limits
        // just applied. With a ratio of 1.5, 900 x 500 becomes 750 x 500, and 600 x 500 becomes
        // 600 x 400.
        if (w > h * ratio)
            w = (int) std::lround (h * ratio);
        else
            h = (int) std::lround (w / ratio);
    }

    return { w, h };
}
} // namespace clapwrap
