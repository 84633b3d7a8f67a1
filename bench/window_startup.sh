#!/usr/bin/env bash
# Start to first drawn page and memory once drawn, of the program's window
# against the bare engine window built beside the benchmarks
# (bench/window_anchor.cpp): on an empty page for the start, on the same page
# files for the memory. Every window is started by WebKitWebDriver under Xvfb.
# Usage: bench/window_startup.sh <build dir>   (RUNS=n rounds, default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/window_startup.mjs "${1:-build-release}"
