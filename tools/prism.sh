#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine (run as root, or with sudo available):
#   tools/prism.sh run    install what is missing, build in Release, start the standalone program
#   tools/prism.sh test   install what is missing, build, run every test through CTest, fuzz every
#                         input the instrument reads (tools/fuzz.sh), then build and run the whole
#                         suite again under AddressSanitizer and UBSan (tools/sanitized-tests.sh),
#                         all on a virtual display of their own, since the editor tests draw
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/virtual-display.sh
source "$here/tools/virtual-display.sh"
build="${PRISM_BUILD_DIR:-$here/build}"

packages=(
    build-essential cmake pkg-config git
    juce-modules-source dpf-source
    libfftw3-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxtst-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core xdotool imagemagick
    ardour python3-numpy qtractor lame
    patch clang libclang-rt-14-dev
    zynaddsubfx-lv2 synthv1-lv2
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build_all() {
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" --parallel "$(nproc)"
}

case "${1:-}" in
    run)
        install_missing
        build_all
        exec "$build/targets/PrismWeld_artefacts/Release/Standalone/Ostrel Prism Weld"
        ;;
    test)
        install_missing
        build_all
        use_virtual_display "$build"
        ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
        "$here/tools/fuzz.sh"
        "$here/tools/sanitized-tests.sh"
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
