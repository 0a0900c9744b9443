#pragma once

#include <cstddef>

/** Counts the heap calls this thread makes while armed, to show that a real-time path allocates and
    frees nothing. It sees the C heap itself (malloc, calloc, realloc, free, memalign, posix_memalign,
    aligned_alloc, valloc, pvalloc), so operator new, the C++ library and C libraries such as FFTW are
    all counted. Arm it around the call under test only, and read it on the thread that made it:

        AllocationCounter counter;
        engine.process (...);
        EXPECT_EQ (counter.count(), 0u);

    Only the arming thread counts, so a timer or message thread that allocates meanwhile never makes
    a real-time test fail. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations plus releases of a non-null pointer made by this thread since construction. */
    size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    size_t startCount;
};
