#pragma once

#include <clap/ext/gui.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace clapwrap
{
/** The instrument's editor embedded in a host window (X11 only). The host sizes it through
    adjust_size / set_size within the editor's own limits and aspect ratio; when the editor
    resizes itself, the host is asked to follow. Everything here runs on the main thread. */
class ClapGui final : private juce::ComponentListener
{
public:
    explicit ClapGui (juce::AudioProcessor& processorToShow);
    ~ClapGui() override;

    /** Main thread, from init. */
    void attach (const clap_host_t& host);

    static bool isApiSupported (const char* api, bool isFloating) noexcept;

    bool create (const char* api, bool isFloating);
    void destroy();
    bool getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& window);
    bool show();
    bool hide();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> constrain (uint32_t width, uint32_t height) const;

    juce::AudioProcessor& processor;
    const clap_host_t* host = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};
} // namespace clapwrap
