#pragma once

#include "core/samples/AnalyzedSample.h"

#include <memory>
#include <vector>

/** Keeps every sample that has entered a slot alive until nothing but the pool holds it,
    so that the audio thread, which may still hold a replaced sample, never frees one.
    Message thread only: the sweep frees samples here, never on the audio thread. */
class SampleKeepAlivePool
{
public:
    void add (std::shared_ptr<const pk::AnalyzedSample> sample);

    /** Drops every entry that is empty or held by the pool alone, keeping the others in order. */
    void sweep();

    size_t size() const noexcept { return samples.size(); }

private:
    std::vector<std::shared_ptr<const pk::AnalyzedSample>> samples;
};
