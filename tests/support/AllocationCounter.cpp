#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<int> armedCounters { 0 };
std::atomic<size_t> allocations { 0 };

void* allocate (std::size_t size)
{
    if (armedCounters.load (std::memory_order_relaxed) > 0)
        allocations.fetch_add (1, std::memory_order_relaxed);

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

AllocationCounter::AllocationCounter() noexcept : startCount (allocations.load())
{
    armedCounters.fetch_add (1);
}

AllocationCounter::~AllocationCounter()
{
    armedCounters.fetch_sub (1);
}

size_t AllocationCounter::count() const noexcept
{
    return allocations.load() - startCount;
}
