#!/usr/bin/env bash
# Builds Kettlekiln, installing what the build needs on a Debian machine.
#   ./build.sh example   build the runtime, the tools and the examples, then run one
#   ./build.sh test      build everything with the tests, then run every test
#   ./build.sh           build the runtime, the tools and the examples only
set -euo pipefail
cd "$(dirname "$0")"

# What kkl150, kkasm, kkdis and the examples need: the compiler, SDL's headers
# for the window, zlib for screenshots, terminfo for tty, the console fonts
# the PC font is made from, Python for the generated sources; Qt 6 Widgets
# and the X client library for wkkl150.
runtime_packages=(cmake ninja-build g++ python3 libsdl2-dev zlib1g-dev libncurses-dev console-data
                  qt6-base-dev libxcb1-dev pkg-config)
# What the tests add: GoogleTest, clang and its sanitizer runtimes (fuzzing),
# clang-format and clang-tidy (the layout and lint checks),
# a display and the tools that drive and read it (xterm shows sixel graphics),
# picture converters, and the
# desktop and packaging tools the launcher tests use.
test_packages=(clang libclang-rt-14-dev clang-format clang-tidy libgtest-dev xvfb openbox xdotool xclip tmux xterm xfonts-base imagemagick
               netpbm python3-pil
               xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils dpkg-dev lintian)

# install_packages [--no-install-recommends] PACKAGE...: installs the missing ones.
install_packages() {
    local opts=()
    [ "$1" = --no-install-recommends ] && { opts+=("$1"); shift; }
    local missing=()
    for p in "$@"; do
        # A package whose triggers are still to run (another install under
        # way) is there all the same.
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
            grep -Eq "install ok (installed|triggers-pending|triggers-awaited)" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    if [ "$(id -u)" -ne 0 ]; then
        echo "Please install: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${opts[@]}" "${missing[@]}"
}

# build ON|OFF: configures build/ with the tests on or off and builds it.
build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKK_TESTS="$1" >/dev/null
    cmake --build build -j"$(nproc)"
}

# What to try after the example, told once it has ended.
next_steps() {
    cat <<'EOF'

Next, try (the README tells more):
    build/dos/kkl150 build/examples/shapes.exe      graphics, 640x480 in 16 colours
    build/dos/kkl150 build/examples/controls.exe    menus, buttons and dialogs
    build/dos/kkl150 --frontend=tty build/examples/menu.exe
    build/tools/kkdis build/examples/hello.exe      the program as a listing
    ./build.sh test                                 build and run every test
EOF
}

case "${1:-}" in
    example)
        install_packages --no-install-recommends "${runtime_packages[@]}"
        build OFF
        status=0
        ./build/dos/kkl150 --frontend=auto build/examples/hello.exe || status=$?
        next_steps
        exit "$status" ;;
    test)
        install_packages "${runtime_packages[@]}" "${test_packages[@]}"
        build ON
        exec ctest --test-dir build --output-on-failure -j"$(nproc)" ;;
    "")
        install_packages "${runtime_packages[@]}"
        build OFF ;;
    *) echo "usage: $0 [example|test]" >&2; exit 2 ;;
esac
