#pragma once

#include "ClapTestEvents.h"

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/stream.h>

#include <string>
#include <thread>
#include <vector>

/** A small CLAP host for the tests: it loads the built module once per test run, offers the
    host extensions the plug-in asks for (parameter flush requests, timers, GUI resize
    requests, the dirty mark, the thread check) and records what the plug-in asked of it.
    Its main thread is the thread that made it, unless the test names another. */
class ClapTestHost
{
public:
    ClapTestHost();

    const clap_host_t* get() const noexcept { return &host; }

    /** The module loaded from the path the build gives the tests (stays loaded until exit). */
    static const clap_plugin_entry_t& entry();
    static const clap_plugin_factory_t& factory();
    static const char* modulePath() noexcept;

    /** Whether the host offers its thread check (asked once, at the plug-in's init). */
    bool offersThreadCheck = true;
    std::thread::id mainThread = std::this_thread::get_id();

    int flushRequests = 0;
    int dirtyMarks = 0;
    int dirtyMarksOffMainThread = 0;
    int callbackRequests = 0;
    std::vector<clap_param_rescan_flags> rescans;
    std::vector<clap_id> timers;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

private:
    clap_host_t host;
    clap_host_params_t params;
    clap_host_timer_support_t timerSupport;
    clap_host_gui_t gui;
    clap_host_state_t state;
    clap_host_thread_check_t threadCheck;
};

/** The data of one process call: stereo output buffers filled with NaN (so a sample the
    plug-in leaves untouched shows), the events and the transport. */
class ProcessCall
{
public:
    ProcessCall (uint32_t frames, const InputEventList& in, OutputEventList& out,
                 const clap_event_transport_t* transport = nullptr);

    const clap_process_t* get() noexcept;

    std::vector<float> left, right;

private:
    float* channels[2] {};
    clap_audio_buffer_t output {};
    clap_process_t process {};
};

/** A state stream over bytes held by the test; it hands out at most `chunk` bytes per read call. */
class StateReadStream
{
public:
    explicit StateReadStream (const std::vector<char>& bytes, size_t chunk = 1 << 20);
    StateReadStream (const StateReadStream&) = delete;
    StateReadStream& operator= (const StateReadStream&) = delete;

    const clap_istream_t& get() const noexcept { return stream; }

private:
    const std::vector<char>& data;
    const size_t chunkSize;
    size_t position = 0;
    clap_istream_t stream {};
};

/** A state stream into bytes the test keeps; it takes at most `chunk` bytes per write call. */
class StateWriteStream
{
public:
    explicit StateWriteStream (size_t chunk = 1 << 20);
    StateWriteStream (const StateWriteStream&) = delete;
    StateWriteStream& operator= (const StateWriteStream&) = delete;

    const clap_ostream_t& get() const noexcept { return stream; }

    std::vector<char> data;

private:
    const size_t chunkSize;
    clap_ostream_t stream {};
};

/** One created and initialised plug-in instance; destroyed (deactivated first) with the object. */
class ClapTestInstance
{
public:
    explicit ClapTestInstance (ClapTestHost& host);
    ~ClapTestInstance();

    const clap_plugin_t& plugin() const noexcept { return *instance; }

    template <typename Extension>
    const Extension& extension (const char* id) const
    {
        return *static_cast<const Extension*> (instance->get_extension (instance, id));
    }

    bool activate (double sampleRate = 48000.0, uint32_t maxFrames = 512);
    void deactivate();

    /** One process call of `frames` samples; the stereo output lands in `left` and `right`. */
    clap_process_status process (uint32_t frames, const InputEventList& in, OutputEventList& out,
                                 const clap_event_transport_t* transport = nullptr);

    /** Runs every timer the instance registered, as the host's main loop would. */
    void runTimers();

    /** The host's main-thread callback, as it answers request_callback. */
    void runMainThreadCallback();

    /** A reset of the processing state, as the host asks for it on the audio thread. */
    void reset();

    /** The saved state; the stream accepts at most `chunk` bytes per write call. */
    std::vector<char> save (size_t chunk = 1 << 20) const;

    /** Loads `state` through a stream that hands out at most `chunk` bytes per read call. */
    bool load (const std::vector<char>& state, size_t chunk = 1 << 20) const;

    double paramValue (clap_id id) const;

    /** A value set by the host through a parameter flush. */
    void setFromHost (clap_id id, double value);

    std::vector<float> left, right;

private:
    ClapTestHost& host;
    const clap_plugin_t* instance = nullptr;
    bool active = false;
};

/** The largest absolute sample value; infinite when any sample is not finite. */
float peakOf (const std::vector<float>& samples);
