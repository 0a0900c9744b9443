# shellcheck shell=bash
# Sourced by the test scripts. use_virtual_display BUILD points DISPLAY at the run's own X
# server: the one an enclosing script already started (PRISM_TEST_DISPLAY), or else a new one
# that start_virtual_display starts (Xvfb, no window manager, 1280 x 1024 at 24 bits) and stops
# again when the calling shell exits. The tests never draw on a desktop's real display.
# JUCE only looks up the window manager's atoms and never creates them, so on a bare server its
# first window fails with BadAtom: the server is started with -noreset and the atoms are
# created once, so every program of the run (tests, the standalone program) finds them. They
# are made by prism_window_manager_atoms, which the build folder BUILD holds, from the one list
# the tests keep (tests/support/TestDisplay.cpp).
# Xvfb picks a free display number itself and writes it only once it accepts clients, so two
# runs side by side never share or race for a display.

use_virtual_display() {
    if [ -n "${PRISM_TEST_DISPLAY:-}" ]; then
        export DISPLAY="$PRISM_TEST_DISPLAY"
    else
        start_virtual_display "$1"
    fi
}

start_virtual_display() {
    local build=$1
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    virtual_display_pid=$!
    trap 'kill "$virtual_display_pid" 2>/dev/null || true; wait "$virtual_display_pid" 2>/dev/null || true' EXIT

    local tries=0
    until [ -s "$number_file" ]; do
        if ! kill -0 "$virtual_display_pid" 2>/dev/null || [ $tries -ge 300 ]; then
            echo "The virtual display (Xvfb) did not start." >&2
            rm -f "$number_file"
            return 1
        fi
        tries=$((tries + 1))
        sleep 0.1
    done

    DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
    export DISPLAY PRISM_TEST_DISPLAY="$DISPLAY"
    rm -f "$number_file"
    if ! "$build/tests/prism_window_manager_atoms"; then
        echo "The virtual display $DISPLAY did not take the window manager's atoms." >&2
        return 1
    fi
    echo "Virtual display $DISPLAY"
}
