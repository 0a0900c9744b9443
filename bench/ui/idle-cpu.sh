#!/bin/bash
# What the open window costs while nothing happens: starts the standalone program with a
# private HOME, waits for its window, rests the pointer outside it, lets it settle, and prints
# the program's CPU time over the measuring span as a percentage of one core (preview off).
#
#   xvfb-run -a -s "-screen 0 1920x1200x24" bench/ui/idle-cpu.sh build/targets/PrismWeld_artefacts/Release/Standalone/"Ostrel Prism Weld" [seconds]
set -euo pipefail

program="$1"
seconds="${2:-30}"
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT

HOME="$home" "$program" >/dev/null 2>&1 &
pid=$!

for _ in $(seq 1 300); do
    xdotool search --name "Ostrel Prism Weld" >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool mousemove 0 0
sleep 5

# utime + stime, in clock ticks: fields 14 and 15, counted after the parenthesised name.
cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

start_ticks=$(cpu_ticks); start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(cpu_ticks); end_ns=$(date +%s%N)

awk -v t="$((end_ticks - start_ticks))" -v hz="$(getconf CLK_TCK)" -v ns="$((end_ns - start_ns))" \
    'BEGIN { printf "idle CPU: %.2f %% of one core\n", 100 * (t / hz) / (ns / 1e9) }'
