#pragma once

#include <cstddef>

/** Counts calls of the global operator new while armed, to show that a real-time path
    allocates nothing. Arm it around the call under test only:

        AllocationCounter counter;
        engine.process (...);
        EXPECT_EQ (counter.count(), 0u);
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    size_t startCount;
};
