#pragma once

#include "ClapBlockRenderer.h"
#include "ClapDirtyMarker.h"
#include "ClapGui.h"
#include "ClapMessageLoop.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"

#include <clap/plugin.h>
#include <clap/stream.h>
#include "core/processor/PrismKilnAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace clapwrap
{
/** One instance of the instrument as a CLAP plug-in: owns the instrument's processor (made
    directly rather than through createPluginFilter, since the wrapper also uses what only the
    instrument has: its choke and the answer of its state reader) and the parts that translate
    between it and the host. The C function
    tables of the ABI live in ClapExtensions; this class holds what they call. */
class ClapPlugin
{
public:
    explicit ClapPlugin (const clap_host_t& host);

    const clap_plugin_t* getClapPlugin() const noexcept { return &clapPlugin; }
    static ClapPlugin& from (const clap_plugin_t* plugin) noexcept;

    bool init();
    bool activate (double sampleRate, uint32_t maxFramesCount);
    void deactivate();
    void reset();
    clap_process_status process (const clap_process_t& process);

    /** Main thread: the host's answer to request_callback. */
    void onMainThread();

    /** Main thread: the host's state save and load. */
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    PrismKilnAudioProcessor& getProcessor() noexcept { return *processor; }
    ClapParameters& getParameters() noexcept { return parameters; }
    ClapGui& getGui() noexcept { return gui; }
    ClapMessageLoop& getMessageLoop() noexcept { return messageLoop; }

private:
    const clap_host_t& host;
    clap_plugin_t clapPlugin;

    // In this order: JUCE must be running before the processor is made and until it is gone,
    // the play head must outlive the processor that points at it, and the parts that refer
    // to the processor (the editor among them) go before it.
    ClapMessageLoop messageLoop;
    ClapPlayHead playHead;
    std::unique_ptr<PrismKilnAudioProcessor> processor;
    ClapParameters parameters;
    ClapDirtyMarker dirtyMarker;
    ClapBlockRenderer renderer;
    ClapGui gui;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
} // namespace clapwrap
