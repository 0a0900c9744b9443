#!/usr/bin/env bash
# Builds the whole instrument and its test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of its own, and runs every test there.
# Any sanitizer report fails the test it happens in.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/virtual-display.sh
source "$here/tools/virtual-display.sh"
jobs="${PRISM_JOBS:-$(nproc)}"
build="${PRISM_SANITIZED_BUILD_DIR:-$here/build-sanitized}"
# Left shifts of negative values (JUCE's FLAC reader scales samples so) are defined from C++20
# on and do the same on every compiler, and JUCE copies zero bytes from null pointers; every
# other undefined behaviour fails.
flags="-fsanitize=address,undefined -fno-sanitize=shift-base,nonnull-attribute -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPRISM_BUILD_BENCHMARKS=OFF \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" "-DCMAKE_MODULE_LINKER_FLAGS=$flags"
cmake --build "$build" --parallel "$jobs"

# The editor tests draw: on tools/prism.sh test's display, or on one of its own when run alone.
use_virtual_display "$build"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Left to the plain test run:
# - the other applications' plug-in scanners and Ardour's renders, not built with the
#   sanitizers, cannot load a sanitized bundle;
# - the out-of-memory test caps the process's memory, which the sanitizer runtime needs too;
# - the standalone program's tests load and unload the display's client libraries, whose own
#   leaks LeakSanitizer then reports from code it can no longer name.
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 \
    --exclude-regex 'ThirdPartyScanner|ClapScanner|Vst3InArdour|SampleFiles.RunningOutOfMemory|Standalone\.|StandaloneEditor\.'
