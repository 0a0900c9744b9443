/*
 * Lets standard containers keep their elements at a chosen alignment through C++17's aligned
 * operator new and delete.
 */
#pragma once

#include <cstddef>
#include <new>

/** Allocator that hands out storage aligned to Alignment bytes, for buffers that vector code reads. */
template <typename T, std::size_t Alignment>
struct AlignedAllocator
{
    using value_type = T;
    /* Needed because allocator_traits cannot rebind by itself when a template parameter, here
       Alignment, is not a type. */
    template <typename U> struct rebind { using other = AlignedAllocator<U, Alignment>; };

    AlignedAllocator() noexcept = default;
    template <typename U> AlignedAllocator (const AlignedAllocator<U, Alignment>&) noexcept {}

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t { Alignment })); }
    /* The alignment must match the one passed to operator new. */
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { Alignment }); }

    /* No state is held, so memory from one instance can be freed by another. */
    template <typename U> bool operator== (const AlignedAllocator<U, Alignment>&) const noexcept { return true; }
    template <typename U> bool operator!= (const AlignedAllocator<U, Alignment>&) const noexcept { return false; }
};
