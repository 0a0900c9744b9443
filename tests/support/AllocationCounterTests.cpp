/*
 * Proves that AllocationCounter notices the heap calls it should and leaves out the rest. A table
 * pairs ways to allocate with their matching release, and the two halves run under separate
 * counters, so a missed allocation cannot hide behind a counted release. Two further tests fix
 * exact numbers for null releases and nesting, and keep a second thread allocating while this one
 * is armed.
 */
#include "support/AllocationCounter.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <thread>

namespace
{
// Called through volatile pointers, so the compiler can neither see the call nor drop a pair of
// allocation and release as unused.
void* (*volatile callMalloc) (size_t) = std::malloc;
void* (*volatile callCalloc) (size_t, size_t) = std::calloc;
void* (*volatile callRealloc) (void*, size_t) = std::realloc;
void* (*volatile callMemalign) (size_t, size_t) = memalign;
void* (*volatile callAlignedAlloc) (size_t, size_t) = aligned_alloc;
int (*volatile callPosixMemalign) (void**, size_t, size_t) = posix_memalign;
void* (*volatile callValloc) (size_t) = valloc;
void* (*volatile callPvalloc) (size_t) = pvalloc;
void* (*volatile callFftwMalloc) (size_t) = fftwf_malloc;
void* (*volatile callNew) (size_t) = ::operator new;
void* (*volatile callAlignedNew) (size_t, std::align_val_t) = ::operator new;
void (*volatile callFree) (void*) = std::free;

struct Allocation
{
    const char* name;
    void* (*allocate) ();
    void (*release) (void*);
};

void freeIt (void* p) { callFree (p); }
void deleteIt (void* p) { ::operator delete (p); }
// The alignment must equal the 64 that the table passes to operator new, since aligned memory has
// to go back through the matching aligned form.
void deleteAligned (void* p) { ::operator delete (p, std::align_val_t { 64 }); }
void releaseFftw (void* p) { fftwf_free (p); }

// Turns the status code and out parameter into a plain pointer; a failure becomes null, which the
// table test stops on.
void* viaPosixMemalign()
{
    void* p = nullptr;
    return callPosixMemalign (&p, 64, 100) == 0 ? p : nullptr;
}

void* viaRealloc()
{
    // The first block belongs to realloc once it has grown, so only the returned pointer is left
    // for the caller to release.
    void* p = callMalloc (16);
    return callRealloc (p, 4096);
}
} // namespace

TEST (AllocationCounter, SeesEveryWayIntoTheHeap)
{
    const Allocation cases[] = {
        { "malloc", [] { return callMalloc (100); }, freeIt },
        { "calloc", [] { return callCalloc (10, 10); }, freeIt },
        { "realloc", viaRealloc, freeIt },
        { "memalign", [] { return callMemalign (64, 100); }, freeIt },
        { "aligned_alloc", [] { return callAlignedAlloc (64, 128); }, freeIt },
        { "posix_memalign", viaPosixMemalign, freeIt },
        { "valloc", [] { return callValloc (100); }, freeIt },
        { "pvalloc", [] { return callPvalloc (100); }, freeIt },
        { "fftwf_malloc", [] { return callFftwMalloc (100); }, releaseFftw },
        { "operator new", [] { return callNew (100); }, deleteIt },
        { "aligned operator new", [] { return callAlignedNew (100, std::align_val_t { 64 }); }, deleteAligned },
    };

    for (const auto& c : cases)
    {
        void* p = nullptr;
        {
            const AllocationCounter counter;
            p = c.allocate();
            // A lower bound, because one route may make several heap calls: viaRealloc makes two
            // by itself.
            EXPECT_GE (counter.count(), 1u) << c.name;
        }
        // Stops before the release half, where a null pointer would count as no call and blur the
        // cause.
        ASSERT_NE (p, nullptr) << c.name;

        const AllocationCounter counter;
        c.release (p);
        EXPECT_GE (counter.count(), 1u) << c.name << " released";
    }
}

TEST (AllocationCounter, CountsEachCallOnceAndNothingElse)
{
    size_t idle = 0, inner = 0, outer = 0;
    {
        const AllocationCounter counter;
        callFree (nullptr);
        idle = counter.count();
        {
            const AllocationCounter nested;
            // Raises the thread's total by two. The nested counter started from the total at its
            // own construction, so both counters read 2, not 4 for the outer one.
            callFree (callMalloc (8));
            inner = nested.count();
        }
        outer = counter.count();
    }
    EXPECT_EQ (idle, 0u) << "releasing nothing is no heap call";
    EXPECT_EQ (inner, 2u) << "one allocation, one release";
    EXPECT_EQ (outer, 2u) << "a nested counter sees what the outer one sees";
}

TEST (AllocationCounter, OnlyTheArmingThreadCounts)
{
    std::atomic<int> stage { 0 };
    // Started before the counter is armed, because creating a thread may itself allocate here. It
    // spins until stage 1, so its 200 heap calls fall inside the armed window.
    std::thread other ([&stage] {
        while (stage.load() == 0) {}
        for (int i = 0; i < 100; ++i)
            callFree (callMalloc (1000));
        stage = 2;
    });

    size_t seen = 0;
    {
        const AllocationCounter counter;
        stage = 1;
        while (stage.load() != 2) {}
        seen = counter.count();
    }
    // Joined after the counter is gone, so thread cleanup stays out of the measurement.
    other.join();
    EXPECT_EQ (seen, 0u) << "a timer or message thread allocating meanwhile never fails a real-time test";
}
