#pragma once

#include "core/generator/PatternEvent.h"
#include "core/generator/SeededRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Exact comparison on purpose: patterns must repeat bit for bit.
inline bool operator== (const PatternEvent& a, const PatternEvent& b)
{
    return a.startBeats == b.startBeats && a.lengthBeats == b.lengthBeats && a.note == b.note && a.velocity == b.velocity;
}

inline void PrintTo (const PatternEvent& e, std::ostream* os)
{
    *os << "{start " << e.startBeats << ", length " << e.lengthBeats << ", note " << e.note << ", velocity " << e.velocity << "}";
}

namespace pattern_test
{
/** The generator exactly as generatePattern seeds it, for calling the figure generators directly. */
inline SeededRandom randomFor (int64_t seed) { return SeededRandom (seed ^ 0x5DEECE66DLL); }

inline int barOf (const PatternEvent& e) { return static_cast<int> (std::floor (e.startBeats / 4.0)); }

/** The sixteenth an event sits on within its bar; swing (0.03 beat) stays inside the step. */
inline int stepOf (const PatternEvent& e)
{
    return static_cast<int> (std::floor ((e.startBeats - 4.0 * barOf (e)) * 4.0 + 1.0e-9));
}

/** The bar's hits as a sixteen-step string ('x' where any event starts), for comparing with figures. */
inline std::string stepsOfBar (const std::vector<PatternEvent>& events, int bar)
{
    std::string steps (16, '.');

    for (const auto& e : events)
        if (barOf (e) == bar)
            steps[static_cast<size_t> (stepOf (e))] = 'x';

    return steps;
}

inline std::vector<PatternEvent> eventsOfBar (const std::vector<PatternEvent>& events, int bar)
{
    std::vector<PatternEvent> result;

    for (const auto& e : events)
        if (barOf (e) == bar)
            result.push_back (e);

    return result;
}
} // namespace pattern_test
