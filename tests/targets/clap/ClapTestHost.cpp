/*
 * Drives a CLAP plug-in from the host's side and records what it asks for. The host's function
 * tables hold captureless lambdas that find their ClapTestHost through host_data and write to its
 * public members, which the tests then read. A ClapTestInstance creates the plug-in from the
 * module loaded on first use and wraps its calls: audio through a ProcessCall, state through the
 * chunked streams. The host must outlive its instances, and activate must succeed before process
 * is called.
 */
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
// Works because the constructor stores `this` in host_data, so a host has to stay at the address
// where it was built.
ClapTestHost& hostOf (const clap_host_t* host)
{
    return *static_cast<ClapTestHost*> (host->host_data);
}

struct LoadedModule
{
    LoadedModule()
    {
        // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, instead of at some
        // later call. RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded
        // afterwards.
        handle = dlopen (ClapTestHost::modulePath(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            throw std::runtime_error (dlerror());

        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));

        // CLAP allows get_factory only after init has succeeded, so this check has to come first.
        if (entry == nullptr || ! entry->init (ClapTestHost::modulePath()))
            throw std::runtime_error ("clap_entry missing or its init failed");

        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    // Never unloaded: the module's JUCE copy keeps thread-local and static state until exit.
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

const LoadedModule& module()
{
    // Loaded by the first caller. If the constructor throws, the static stays unset and the next
    // call tries again.
    static const LoadedModule loaded;
    return loaded;
}
} // namespace

ClapTestHost::ClapTestHost()
{
    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) { hostOf (h).rescans.push_back (flags); };
    params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host_t* h) { ++hostOf (h).flushRequests; };

    // The requested period is ignored: timers fire only when a test calls runTimers.
    timerSupport.register_timer = [] (const clap_host_t* h, uint32_t, clap_id* id) {
        auto& registered = hostOf (h).timers;
        *id = (clap_id) registered.size() + 100;
        registered.push_back (*id);
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id) {
        auto& registered = hostOf (h).timers;
        const auto found = std::find (registered.begin(), registered.end(), id);

        if (found == registered.end())
            return false;

        registered.erase (found);
        return true;
    };

    // CLAP reserves mark_dirty for the main thread, so calls from other threads are also counted
    // separately.
    state.mark_dirty = [] (const clap_host_t* h) {
        auto& self = hostOf (h);
        ++self.dirtyMarks;
        if (std::this_thread::get_id() != self.mainThread)
            ++self.dirtyMarksOffMainThread;
    };

    // Exactly one of the two checks holds for a given thread: whatever is not mainThread counts as
    // audio. A test can switch the calling thread's role by changing mainThread.
    threadCheck.is_main_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() == hostOf (h).mainThread; };
    threadCheck.is_audio_thread = [] (const clap_host_t* h) { return std::this_thread::get_id() != hostOf (h).mainThread; };

    gui.resize_hints_changed = [] (const clap_host_t*) {};
    // Accepts the request but resizes nothing; the size is only noted.
    gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height) {
        hostOf (h).resizeRequests.emplace_back (width, height);
        return true;
    };
    gui.request_show = [] (const clap_host_t*) { return false; };
    gui.request_hide = [] (const clap_host_t*) { return false; };
    gui.closed = [] (const clap_host_t*, bool) {};

    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Prism test host";
    host.vendor = "Ostrel Works";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
        auto& self = hostOf (h);

        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &self.params;

        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &self.timerSupport;

        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &self.gui;

        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &self.state;

        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0 && self.offersThreadCheck)
            return &self.threadCheck;

        return nullptr;
    };
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    // Only counted; the test decides when to answer with runMainThreadCallback.
    host.request_callback = [] (const clap_host_t* h) { ++hostOf (h).callbackRequests; };
}

const clap_plugin_entry_t& ClapTestHost::entry()
{
    return *module().entry;
}

const clap_plugin_factory_t& ClapTestHost::factory()
{
    return *module().factory;
}

const char* ClapTestHost::modulePath() noexcept
{
    return PRISM_CLAP_MODULE_PATH;
}

ProcessCall::ProcessCall (uint32_t frames, const InputEventList& in, OutputEventList& out,
                          const clap_event_transport_t* transport)
    : left (frames, std::numeric_limits<float>::quiet_NaN()),
      right (frames, std::numeric_limits<float>::quiet_NaN())
{
    output.channel_count = 2;
    process.frames_count = frames;
    process.transport = transport;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = in.get();
    process.out_events = out.get();
}

// The channel pointers are set here, not in the constructor, so they refer to this object's own
// buffers at the time of the call. The result is valid while this object and both event lists
// live.
const clap_process_t* ProcessCall::get() noexcept
{
    channels[0] = left.data();
    channels[1] = right.data();
    output.data32 = channels;
    return &process;
}

StateReadStream::StateReadStream (const std::vector<char>& bytes, size_t chunk)
    : data (bytes), chunkSize (chunk)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<StateReadStream*> (s->ctx);
        // The smallest of the request, the chunk and the remainder. With 10 bytes, a chunk of 4
        // and requests of 8, the reads give 4, 4, 2 and then 0, which is CLAP's end of stream.
        const auto n = std::min<uint64_t> ({ size, self.chunkSize, self.data.size() - self.position });
        std::memcpy (buffer, self.data.data() + self.position, n);
        self.position += n;
        return (int64_t) n;
    };
}

StateWriteStream::StateWriteStream (size_t chunk)
    : chunkSize (chunk)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<StateWriteStream*> (s->ctx);
        // A short write is legal in CLAP, so the plug-in must offer the rest again: 10 bytes with
        // a chunk of 4 take three calls, of 4, 4 and 2.
        const auto n = std::min<uint64_t> (size, self.chunkSize);
        const auto* bytes = static_cast<const char*> (buffer);
        self.data.insert (self.data.end(), bytes, bytes + n);
        return (int64_t) n;
    };
}

ClapTestInstance::ClapTestInstance (ClapTestHost& hostToUse)
    : host (hostToUse)
{
    const auto& factory = ClapTestHost::factory();
    // Takes the module's first descriptor, whatever its id. The plug-in may use the host pointer
    // until it is destroyed.
    instance = factory.create_plugin (&factory, host.get(), factory.get_plugin_descriptor (&factory, 0)->id);

    if (instance == nullptr || ! instance->init (instance))
        throw std::runtime_error ("the plug-in could not be created");
}

ClapTestInstance::~ClapTestInstance()
{
    deactivate();
    instance->destroy (instance);
}

bool ClapTestInstance::activate (double sampleRate, uint32_t maxFrames)
{
    // The minimum block is 1 frame, so later process calls must stay within 1 to maxFrames.
    active = instance->activate (instance, sampleRate, 1, maxFrames) && instance->start_processing (instance);
    return active;
}

void ClapTestInstance::deactivate()
{
    // Makes a second call harmless, so the destructor can call this even after a test has done so.
    if (! active)
        return;

    instance->stop_processing (instance);
    instance->deactivate (instance);
    active = false;
}

clap_process_status ClapTestInstance::process (uint32_t frames, const InputEventList& in, OutputEventList& out,
                                               const clap_event_transport_t* transport)
{
    ProcessCall call (frames, in, out, transport);
    const auto status = instance->process (instance, call.get());
    // Taking over the buffers replaces the previous call's output, so data pointers from before no
    // longer apply.
    left = std::move (call.left);
    right = std::move (call.right);
    return status;
}

void ClapTestInstance::runTimers()
{
    const auto& timers = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);

    // Loops over a copy because on_timer may register or unregister timers, which would invalidate
    // iterators into host.timers. A timer added meanwhile waits for the next round.
    for (auto id : std::vector<clap_id> (host.timers))
        timers.on_timer (instance, id);
}

void ClapTestInstance::runMainThreadCallback()
{
    instance->on_main_thread (instance);
}

void ClapTestInstance::reset()
{
    instance->reset (instance);
}

std::vector<char> ClapTestInstance::save (size_t chunk) const
{
    StateWriteStream stream (chunk);
    // A failed save fails the test but does not stop it; the bytes written so far are still
    // returned.
    EXPECT_TRUE (extension<clap_plugin_state_t> (CLAP_EXT_STATE).save (instance, &stream.get()));
    return std::move (stream.data);
}

bool ClapTestInstance::load (const std::vector<char>& state, size_t chunk) const
{
    const StateReadStream stream (state, chunk);
    return extension<clap_plugin_state_t> (CLAP_EXT_STATE).load (instance, &stream.get());
}

void ClapTestInstance::setFromHost (clap_id id, double value)
{
    InputEventList in;
    in.paramValue (0, id, value);
    OutputEventList out;
    // Reaches the plug-in without a process call; events it sends back are dropped with `out`.
    extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).flush (instance, in.get(), out.get());
}

double ClapTestInstance::paramValue (clap_id id) const
{
    // NaN equals nothing, so a value that get_value never wrote cannot pass a comparison.
    double value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_value (instance, id, &value));
    return value;
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (auto s : samples)
    {
        // Needed because std::max (peak, NaN) returns peak and would hide an unwritten sample. {
        // 0.5, -0.75 } gives 0.75, { 0.5, NaN } gives infinity, and an empty list gives 0.
        if (! std::isfinite (s))
            return std::numeric_limits<float>::infinity();

        peak = std::max (peak, std::abs (s));
    }

    return peak;
}
