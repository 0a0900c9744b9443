/*
 * Holds a share of each added sample until a sweep finds a use count of 1, the pool's own, and
 * releases it.
 */
#include "core/processor/SampleKeepAlivePool.h"

#include <algorithm>

void SampleKeepAlivePool::add (std::shared_ptr<const pk::AnalyzedSample> sample)
{
    samples.push_back (std::move (sample));
}

void SampleKeepAlivePool::sweep()
{
    const auto isOnlyHeldByPool = [] (const auto& sample) { return sample == nullptr || sample.use_count() <= 1; };
    samples.erase (std::remove_if (samples.begin(), samples.end(), isOnlyHeldByPool), samples.end());
}
