#include "support/AllocationCounter.h"
#include "support/SanitizerHeap.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>

// A sanitizer brings its own heap and replaces malloc itself: a second replacement here would hand its
// checked pointers to glibc's free. There the counter listens to the sanitizer's heap hooks instead.
namespace
{
// Initial-exec thread-locals live in the thread's static block: reading them never allocates, so the
// heap functions below may read them on every call, also while a thread is being set up.
thread_local int armedDepth __attribute__ ((tls_model ("initial-exec"))) = 0;
thread_local size_t heapCalls __attribute__ ((tls_model ("initial-exec"))) = 0;

inline void noteHeapCall() noexcept
{
    if (armedDepth > 0)
        ++heapCalls;
}
} // namespace

#if PRISM_SANITIZER_HEAP

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onSanitizerAllocation (const volatile void*, size_t) { noteHeapCall(); }

void onSanitizerRelease (const volatile void* p)
{
    if (p != nullptr)
        noteHeapCall();
}

// Installed when the executable starts, before any test arms a counter.
[[maybe_unused]] const int sanitizerHooks = __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerRelease);
} // namespace

#else

// The executable's own definitions interpose the C heap for every library in the process. Each one
// counts, then hands the call to glibc's allocator under its internal name, so that no pointer ever
// crosses between two heaps. (Looking the originals up with dlsym would not do: dlsym itself calls
// calloc, before there is anything to call.)
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);

void* malloc (size_t size) noexcept
{
    noteHeapCall();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteHeapCall();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size) noexcept
{
    noteHeapCall();
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteHeapCall();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size) noexcept
{
    noteHeapCall();
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    noteHeapCall();
    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    noteHeapCall();
    return __libc_pvalloc (size);
}
} // extern "C"

#endif

AllocationCounter::AllocationCounter() noexcept : startCount (heapCalls)
{
    ++armedDepth;
}

AllocationCounter::~AllocationCounter()
{
    --armedDepth;
}

size_t AllocationCounter::count() const noexcept
{
    return heapCalls - startCount;
}
