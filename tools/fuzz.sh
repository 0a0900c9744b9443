#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in their
# own build folder and runs every target side by side with a fixed seed and a fixed number of
# executions (about a minute's worth each on this project's machines), so that a run gives the
# same verdict every time; the time limit only caps a slow machine, which then runs a prefix of
# the same sequence.
# Fails on any crash, hang, leak, out-of-memory or sanitizer report; the input that caused it
# is kept in <build>/artifacts. Inputs found along the way go to <build>/corpus-work, never
# into the repository's corpora.
#   tools/fuzz.sh [cap in seconds per target]      (default 120, or PRISM_FUZZ_SECONDS)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs="${PRISM_JOBS:-$(nproc)}"
build="${PRISM_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-${PRISM_FUZZ_SECONDS:-120}}"
targets=(processor_state vst3_state clap_state sample_file link_file)
declare -A runs=([processor_state]=20000 [vst3_state]=13000 [clap_state]=33000 [sample_file]=1300 [link_file]=20000)

cmake -S "$here/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# Only the fuzzers and their seeds: the plug-in targets they do not load are built elsewhere.
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/%/_fuzzer}" fuzz_seeds

rm -rf "$build/corpus-work" "$build/artifacts" "$build/logs"
mkdir -p "$build/artifacts" "$build/logs"

run_target() {
    local target=$1
    local work="$build/corpus-work/$target"
    local corpora=("$work" "$build/seeds/$target")
    mkdir -p "$work"
    [ -d "$here/fuzz/corpus/$target" ] && corpora+=("$here/fuzz/corpus/$target")

    # libFuzzer's own C++ library comes before the shared sanitizer runtime in the fuzzers'
    # library list; preloading the runtime puts it first, as the sanitizers need.
    LD_PRELOAD="$(clang++ --print-file-name=libclang_rt.asan-x86_64.so)" \
    "$build/fuzzers/${target}_fuzzer" -seed=1 -runs="${runs[$target]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${corpora[@]}" \
        > "$build/logs/$target.log" 2>&1
}

declare -A pids
for target in "${targets[@]}"; do
    run_target "$target" &
    pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
    if wait "${pids[$target]}"; then
        executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$target.log")
        echo "fuzz $target: ok, $executed executions, $rate per second"
    else
        failed=$((failed + 1))
        echo "fuzz $target: FAILED (log: $build/logs/$target.log, input: $build/artifacts/$target-*)"
        tail -n 60 "$build/logs/$target.log"
    fi
done

[ "$failed" -eq 0 ]
