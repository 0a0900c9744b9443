/*
 * Connects the host's C calls to the C++ instance behind each clap_plugin_t. fillPluginFunctions
 * sets the main functions, among them getExtension, through which the host finds the constant
 * extension tables by id. The tables hold no state of their own: what belongs to an instance is
 * reached through self on each call. Null pointers are turned away here wherever the called part
 * takes a reference.
 */
#include "ClapExtensions.h"

#include "ClapPlugin.h"
#include "ClapPorts.h"

#include <clap/ext/latency.h>
#include <clap/ext/state.h>

#include <cstring>

// The C function tables of the ABI. Each entry only finds the instance and calls the part
// that does the work; threads are as the CLAP headers state for each function.
namespace clapwrap
{
namespace
{
// Every entry that needs the instance goes through here, so the way from the C struct to the C++
// object is written once, in ClapPlugin::from.
ClapPlugin& self (const clap_plugin_t* plugin) noexcept
{
    return ClapPlugin::from (plugin);
}

// The number of ports depends only on the direction; describing one also needs the instance's
// processor. The null test stands first, so && stops before info is dereferenced.
const clap_plugin_audio_ports_t audioPorts {
    [] (const clap_plugin_t*, bool isInput) { return countAudioPorts (isInput); },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        return info != nullptr && getAudioPortInfo (self (p).getProcessor(), index, isInput, *info);
    },
};

const clap_plugin_note_ports_t notePorts {
    [] (const clap_plugin_t*, bool isInput) { return countNotePorts (isInput); },
    [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info) {
        return info != nullptr && getNotePortInfo (index, isInput, *info);
    },
};

// A constant zero: the host is told that there is no delay to compensate.
const clap_plugin_latency_t latency {
    [] (const clap_plugin_t*) { return 0u; },
};

// Value and info pointers are tested because they become references. The text pointers and the
// buffer size go on as given, so what happens with a null text or a size of 0 is decided in
// ClapParameters.
const clap_plugin_params_t params {
    [] (const clap_plugin_t* p) { return self (p).getParameters().count(); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        return info != nullptr && self (p).getParameters().getInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value) {
        return value != nullptr && self (p).getParameters().getValue (id, *value);
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size) {
        return self (p).getParameters().valueToText (id, value, display, size);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value) {
        return value != nullptr && self (p).getParameters().textToValue (id, display, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        // flush reads one list and writes the other, so it runs only with both. The C function
        // returns nothing, so a call without them simply has no effect.
        if (in != nullptr && out != nullptr)
            self (p).getParameters().flush (*in, *out);
    },
};

const clap_plugin_state_t state {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) {
        return stream != nullptr && self (p).saveState (*stream);
    },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) {
        return stream != nullptr && self (p).loadState (*stream);
    },
};

// The host first asks about the window type, then creates the editor, and only then sizes, parents
// and shows it. In ClapGui the calls that need an editor return false while there is none.
const clap_plugin_gui_t gui {
    [] (const clap_plugin_t*, const char* api, bool isFloating) { return ClapGui::isApiSupported (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating) {
        // Both results are written or neither is, so a refused call leaves the host's variables as
        // they were.
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        // X11 and not floating is the one combination ClapGui::isApiSupported accepts, so a host
        // that follows this preference passes the same test in create. The two must be changed
        // together.
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { return self (p).getGui().create (api, isFloating); },
    [] (const clap_plugin_t* p) { self (p).getGui().destroy(); },
    // X11 sizes are physical pixels and the editor follows the system's scale on its own.
    [] (const clap_plugin_t*, double) { return false; },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        return width != nullptr && height != nullptr && self (p).getGui().getSize (*width, *height);
    },
    [] (const clap_plugin_t* p) { return self (p).getGui().canResize(); },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        return hints != nullptr && self (p).getGui().getResizeHints (*hints);
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        return width != nullptr && height != nullptr && self (p).getGui().adjustSize (*width, *height);
    },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) { return self (p).getGui().setSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window) {
        return window != nullptr && self (p).getGui().setParent (*window);
    },
    // Only embedded windows are offered, so the floating-window calls have nothing to do.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return self (p).getGui().show(); },
    [] (const clap_plugin_t* p) { return self (p).getGui().hide(); },
};

// The host's timer is what drives JUCE's message queue here; the message loop ignores ids other
// than the one it registered.
const clap_plugin_timer_support_t timerSupport {
    [] (const clap_plugin_t* p, clap_id timerId) { self (p).getMessageLoop().onTimer (timerId); },
};

// One row of the lookup. The table is untyped because each extension has its own struct, and the
// host casts it back to the type that belongs to the id.
struct Extension
{
    const char* id;
    const void* table;
};

// A new extension needs its table above and a row here, or the host never finds it. The compiler
// can't check that an id and its table match, since any pointer converts to const void*.
const Extension extensions[] {
    { CLAP_EXT_AUDIO_PORTS, &audioPorts },
    { CLAP_EXT_NOTE_PORTS, &notePorts },
    { CLAP_EXT_LATENCY, &latency },
    { CLAP_EXT_PARAMS, &params },
    { CLAP_EXT_STATE, &state },
    { CLAP_EXT_GUI, &gui },
    { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
};

// The same answer for every instance, so the plug-in pointer is unused. strcmp is needed because
// the host passes its own copy of the id, at another address.
const void* getExtension (const clap_plugin_t*, const char* id)
{
    if (id != nullptr)
        for (const auto& extension : extensions)
            if (std::strcmp (extension.id, id) == 0)
                return extension.table;

    // Null tells the host that the extension is not supported; a null id ends here too.
    return nullptr;
}
} // namespace

// The lambdas capture nothing, which is what lets them convert to plain C function pointers; all
// they need comes in through their arguments.
void fillPluginFunctions (clap_plugin_t& plugin) noexcept
{
    plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
    // Matches the new in the plug-in factory. The instance is gone afterwards, so no other
    // function may be called with this pointer.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
    // The smallest block size is dropped: only the sample rate and the largest block are passed on
    // to activate.
    plugin.activate = [] (const clap_plugin_t* p, double sampleRate, uint32_t, uint32_t maxFrames) {
        return self (p).activate (sampleRate, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
    // activate prepares the processor completely; starting and stopping add nothing to it.
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { self (p).reset(); };
    // Without a process struct there is nothing to render into, so the host gets an error rather
    // than a null dereference.
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) {
        return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = getExtension;
    plugin.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };
}
} // namespace clapwrap
