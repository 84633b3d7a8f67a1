#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need, only what is
# missing, on Debian 12. Safe to run again: it does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build ccache pkg-config git clang-format
    libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
    nlohmann-json3-dev libcpp-httplib-dev libcurl4-openssl-dev libssl-dev libbrotli-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libseccomp-dev
    xvfb xauth x11-utils dbus-x11 chromium bubblewrap curl openssl ca-certificates python3
    pciutils dmidecode time xdotool imagemagick desktop-file-utils
    # The fonts a player's desktop has, which the judge's browser must have too.
    fonts-liberation2 fonts-dejavu-core fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# node and npm may come from another source than Debian's packages; look for
# the commands, not for the packages.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
    echo "deps: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" != 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "deps: installing packages needs root; run as root or install sudo." >&2
            exit 1
        fi
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The page toolchain, pinned by the lock file.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
fi
