#pragma once

// PRISM_SANITIZER_HEAP is 1 in a build whose sanitizer brings its own heap (AddressSanitizer,
// ThreadSanitizer, MemorySanitizer). That heap replaces malloc and keeps its own books, so what the
// tests learn about the heap must then come from the sanitizer, not from glibc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define PRISM_SANITIZER_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define PRISM_SANITIZER_HEAP 1
 #endif
#endif

#ifndef PRISM_SANITIZER_HEAP
 #define PRISM_SANITIZER_HEAP 0
#endif
