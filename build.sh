#!/usr/bin/env bash
# Builds Kettlekiln, installing what the build needs on a Debian machine.
#   ./build.sh example   build, then run the bundled example program
#   ./build.sh test      build, then run every test
#   ./build.sh           build only
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3
          libsdl2-dev zlib1g-dev libncurses-dev console-data xvfb xdotool xclip tmux imagemagick
          netpbm python3-pil
          xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils dpkg-dev)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    if [ "$(id -u)" -ne 0 ]; then
        echo "Please install: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
}

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
}

install_packages
build
case "${1:-}" in
    example) exec ./build/dos/kkl150 --frontend=auto build/examples/hello.exe ;;
    test) exec ctest --test-dir build --output-on-failure -j"$(nproc)" ;;
    "") ;;
    *) echo "usage: $0 [example|test]" >&2; exit 2 ;;
esac
