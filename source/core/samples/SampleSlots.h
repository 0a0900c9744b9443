#pragma once

#include "core/samples/AnalyzedSample.h"

#include <array>
#include <memory>

/** The four sample slots (slots 1 to 4 at indices 0 to 3), each empty or holding one immutable sample. */
using SampleSlots = std::array<std::shared_ptr<const pk::AnalyzedSample>, 4>;
