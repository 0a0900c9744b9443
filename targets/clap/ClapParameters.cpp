#include "ClapParameters.h"

#include "ClapEvents.h"

#include <cmath>

namespace clapwrap
{
namespace
{
// Set while the host changes parameters (a value, a state), so the change is not sent back
// as if the instrument had made it.
thread_local bool changeComesFromHost = false;

// Set on the audio thread while a process() call runs.
thread_local bool insideAudioCallback = false;

clap_event_header_t makeHeader (uint32_t size, uint16_t type) noexcept
{
    return { size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
}

void pushValue (const clap_output_events_t& out, clap_id id, double value) noexcept
{
    clap_event_param_value_t event {};
    event.header = makeHeader (sizeof (event), CLAP_EVENT_PARAM_VALUE);
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    out.try_push (&out, &event.header);
}

void pushGesture (const clap_output_events_t& out, clap_id id, uint16_t type) noexcept
{
    clap_event_param_gesture_t event {};
    event.header = makeHeader (sizeof (event), type);
    event.param_id = id;
    out.try_push (&out, &event.header);
}
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processorToWrap)
    : processor (processorToWrap)
{
    for (auto* parameter : processor.getParameters())
        parameters.push_back ({ parameter, dynamic_cast<juce::RangedAudioParameter*> (parameter) });

    pending = std::make_unique<PendingChange[]> (parameters.size());
}

ClapParameters::~ClapParameters()
{
    detach();
}

void ClapParameters::attach (const clap_host_t& hostToUse)
{
    host = &hostToUse;
    hostParams = static_cast<const clap_host_params_t*> (host->get_extension (host, CLAP_EXT_PARAMS));
    processor.addListener (this);
}

void ClapParameters::detach()
{
    processor.removeListener (this);
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const
{
    const auto* entry = find (index);

    if (entry == nullptr)
        return false;

    const auto& parameter = *entry->parameter;
    info = {};
    info.id = index;
    info.flags = parameter.isAutomatable() ? (clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE : 0u;

    if (takesWholeValuesOnly (*entry))
        info.flags |= CLAP_PARAM_IS_STEPPED;

    parameter.getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, CLAP_NAME_SIZE);
    info.min_value = toPlain (*entry, 0.0f);
    info.max_value = toPlain (*entry, 1.0f);
    info.default_value = toPlain (*entry, parameter.getDefaultValue());
    return true;
}

bool ClapParameters::getValue (clap_id id, double& value) const
{
    const auto* entry = find (id);

    if (entry == nullptr)
        return false;

    value = toPlain (*entry, entry->parameter->getValue());
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    entry->parameter->getText (toNormalised (*entry, value), (int) size - 1).copyToUTF8 (display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr)
        return false;

    // "nan", "inf", "-inf" or "1e999" would reach the parameter as a number that is none.
    const auto text = juce::String::fromUTF8 (display);

    if (! std::isfinite (text.getDoubleValue()))
        return false;

    const auto plain = toPlain (*entry, entry->parameter->getValueForText (text));

    if (! std::isfinite (plain))
        return false;

    value = plain;
    return true;
}

// Runs on the audio thread (on the main thread while inactive).
void ClapParameters::flush (const clap_input_events_t& in, const clap_output_events_t& out)
{
    const auto numEvents = in.size (&in);

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        if (const auto* header = in.get (&in, i))
            if (const auto* value = readCoreEvent<clap_event_param_value_t> (*header, CLAP_EVENT_PARAM_VALUE))
                applyHostValue (*value);
    }

    sendChangesToHost (out);
}

// Runs on the audio thread (on the main thread while inactive).
void ClapParameters::applyHostValue (const clap_event_param_value_t& event)
{
    const auto* entry = find (event.param_id);

    // A value that is no number would end up in the sound and in the saved state.
    if (entry == nullptr || ! std::isfinite (event.value))
        return;

    const auto normalised = toNormalised (*entry, event.value);

    if (entry->parameter->getValue() == normalised)
        return;

    const HostChangeScope fromHost;
    entry->parameter->setValueNotifyingHost (normalised);
}

// Runs on the audio thread (on the main thread while inactive).
void ClapParameters::sendChangesToHost (const clap_output_events_t& out)
{
    flushRequested = false;

    for (uint32_t id = 0; id < count(); ++id)
    {
        auto& change = pending[id];
        const bool started = change.gestureStarted.exchange (false);
        const bool changed = change.valueChanged.exchange (false);
        const bool stillInGesture = change.inGesture.load();

        if (started && ! change.gestureReported)
        {
            pushGesture (out, id, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            change.gestureReported = true;
        }

        if (changed)
            pushValue (out, id, toPlain (parameters[id], parameters[id].parameter->getValue()));

        if (change.gestureReported && ! stillInGesture)
        {
            pushGesture (out, id, CLAP_EVENT_PARAM_GESTURE_END);
            change.gestureReported = false;
        }
    }
}

ClapParameters::HostChangeScope::HostChangeScope()
    : juce::ScopedValueSetter<bool> (changeComesFromHost, true)
{
}

void ClapParameters::rescanValues()
{
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
}

std::vector<float> ClapParameters::readValues() const
{
    std::vector<float> values;
    values.reserve (parameters.size());

    for (const auto& entry : parameters)
        values.push_back (entry.parameter->getValue());

    return values;
}

ClapParameters::AudioCallbackScope::AudioCallbackScope()
    : juce::ScopedValueSetter<bool> (insideAudioCallback, true)
{
}

const ClapParameters::Entry* ClapParameters::find (clap_id id) const noexcept
{
    return id < parameters.size() ? &parameters[id] : nullptr;
}

double ClapParameters::toPlain (const Entry& entry, float normalised) noexcept
{
    return entry.ranged != nullptr ? (double) entry.ranged->convertFrom0to1 (normalised) : (double) normalised;
}

float ClapParameters::toNormalised (const Entry& entry, double plain) noexcept
{
    if (entry.ranged == nullptr)
        return juce::jlimit (0.0f, 1.0f, (float) plain);

    // Limited while still a double: a float would make 1e300 infinite.
    const auto& range = entry.ranged->getNormalisableRange();
    return entry.ranged->convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, plain));
}

// One rule for every parameter: stepped when all its values are whole numbers. JUCE's choices and
// switches are; so is a real range that starts on a whole number and moves in whole steps.
bool ClapParameters::takesWholeValuesOnly (const Entry& entry) noexcept
{
    if (entry.parameter->isDiscrete() || entry.parameter->isBoolean())
        return true;

    if (entry.ranged == nullptr)
        return false;

    const auto& range = entry.ranged->getNormalisableRange();
    return range.interval >= 1.0f && range.interval == std::floor (range.interval) && range.start == std::floor (range.start);
}

void ClapParameters::requestFlush()
{
    // One request until the host has flushed; a change inside process() goes out with the next block.
    if (insideAudioCallback || flushRequested.exchange (true))
        return;

    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapParameters::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (changeComesFromHost || find ((clap_id) index) == nullptr)
        return;

    pending[(size_t) index].valueChanged = true;
    requestFlush();
}

void ClapParameters::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (find ((clap_id) index) == nullptr)
        return;

    pending[(size_t) index].inGesture = true;
    pending[(size_t) index].gestureStarted = true;
    requestFlush();
}

void ClapParameters::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (find ((clap_id) index) == nullptr)
        return;

    pending[(size_t) index].inGesture = false;
    requestFlush();
}

void ClapParameters::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // The instrument's parameter list, names and latency never change: nothing to rescan.
}
} // namespace clapwrap
