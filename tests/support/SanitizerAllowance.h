#pragma once

#include <cstddef>

// The address sanitizer pads every local of every frame, which makes each level of a recursion
// about six times deeper in stack (measured), and slows the code several times over. Tests that
// hold a small stack or a time bound give it this much more room, so that they still check the
// code's own bounds, not the sanitizer's padding.
namespace sanitizerallowance
{
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t stackScale = 8;
constexpr double timeScale = 5.0;
#else
constexpr std::size_t stackScale = 1;
constexpr double timeScale = 1.0;
#endif

/** A host's small worker stack, 256 KB, with the sanitizer's room. */
constexpr std::size_t smallStackBytes = stackScale * 256 * 1024;
} // namespace sanitizerallowance
